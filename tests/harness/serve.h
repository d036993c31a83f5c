// serve.h - `pexhost serve` as a child process, and callers that reach it over loopback.
//
// A Server starts `pexhost serve --system ROOT --listen 127.0.0.1:0` (plus options) and reads
// the port the kernel chose from its first line (and the web door's and the news door's from
// the next, with `--web 127.0.0.1:0` or `--nntp 127.0.0.1:0` among the options), so that tests
// running at once never share a port.
// A TelnetCaller is one connection with the client's end of the telnet protocol
// (telnet_client.h): it answers the server's negotiation as its TerminalAnswers say, keeps the
// raw bytes it received and the data with the protocol taken out, and types as a caller does.
//
//   harness::Server server;
//   server.Start(fixture.root());
//   harness::TelnetCaller caller;
//   caller.Connect(server.port());
//   ASSERT_TRUE(caller.WaitForShown("Your name: "));
//   caller.Type("Ann Able\r");
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "client/telnet_client.h"
#include "pexhost/session/screen_model.h"

namespace harness {

// The client's end of the line, which the tests name as part of the harness.
using client::TelnetClient;
using client::TerminalAnswers;

class Server {
public:
    Server() = default;
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Starts the server; false (and a test failure) when it does not say where it listens.
    // With "--web 127.0.0.1:0" or "--nntp 127.0.0.1:0" among the options the web door's or the
    // news door's port is read as well.
    bool Start(const std::filesystem::path &root, const std::vector<std::string> &options = {});
    // The server's limit of open files (soft and hard) for the next Start; 0: the test's own.
    void LimitOpenFiles(long limit) { open_files_ = limit; }
    int port() const { return port_; }
    int web_port() const { return web_port_; }
    int news_port() const { return news_port_; }
    pid_t pid() const { return pid_; }
    // Sends a signal to the server.
    void Signal(int signal_number) const;
    // Waits for the server to end; its exit status (128 + signal), -1 when it did not end in
    // time. What it wrote on standard error is then in errors().
    int Finish(std::chrono::seconds limit = std::chrono::seconds(60));
    const std::string &errors() const { return errors_; }

private:
    void ReadErrors();

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int port_ = 0;
    int web_port_ = 0;
    int news_port_ = 0;
    long open_files_ = 0;
    std::string errors_;
};

class TelnetCaller {
public:
    // With `cp437` the caller's terminal shows what comes as CP437 (a BBS terminal's type):
    // his screen is fed it as UTF-8.
    explicit TelnetCaller(TerminalAnswers answers = {}, bool cp437 = false);
    ~TelnetCaller();
    TelnetCaller(const TelnetCaller &) = delete;
    TelnetCaller &operator=(const TelnetCaller &) = delete;

    // Connects to 127.0.0.1:port from `from` (a loopback address: 127.0.0.2 is another caller's
    // address to the server); false when it cannot.
    bool Connect(int port, const std::string &from = "127.0.0.1");
    // The connection's receive buffer, set before it connects (a caller whose client takes
    // little); 0: the kernel's.
    void SetReceiveBuffer(int bytes) { receive_buffer_ = bytes; }
    // Sends data as typed (0xFF doubled, as a client sends it).
    void Type(const std::string &data);
    // Sends bytes as they are (protocol included).
    void SendRaw(const std::string &bytes);
    // Reads until the data holds `text` after where the last wait found its text; false when
    // the time is up or the connection ends first.
    bool WaitFor(const std::string &text,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same on the screen's text: the data without colour and cursor sequences.
    bool WaitForShown(const std::string &text,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same for whichever of `texts` shows first: its index, -1 when none came in time.
    int WaitForShownFirst(const std::vector<std::string> &texts,
                          std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until a row of the caller's screen (a terminal emulator fed with the data) holds
    // `text`: what the caller sees, whatever bytes drew it. A host that sends only what changed
    // on his screen sends no text again that his screen still shows. Trailing blanks of `text`
    // are not looked for (a row's text ends at its last character).
    bool WaitForScreen(const std::string &text,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until the caller's whole screen (its rows joined with line feeds, as screen()) is
    // `rows`; false when the time is up first.
    bool WaitForWholeScreen(const std::string &rows,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until the server closes the connection; false when the time is up first.
    bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Closes the caller's end: the caller hangs up.
    void Hangup();
    // Passes data both ways between the connection and a program at the caller's end (the
    // test's end of its socket pair, `program_fd`) until the program closes it: the protocol
    // taken out of what comes (kept in raw() and data() as well), 0xFF doubled in what goes, as
    // a caller's client does for its transfer program. False when the time is up first.
    bool RelayTo(int program_fd, std::chrono::milliseconds limit = std::chrono::seconds(60));

    int fd() const { return fd_; }
    bool closed() const { return closed_; }
    // Everything received as it came (protocol and all), and the data in it.
    const std::string &raw() const { return raw_; }
    const std::string &data() const { return data_; }
    std::string shown() const;
    // The caller's screen now, its rows joined with line feeds; its model (texts, attributes).
    std::string screen() const;
    const session::ScreenModel &model() const { return screen_; }
    const TelnetClient &client() const { return client_; }

    // Reads what has arrived within `ms`; false once the connection has ended.
    bool Read(int ms);

private:
    bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit);

    TelnetClient client_;
    int fd_ = -1;
    bool closed_ = false;
    std::string raw_;
    std::string data_;
    session::ScreenModel screen_;
    bool cp437_ = false;
    size_t found_data_ = 0;   // where WaitFor's last text ended in data()
    size_t found_shown_ = 0;  // where WaitForShown's last text ended in shown()
    int receive_buffer_ = 0;
};

}  // namespace harness
