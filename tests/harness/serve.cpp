// serve.cpp - the server as a child process and loopback callers (see serve.h).
#include "tests/harness/serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "client/shown_text.h"
#include "pexhost/codepage/cp437.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// Runs pexhost's serve command as a child process and plays telnet callers against it over
// loopback. Server::Start forks the child and learns its ports from the lines it prints; Finish
// waits for its exit, and the destructor kills a child not yet reaped. In a TelnetCaller, Read
// takes socket bytes into raw_, passes them through client_ into data_ and draws the new part on
// screen_. No thread reads in the background: bytes come in only while Read, a wait built on
// WaitUntil, or RelayTo is running.
constexpr const char *kListening = "listening on 127.0.0.1:";
constexpr const char *kWebPage = "web page on http://127.0.0.1:";
constexpr const char *kNewsOn = "news on 127.0.0.1:";

}  // namespace

Server::~Server() {
    // Finish sets pid_ to -1 once the child is reaped, so a process id the system may have given
    // out again is not killed here.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

bool Server::Start(const std::filesystem::path &root, const std::vector<std::string> &options) {
    // Port 0 has the kernel pick a free port, so servers running side by side do not clash; the
    // real number is read from the child's output below.
    std::vector<std::string> argv = {PexhostBinary().string(), "serve", "--system",
                                     root.string(), "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), options.begin(), options.end());
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of programs started later. The copies dup2 makes on 1
    // and 2 do not carry the flag, so the server keeps those.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Set between fork and exec, the limit binds the server alone and leaves the test process
        // its own.
        if (open_files_ > 0) {
            const rlimit limit{static_cast<rlim_t>(open_files_), static_cast<rlim_t>(open_files_)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        ExecProgram(argv, {});
    }
    // With the parent's write ends closed, a child that dies early shows as end of file, and the
    // loop below stops without waiting out its 30 seconds.
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    // Lets ReadErrors take what is there and return; on a blocking pipe it would hang while the
    // server runs silently.
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    // One line for each door: the telnet door's first, the web page's and the news door's
    // after it when asked.
    const bool web = std::find(options.begin(), options.end(), "--web") != options.end();
    const bool news = std::find(options.begin(), options.end(), "--nntp") != options.end();
    std::string lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for one line end per door, so two with --web alone. The short poll keeps the deadline
    // checked while the server is silent.
    while (std::count(lines.begin(), lines.end(), '\n') < 1 + int{web} + int{news} &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd in{out_fd_, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0) continue;
        char byte = 0;
        if (read(out_fd_, &byte, 1) != 1) break;
        lines += byte;
    }
    const size_t at = lines.find(kListening);
    const size_t web_at = lines.find(kWebPage);
    const size_t news_at = lines.find(kNewsOn);
    if (at == std::string::npos || (web && web_at == std::string::npos) ||
        (news && news_at == std::string::npos)) {
        ReadErrors();
        ADD_FAILURE() << "the server did not start: " << lines << errors_;
        return false;
    }
    // stoi stops at the first character that is no digit, so the rest of the output after the port
    // does no harm.
    port_ = std::stoi(lines.substr(at + std::string(kListening).size()));
    if (web) web_port_ = std::stoi(lines.substr(web_at + std::string(kWebPage).size()));
    if (news) news_port_ = std::stoi(lines.substr(news_at + std::string(kNewsOn).size()));
    return true;
}

void Server::Signal(int signal_number) const {
    // The guard matters: kill with 0 signals the caller's whole process group, and with -1 every
    // process it may signal.
    if (pid_ > 0) kill(pid_, signal_number);
}

void Server::ReadErrors() {
    char buffer[4096];
    // Ends at end of file (0) or when the pipe is empty for now (-1).
    for (ssize_t got; (got = read(err_fd_, buffer, sizeof buffer)) > 0;) {
        errors_.append(buffer, static_cast<size_t>(got));
    }
}

int Server::Finish(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        // The child is left running and pid_ kept, so the test can signal it and call Finish
        // again.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        // Emptied while waiting because a full pipe would block the server's writes and keep it
        // from exiting.
        ReadErrors();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    // Picks up what was written between the last pass and the exit, before the errors are searched
    // for a sanitizer's report.
    ReadErrors();
    FailOnSanitizerReport(errors_);
    // Death by a signal is told the way a shell does: SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TelnetCaller::TelnetCaller(TerminalAnswers answers, bool cp437)
    : client_(std::move(answers)), cp437_(cp437) {}

TelnetCaller::~TelnetCaller() { Hangup(); }

// Binding to `from` first sets the address the server sees, so callers can come from different
// loopback addresses. After a failure fd_ may still be open; Hangup closes it.
bool TelnetCaller::Connect(int port, const std::string &from) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (fd_ < 0 || inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        return false;
    }
    // Has to come before connect, as TCP settles its window scaling while the connection is made.
    if (receive_buffer_ > 0) {
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_, sizeof receive_buffer_);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

void TelnetCaller::SendRaw(const std::string &bytes) {
    if (fd_ < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the test process.
        const ssize_t put = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

void TelnetCaller::Type(const std::string &data) { SendRaw(TelnetClient::Escape(data)); }

// True means the connection is still open, even if nothing came within ms; false means it was hung
// up or closed, or that reading failed.
bool TelnetCaller::Read(int ms) {
    if (fd_ < 0 || closed_) return false;
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, ms) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
        closed_ = true;
        return false;
    }
    raw_.append(buffer, static_cast<size_t>(got));
    // Remembers where the new data starts, so the screen is fed only that part and draws nothing
    // twice.
    const size_t before = data_.size();
    client_.Receive(std::string_view(buffer, static_cast<size_t>(got)), &data_);
    const std::string_view arrived = std::string_view(data_).substr(before);
    screen_.Feed(cp437_ ? codepage::Cp437ToUtf8(arrived) : std::string(arrived));
    // Answers go out at once, as the server may be waiting for them, and are cleared so the next
    // Read does not send them again.
    if (!client_.output().empty()) {
        SendRaw(client_.output());
        client_.output().clear();
    }
    return true;
}

bool TelnetCaller::WaitUntil(const std::function<bool()> &done,
                             std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Asks once more after a failed Read because that call may have set closed_, which is the
        // very thing WaitForClose waits for.
        if (std::chrono::steady_clock::now() > deadline || !Read(20)) return done();
    }
    return true;
}

bool TelnetCaller::WaitFor(const std::string &text, std::chrono::milliseconds limit) {
    size_t at = std::string::npos;
    const bool found = WaitUntil(
        [&] { return (at = data_.find(text, found_data_)) != std::string::npos; }, limit);
    // The next search starts after this match, so waiting twice for the same prompt needs it to
    // arrive twice: "Name?" found at 10 moves the start to 15.
    if (found) found_data_ = at + text.size();
    return found;
}

bool TelnetCaller::WaitForShown(const std::string &text, std::chrono::milliseconds limit) {
    size_t at = std::string::npos;
    const bool found = WaitUntil(
        [&] { return (at = shown().find(text, found_shown_)) != std::string::npos; }, limit);
    // This position counts in the text without escapes and is separate from WaitFor's, so neither
    // kind of wait moves the other on.
    if (found) found_shown_ = at + text.size();
    return found;
}

int TelnetCaller::WaitForShownFirst(const std::vector<std::string> &texts,
                                   std::chrono::milliseconds limit) {
    int first = -1;
    size_t first_at = std::string::npos;
    const auto find = [&] {
        const std::string now = shown();
        for (size_t i = 0; i < texts.size(); ++i) {
            const size_t at = now.find(texts[i], found_shown_);
            // npos is the largest size_t, so a text not found never passes this test. Of two texts
            // at the same place the one listed first wins.
            if (at < first_at) {
                first = static_cast<int>(i);
                first_at = at;
            }
        }
        return first >= 0;
    };
    if (!WaitUntil(find, limit)) return -1;
    found_shown_ = first_at + texts[static_cast<size_t>(first)].size();
    return first;
}

// "Choice: " is looked for as "Choice:". For text of blanks alone npos + 1 wraps to 0, and the
// empty string that is left matches at once.
bool TelnetCaller::WaitForScreen(const std::string &text, std::chrono::milliseconds limit) {
    // A row's text ends at its last character: a prompt's trailing blank is not in it.
    const std::string wanted = text.substr(0, text.find_last_not_of(' ') + 1);
    return WaitUntil([&] { return screen().find(wanted) != std::string::npos; }, limit);
}

bool TelnetCaller::WaitForWholeScreen(const std::string &rows, std::chrono::milliseconds limit) {
    return WaitUntil([&] { return screen() == rows; }, limit);
}

bool TelnetCaller::WaitForClose(std::chrono::milliseconds limit) {
    return WaitUntil([&] { return closed_; }, limit);
}

// Carries bytes both ways between the server and a program until the program closes its end (true)
// or the limit passes (false). program_fd must be a socket, since send is used on it. Relayed data
// joins raw_ and data_ but is not drawn on screen_.
bool TelnetCaller::RelayTo(int program_fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // poll skips a negative descriptor, so after the server closes only the program is watched
        // and can still finish.
        pollfd ends[2] = {{program_fd, POLLIN, 0}, {closed_ ? -1 : fd_, POLLIN, 0}};
        if (poll(ends, 2, 50) <= 0) continue;
        if (ends[0].revents != 0) {
            const ssize_t got = read(program_fd, buffer, sizeof buffer);
            if (got <= 0) return true;
            SendRaw(TelnetClient::Escape(std::string_view(buffer, static_cast<size_t>(got))));
        }
        if (ends[1].revents != 0) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                closed_ = true;
                continue;
            }
            raw_.append(buffer, static_cast<size_t>(got));
            std::string data;
            client_.Receive(std::string_view(buffer, static_cast<size_t>(got)), &data);
            data_ += data;
            if (!client_.output().empty()) {
                SendRaw(client_.output());
                client_.output().clear();
            }
            send(program_fd, data.data(), data.size(), MSG_NOSIGNAL);
        }
    }
}

void TelnetCaller::Hangup() {
    if (fd_ >= 0) close(fd_);
    // With -1 here a second Hangup, as from the destructor, does nothing, and Read and SendRaw
    // return at once; the data received so far stays readable.
    fd_ = -1;
}

std::string TelnetCaller::shown() const { return client::WithoutEscapes(data_); }

std::string TelnetCaller::screen() const { return screen_.Text(); }

}  // namespace harness
