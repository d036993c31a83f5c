// web_server.h - `pexhost serve --web` as a child process, and raw clients of its web door: an
// HTTP request on a socket, and a WebSocket client that frames by hand (so that a test can
// send what no browser would: oversize frames, floods, missing masks).
//
// A WebServer starts `pexhost serve --system ROOT --web 127.0.0.1:0` (plus options) and reads
// the port the kernel chose from its first line, so that tests running at once never share a
// port; its standard error (the server's log lines) is read as the test waits for them.
//
//   WebServer server;
//   ASSERT_TRUE(server.Start(fixture.root()));
//   WebSocketClient caller;
//   ASSERT_EQ(caller.Open(server.port(), server.origin()), 101);
//   ASSERT_TRUE(caller.WaitForText("Your name: "));
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace webtest {

using std::chrono::milliseconds;
inline constexpr milliseconds kLimit{30000};

class WebServer {
public:
    WebServer() = default;
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    bool Start(const std::filesystem::path &root, const std::vector<std::string> &options = {});
    int port() const { return port_; }
    // The page's own origin: "http://127.0.0.1:PORT".
    std::string origin() const;
    // Reads the server's log until a line holds `text` after the last one found; false when
    // the time is up.
    bool WaitForLog(const std::string &text, milliseconds limit = kLimit);
    // The process of the next web call the server logs ("Call from ... (process P, web page)");
    // "" when none comes in time.
    std::string WaitForCall(milliseconds limit = kLimit);
    // Waits until the server logs the end of the call of process `pid`.
    bool WaitForEnd(const std::string &pid, milliseconds limit = kLimit);
    // SIGTERM, then waits for the end; the exit status, -1 when it did not end in time.
    int Stop();
    const std::string &log() const { return log_; }

private:
    bool ReadLog(int ms);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int port_ = 0;
    std::string log_;
    size_t log_found_ = 0;
};

// The node the call of process `pid` has, by its line in the system log at `root`; 0 when none.
int NodeOfCall(const std::filesystem::path &root, const std::string &pid);

struct HttpResponse {
    int status = 0;         // 0: no response
    std::string head;       // status line and headers
    std::string body;
    std::string Header(const std::string &name) const;  // "" when it is not there
};

// Sends `request` as it stands to 127.0.0.1:port from `from` (a loopback address) and reads
// the response until the server closes.
HttpResponse RawHttp(int port, const std::string &request, const std::string &from = "127.0.0.1");
// GET of `path` with Connection: close.
HttpResponse Get(int port, const std::string &path, const std::string &from = "127.0.0.1");
// GET of `path` on a connection kept alive, as a browser keeps it: the connection, its response
// read whole; -1 when there was none.
int KeptAlive(int port, const std::string &path, const std::string &from);

struct Frame {
    int opcode = -1;  // 1 text, 2 binary, 8 close, 9 ping, 10 pong; -1 none (connection ended)
    std::string payload;
};

class WebSocketClient {
public:
    WebSocketClient() = default;
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient &) = delete;
    WebSocketClient &operator=(const WebSocketClient &) = delete;

    // Connects (from a loopback address) and makes the opening handshake with this Origin (none
    // when empty); the HTTP status of the answer (101 when the WebSocket is open), 0 when none
    // came.
    int Open(int port, const std::string &origin, const std::string &from = "127.0.0.1");
    const std::string &answer() const { return answer_; }  // the handshake's answer head

    // One frame, masked as a client must; `claimed` > 0 puts that length in the head instead of
    // the payload's (the payload is sent as given); `fin` false leaves the message unfinished
    // (continuation frames, opcode 0, follow).
    bool Send(int opcode, const std::string &payload, uint64_t claimed = 0, bool fin = true);
    bool SendText(const std::string &text) { return Send(1, text); }
    // The next frame; opcode -1 when the connection ended or the time is up.
    Frame Next(milliseconds limit = kLimit);
    // Reads frames until the board's screen (binary payloads, escapes taken out) holds `text`
    // after where the last wait found its text; control texts are kept in texts().
    bool WaitForText(const std::string &text, milliseconds limit = kLimit);
    // Reads until a close frame (its code in close_code()) or the connection's end; false when
    // the time is up first.
    bool WaitForClose(milliseconds limit = kLimit);
    void Hangup();

    int fd() const { return fd_; }
    int close_code() const { return close_code_; }
    const std::string &shown() const { return shown_; }
    const std::vector<std::string> &texts() const { return texts_; }

private:
    bool Fill(size_t bytes, milliseconds limit);
    void Take(const Frame &frame);

    int fd_ = -1;
    std::string answer_;
    std::string in_;
    std::string shown_;
    size_t found_ = 0;
    int close_code_ = 0;
    std::vector<std::string> texts_;
};

}  // namespace webtest
