// child.cpp - pexhost on a pseudo terminal or a line (see child.h).
#include "tests/harness/child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/harness/harness.h"

namespace harness {
namespace {

[[noreturn]] void Exec(const std::vector<std::string> &arguments,
                       const Child::Environment &environment) {
    std::vector<std::string> argv = {PexhostBinary().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> pointers;
    for (auto &word : argv) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    setenv("TZ", "UTC", 1);
    for (const auto &[name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execv(pointers[0], pointers.data());
    _exit(127);
}

int Occurrences(const std::string &seen, const std::string &text) {
    int count = 0;
    for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
}

void Child::StartOnTerminal(const std::vector<std::string> &arguments,
                            const Environment &environment) {
    struct winsize size{24, 80, 0, 0};
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) Exec(arguments, environment);
}

void Child::StartOnLine(const std::vector<std::string> &arguments,
                        const Environment &environment) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(ends[1], 0);
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        Exec(arguments, environment);
    }
    close(ends[1]);
    fd_ = ends[0];
}

bool Child::Type(const std::string &bytes) {
    return fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool Child::WaitFor(const std::string &text, std::chrono::seconds limit) {
    return WaitForTimes(text, 1, limit);
}

bool Child::WaitForTimes(const std::string &text, int times, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int found = Occurrences(seen_, text);
    while (found < times) {
        if (fd_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0) continue;
        char byte = 0;
        if (read(fd_, &byte, 1) != 1) return false;
        seen_ += byte;
        if (seen_.size() >= text.size() &&
            seen_.compare(seen_.size() - text.size(), text.size(), text) == 0) {
            ++found;
        }
    }
    return true;
}

void Child::Hangup() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int Child::Finish(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        WaitFor("\x01never", std::chrono::seconds(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace harness
