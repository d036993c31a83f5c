// web_server.cpp - the server as a child, raw HTTP and WebSocket clients (see web_server.h).
#include "tests/pexhost/web/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <regex>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace webtest {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads what is there within `ms` into *out; false once the descriptor has ended.
bool ReadInto(int fd, int ms, std::string *out) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, ms) <= 0) return true;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    out->append(buffer, static_cast<size_t>(got));
    return true;
}

int ConnectFrom(int port, const std::string &from) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// The screen's text of terminal bytes: escape sequences taken out.
void AppendShown(std::string_view bytes, std::string *shown) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            *shown += bytes[i];
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) ++i;
        } else {
            ++i;
        }
    }
}

}  // namespace

WebServer::~WebServer() {
    if (pid_ > 0) Stop();
}

bool WebServer::Start(const std::filesystem::path &root, const std::vector<std::string> &options) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return false;
    std::vector<std::string> words = {harness::PexhostBinary().string(), "serve", "--system",
                                      root.string(), "--web", "127.0.0.1:0"};
    words.insert(words.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    std::string first;
    const auto deadline = Clock::now() + kLimit;
    const std::regex line("web page on http://127\\.0\\.0\\.1:([0-9]+)/");
    std::smatch found;
    while (!std::regex_search(first, found, line)) {
        if (RemainingMs(deadline) == 0 || !ReadInto(out_fd_, RemainingMs(deadline), &first)) {
            ReadLog(0);
            ADD_FAILURE() << "the server did not say where it listens: " << first << log_;
            return false;
        }
    }
    port_ = std::stoi(found[1]);
    return true;
}

std::string WebServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool WebServer::ReadLog(int ms) { return ReadInto(err_fd_, ms, &log_); }

bool WebServer::WaitForLog(const std::string &text, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const size_t at = log_.find(text, log_found_);
        if (at != std::string::npos) {
            log_found_ = at + text.size();
            return true;
        }
        if (RemainingMs(deadline) == 0 || !ReadLog(RemainingMs(deadline))) return false;
    }
}

std::string WebServer::WaitForCall(milliseconds limit) {
    const std::regex call("Call from [0-9.]+ \\(process ([0-9]+), web page\\)");
    const auto deadline = Clock::now() + limit;
    for (;;) {
        std::smatch found;
        const std::string rest = log_.substr(log_found_);
        if (std::regex_search(rest, found, call)) {
            log_found_ += static_cast<size_t>(found.position(0) + found.length(0));
            return found[1];
        }
        if (RemainingMs(deadline) == 0 || !ReadLog(RemainingMs(deadline))) return "";
    }
}

bool WebServer::WaitForEnd(const std::string &pid, milliseconds limit) {
    const std::string text = "ended (process " + pid + ")";
    const auto deadline = Clock::now() + limit;
    while (log_.find(text) == std::string::npos) {
        if (RemainingMs(deadline) == 0 || !ReadLog(RemainingMs(deadline))) return false;
    }
    return true;
}

int NodeOfCall(const std::filesystem::path &root, const std::string &pid) {
    const std::string log = harness::ReadWhole(root / "pexhost.log");
    const std::regex line("\\[([0-9]+)\\] Call from [0-9.]+ \\(process " + pid + "\\)");
    std::smatch found;
    return std::regex_search(log, found, line) ? std::stoi(found[1]) : 0;
}

