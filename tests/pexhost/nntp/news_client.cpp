// news_client.cpp - the tests' newsreader end (see news_client.h).
#include "tests/pexhost/nntp/news_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace nntp_test {
namespace {

// Speaks the newsreader's side of the protocol over one socket. Connect takes the greeting; Send
// writes a command and has Read collect the answer, the status line first and then, for codes that
// open one, a block of lines up to a lone dot. ReadLine cuts lines out of buffer_, which keeps
// bytes that arrived early for the next call. This limit holds for a whole answer, not for each of
// its lines.
constexpr auto kAnswerLimit = std::chrono::seconds(60);

bool OpensBlock(int code, const std::string &command) {
    static const int kBlocks[] = {100, 101, 215, 220, 221, 222, 224, 225, 230, 231};
    // 211 answers both GROUP, with one line, and LISTGROUP, with a block. Without a look at the
    // command, Read would wait after GROUP for a dot that never comes.
    if (code == 211) {
        std::string word = command.substr(0, command.find(' '));
        std::transform(word.begin(), word.end(), word.begin(), ::toupper);
        return word == "LISTGROUP";
    }
    return std::find(std::begin(kBlocks), std::end(kBlocks), code) != std::end(kBlocks);
}

}  // namespace

int Code(const std::string &line) {
    // With three digits made sure of, stoi cannot throw; any other line gives 0.
    if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, ::isdigit)) return 0;
    return std::stoi(line.substr(0, 3));
}

NewsClient::~NewsClient() { Close(); }

void NewsClient::Close() {
    if (fd_ >= 0) close(fd_);
    // Marking the socket as closed lets Close run again, as the destructor does after
    // WaitForClose.
    fd_ = -1;
}

bool NewsClient::Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        return false;
    }
    greeting_ = Read();
    // Any greeting with a code counts, a refusal with 400 too; the caller has to look at
    // greeting().
    return greeting_.code != 0;
}

bool NewsClient::ReadLine(std::string *line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const size_t end = buffer_.find("\r\n");
        if (end != std::string::npos) {
            *line = buffer_.substr(0, end);
            // Only this line and its two end bytes go; what came after them waits for the next
            // call.
            buffer_.erase(0, end + 2);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The buffer is searched first, so a line that has already arrived is handed out even when
        // the time is up.
        if (fd_ < 0 || left.count() <= 0) return false;
        pollfd in{fd_, POLLIN, 0};
        // A timeout or an interrupted wait goes round again, and the check of the time left ends
        // the loop.
        if (poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
        char piece[65536];
        const ssize_t got = recv(fd_, piece, sizeof piece, 0);
        if (got <= 0) return false;
        buffer_.append(piece, static_cast<size_t>(got));
    }
}

NewsReply NewsClient::Read(const std::string &command) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    NewsReply reply;
    if (!ReadLine(&reply.line, deadline)) return reply;
    reply.code = Code(reply.line);
    if (!OpensBlock(reply.code, command)) return reply;
    for (std::string line; ReadLine(&line, deadline);) {
        if (line == ".") {
            // Stays unset when the time runs out or the connection ends before the dot, which
            // marks the block as incomplete.
            reply.ended = true;
            break;
        }
        // Undoes the sender's doubling of a leading dot: "..x" becomes ".x".
        reply.data.push_back(line.starts_with("..") ? line.substr(1) : line);
    }
    return reply;
}

void NewsClient::SendRaw(const std::string &bytes) {
    for (size_t sent = 0; fd_ >= 0 && sent < bytes.size();) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the server into an error instead of a signal that would kill the test.
        const ssize_t put = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) return;
        sent += static_cast<size_t>(put);
    }
}

NewsReply NewsClient::Send(const std::string &command) {
    SendRaw(command + "\r\n");
    return Read(command);
}

bool NewsClient::LogIn(const std::string &name, const std::string &password) {
    // The password is sent only when the name was answered with 381.
    return Send("AUTHINFO USER " + name).code == 381 &&
           Send("AUTHINFO PASS " + password).code == 281;
}

NewsReply NewsClient::Post(const std::vector<std::string> &lines) {
    const NewsReply ready = Send("POST");
    // Without the go-ahead no article is sent, since the server would read its lines as commands.
    if (ready.code != 340) return ready;
    std::string article;
    for (const std::string &line : lines) {
        // A leading dot is doubled, so that a line holding just "." cannot end the article early.
        article += (line.starts_with(".") ? "." : "") + line + "\r\n";
    }
    SendRaw(article + ".\r\n");
    return Read();
}

bool NewsClient::WaitForClose(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Bytes received but not yet read as a reply come first, so last_seen() has them too.
    seen_ = buffer_;
    buffer_.clear();
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
        char piece[65536];
        const ssize_t got = recv(fd_, piece, sizeof piece, 0);
        // An error on the socket counts as closed just as an orderly end does.
        if (got <= 0) {
            Close();
            return true;
        }
        seen_.append(piece, static_cast<size_t>(got));
    }
    return true;
}

}  // namespace nntp_test