int WebServer::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && RemainingMs(deadline) > 0) {
        ReadLog(50);
    }
    if (ended != pid_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        status = -1;
    }
    // What the server wrote last; its calls have ended with it, so the pipe ends too.
    for (;;) {
        pollfd in{err_fd_, POLLIN, 0};
        if (poll(&in, 1, 2000) <= 0) break;
        char buffer[4096];
        const ssize_t got = read(err_fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        log_.append(buffer, static_cast<size_t>(got));
    }
    close(out_fd_);
    close(err_fd_);
    pid_ = -1;
    harness::FailOnSanitizerReport(log_);
    if (status < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string HttpResponse::Header(const std::string &name) const {
    const std::string wanted = "\r\n" + name + ":";
    std::string lower_head = head;
    std::string lower_wanted = wanted;
    for (char &c : lower_head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char &c : lower_wanted) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const size_t at = lower_head.find(lower_wanted);
    if (at == std::string::npos) return "";
    const size_t start = head.find_first_not_of(' ', at + wanted.size());
    return head.substr(start, head.find("\r\n", start) - start);
}

HttpResponse RawHttp(int port, const std::string &request, const std::string &from) {
    HttpResponse response;
    const int fd = ConnectFrom(port, from);
    if (fd < 0) return response;
    SendAll(fd, request);
    std::string all;
    const auto deadline = Clock::now() + kLimit;
    while (RemainingMs(deadline) > 0 && ReadInto(fd, RemainingMs(deadline), &all)) {
    }
    close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return response;
    response.head = all.substr(0, end + 2);
    response.body = all.substr(end + 4);
    response.status = std::atoi(all.c_str() + 9);
    return response;
}

HttpResponse Get(int port, const std::string &path, const std::string &from) {
    return RawHttp(port,
                   "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nConnection: close\r\n\r\n",
                   from);
}

int KeptAlive(int port, const std::string &path, const std::string &from) {
    const int fd = ConnectFrom(port, from);
    if (fd < 0 || !SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                   std::to_string(port) + "\r\n\r\n")) {
        if (fd >= 0) close(fd);
        return -1;
    }
    std::string all;
    const auto deadline = Clock::now() + kLimit;
    for (;;) {
        const size_t end = all.find("\r\n\r\n");
        const size_t length_at = all.find("Content-Length: ");
        if (end != std::string::npos && length_at != std::string::npos &&
            all.size() >= end + 4 + std::stoul(all.substr(length_at + 16))) {
            return fd;
        }
        if (RemainingMs(deadline) == 0 || !ReadInto(fd, RemainingMs(deadline), &all)) break;
    }
    close(fd);
    return -1;
}

WebSocketClient::~WebSocketClient() { Hangup(); }

int WebSocketClient::Open(int port, const std::string &origin, const std::string &from) {
    fd_ = ConnectFrom(port, from);
    if (fd_ < 0) return 0;
    std::string request = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) request += "Origin: " + origin + "\r\n";
    request += "\r\n";
    if (!SendAll(fd_, request)) return 0;
    const auto deadline = Clock::now() + kLimit;
    size_t end = std::string::npos;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos) {
        if (RemainingMs(deadline) == 0 || !ReadInto(fd_, RemainingMs(deadline), &in_)) return 0;
    }
    answer_ = in_.substr(0, end + 2);
    in_.erase(0, end + 4);
    return answer_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer_.c_str() + 9) : 0;
}

bool WebSocketClient::Send(int opcode, const std::string &payload, uint64_t claimed, bool fin) {
    const uint64_t length = claimed > 0 ? claimed : payload.size();
    std::string frame(1, static_cast<char>((fin ? 0x80 : 0) | opcode));
    if (length < 126) {
        frame += static_cast<char>(0x80 | length);
    } else if (length < 65536) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>(length >> shift);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) {
        frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    }
    return SendAll(fd_, frame);
}

bool WebSocketClient::Fill(size_t bytes, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (in_.size() < bytes) {
        if (RemainingMs(deadline) == 0 || !ReadInto(fd_, RemainingMs(deadline), &in_)) {
            return false;
        }
    }
    return true;
}

Frame WebSocketClient::Next(milliseconds limit) {
    Frame frame;
    if (fd_ < 0 || !Fill(2, limit)) return frame;
    const auto byte = [this](size_t i) { return static_cast<unsigned char>(in_[i]); };
    uint64_t length = byte(1) & 0x7F;
    size_t head = 2;
    if (length == 126) {
        if (!Fill(4, limit)) return frame;
        length = (uint64_t{byte(2)} << 8) | byte(3);
        head = 4;
    } else if (length == 127) {
        if (!Fill(10, limit)) return frame;
        length = 0;
        for (size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
        head = 10;
    }
    if (!Fill(head + length, limit)) return frame;
    frame.opcode = byte(0) & 0x0F;
    frame.payload = in_.substr(head, length);
    in_.erase(0, head + length);
    Take(frame);
    return frame;
}

void WebSocketClient::Take(const Frame &frame) {
    if (frame.opcode == 2) AppendShown(frame.payload, &shown_);
    if (frame.opcode == 1) texts_.push_back(frame.payload);
    if (frame.opcode == 8 && frame.payload.size() >= 2) {
        close_code_ = (static_cast<unsigned char>(frame.payload[0]) << 8) |
                      static_cast<unsigned char>(frame.payload[1]);
    }
}

bool WebSocketClient::WaitForText(const std::string &text, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const size_t at = shown_.find(text, found_);
        if (at != std::string::npos) {
            found_ = at + text.size();
            return true;
        }
        const Frame frame = Next(milliseconds(RemainingMs(deadline)));
        if (frame.opcode < 0 || frame.opcode == 8) return false;
    }
}

bool WebSocketClient::WaitForClose(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const Frame frame = Next(milliseconds(RemainingMs(deadline)));
        if (frame.opcode == 8) return true;
        if (frame.opcode < 0) return RemainingMs(deadline) > 0;
    }
}

void WebSocketClient::Hangup() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace webtest
