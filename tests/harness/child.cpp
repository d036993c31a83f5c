// child.cpp - pexhost on a pseudo terminal or a line (see child.h).
#include "tests/harness/child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "pexhost/session/screen_model.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

std::vector<std::string> PexhostWith(const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {PexhostBinary().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// How often text stands in seen, overlaps counted.
int Occurrences(const std::string &seen, const std::string &text) {
    // The search goes on one byte after each hit, not after its end, so "aa" stands twice in
    // "aaa".
    int count = 0;
    for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

// Runs in the forked child and does not return. argv needs at least the program's path, since
// execv does not search PATH. The pointers borrow argv's strings, which stay alive up to the exec.
void ExecProgram(const std::vector<std::string> &argv, const Environment &environment) {
    std::vector<char *> pointers;
    for (const auto &word : argv) pointers.push_back(const_cast<char *>(word.c_str()));
    pointers.push_back(nullptr);
    // TZ is set first, so an entry in environment can still replace it.
    setenv("TZ", "UTC", 1);
    for (const auto &[name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execv(pointers[0], pointers.data());
    // Reached only when execv fails. _exit leaves out the exit handlers and buffered output that
    // the child inherited from the test process.
    _exit(127);
}

Child::~Child() {
    // pid_ is positive only while a started child has not been reaped. The test matters, as kill
    // with -1 would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
}

void Child::StartOnTerminal(const std::vector<std::string> &arguments,
                            const Environment &environment) {
    StartProgramOnTerminal(PexhostWith(arguments), environment);
}

void Child::StartProgramOnTerminal(const std::vector<std::string> &argv,
                                   const Environment &environment, int columns, int rows) {
    // winsize takes the rows before the columns.
    struct winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                        0, 0};
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0) << "forkpty failed";
    if (pid_ == 0) ExecProgram(argv, environment);
}

void Child::StartOnLine(const std::vector<std::string> &arguments, const Environment &environment,
                        bool errors_on_line) {
    const std::vector<std::string> argv = PexhostWith(arguments);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0) << "fork failed";
    if (pid_ == 0) {
        dup2(ends[1], 0);
        dup2(ends[1], 1);
        if (errors_on_line) dup2(ends[1], 2);
        // Without this the child would hold a copy of the test's end and never see the line close
        // on a hangup.
        close(ends[0]);
        close(ends[1]);
        ExecProgram(argv, environment);
    }
    // The child must hold the only copy of its end, or reading fd_ would not report the end of the
    // line once the child is gone.
    close(ends[1]);
    fd_ = ends[0];
}

void Child::Type(const std::string &bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool Child::WaitFor(const std::string &text, std::chrono::milliseconds limit) {
    return WaitForTimes(text, 1, limit);
}

// Counts over everything received so far, not from the time of the call: with text seen once
// already, times = 2 waits for one more. Reading single bytes leaves whatever follows the last hit
// unread on the line.
bool Child::WaitForTimes(const std::string &text, int times, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int found = Occurrences(seen_, text);
    while (found < times) {
        if (fd_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0) continue;
        char byte = 0;
        if (read(fd_, &byte, 1) != 1) return false;
        seen_ += byte;
        // Only a hit that ends in the new byte can be new, so comparing the tail is enough.
        if (seen_.size() >= text.size() &&
            seen_.compare(seen_.size() - text.size(), text.size(), text) == 0) {
            ++found;
        }
    }
    return true;
}

void Child::Hangup() {
    if (fd_ >= 0) close(fd_);
    // Later reads then fail at once, and the destructor does not close the descriptor a second
    // time.
    fd_ = -1;
}

Child::Child()
    : screen_(std::make_unique<session::ScreenModel>()),
      rows_found_(static_cast<size_t>(session::kScreenRows)) {}

const session::ScreenModel &Child::screen() {
    // Feeds only the bytes that came since the last call; drawing the earlier ones again would
    // move the cursor and repeat their output. This relies on seen_ only growing.
    screen_->Feed(std::string_view(seen_).substr(screen_fed_));
    screen_fed_ = seen_.size();
    return *screen_;
}

std::string Child::ShownRow(int row) { return screen().RowText(row); }

std::string Child::shown() { return screen().Text(); }

// Where on the screen `text` newly stands: on a row that changed since the last find, or after
// the text found last in reading order (the two came together).
bool Child::FindShown(const std::string &text) {
    for (int row = 0; row < session::kScreenRows; ++row) {
        const std::string now = ShownRow(row);
        const bool changed = now != rows_found_[static_cast<size_t>(row)];
        // Blanks at the end of a row count: the text may end in one.
        const std::string padded = now + std::string(session::kScreenColumns, ' ');
        for (size_t at = padded.find(text); at != std::string::npos;
             at = padded.find(text, at + 1)) {
            // Example: "Name" found at offset 0 of "Name: Bob" sets found_end_ to 4. On the
            // unchanged row "Bob" at 6 is then accepted, while "Name" at 0 is passed over until
            // the row changes.
            if (!changed && (row < found_row_ || (row == found_row_ && at < found_end_))) {
                continue;
            }
            // All rows are recorded, not just the one with the hit. Texts that arrived together
            // must therefore be waited for in reading order: one further up no longer counts as
            // changed.
            for (int r = 0; r < session::kScreenRows; ++r) {
                rows_found_[static_cast<size_t>(r)] = ShownRow(r);
            }
            found_row_ = row;
            found_end_ = at + text.size();
            return true;
        }
    }
    return false;
}

// True means "look again", even if nothing came within the 50 ms; false means the line is closed
// or ended, or the deadline has passed.
bool Child::ReadMore(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, 50) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(got));
    return true;
}

bool Child::WaitForShown(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!FindShown(text)) {
        if (!ReadMore(deadline)) return false;
    }
    return true;
}

// Judges the screen as it stands and leaves the record of found rows alone, so it does not affect
// a later WaitForShown.
bool Child::WaitForScreen(const std::function<bool(const session::ScreenModel &)> &shows,
                          std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!shows(screen())) {
        if (!ReadMore(deadline)) return false;
    }
    return true;
}

// Takes what is waiting without blocking; false once the line is closed or has ended.
bool Child::ReadArrived() {
    if (fd_ < 0) return false;
    for (;;) {
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0) return true;
        char buffer[4096];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen_.append(buffer, static_cast<size_t>(got));
    }
}

int Child::Finish(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    struct rusage usage{};
    while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
        // pid_ is kept here, so the destructor still kills and reaps the child.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        // Keeps the line drained: a child blocked on writing to a full line would never exit.
        ReadArrived();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The child is reaped and its number may be given to another process, which the destructor
    // must not kill.
    pid_ = -1;
    cpu_seconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    ReadArrived();  // what it sent last is waiting on the line
    FailOnSanitizerReport(seen_);
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// True once the peer closes its end, false at the deadline. The end of the host's line does not
// stop the loop; from then on the peer's bytes are read and dropped.
bool Child::RelayUntilClosed(int peer, std::chrono::steady_clock::time_point deadline) {
    char buffer[4096];
    bool line_open = fd_ >= 0;  // the host may end before the program has closed its end
    // The line is a socket (a caller's line) or a pseudo terminal's master (a program such as a
    // caller's telnet client on it), which takes write() only.
    struct stat line{};
    const bool socket_line = fd_ >= 0 && fstat(fd_, &line) == 0 && S_ISSOCK(line.st_mode);
    const auto to_line = [&](const char *bytes, size_t size) {
        if (socket_line) {
            // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE
            // that would end the test process.
            send(fd_, bytes, size, MSG_NOSIGNAL);
        } else if (write(fd_, bytes, size) < 0) {
            line_open = false;
        }
    };
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // poll skips an entry whose descriptor is -1, so a closed line does not wake the loop
        // again and again.
        pollfd ends[2] = {{peer, POLLIN, 0}, {line_open ? fd_ : -1, POLLIN, 0}};
        if (poll(ends, 2, 50) <= 0) continue;
        if (ends[0].revents != 0) {
            const ssize_t got = read(peer, buffer, sizeof buffer);
            if (got <= 0) return true;
            if (line_open) to_line(buffer, static_cast<size_t>(got));
        }
        if (ends[1].revents != 0) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            line_open = got > 0;
            if (!line_open) continue;
            // Kept as well as passed on, so that the waits and the check in Finish see this
            // traffic too.
            seen_.append(buffer, static_cast<size_t>(got));
            send(peer, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
        }
    }
}

int Child::RunAtCallersEnd(const std::vector<std::string> &argv,
                           const std::filesystem::path &directory, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        ADD_FAILURE() << "socketpair failed";
        return -1;
    }
    const pid_t program = fork();
    if (program == 0) {
        dup2(ends[1], 0);
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        // Changes only the child's directory; a relative path in argv is looked up from there.
        if (chdir(directory.c_str()) != 0) _exit(126);
        ExecProgram(argv, {});
    }
    close(ends[1]);
    const bool closed = program > 0 && RelayUntilClosed(ends[0], deadline);
    close(ends[0]);
    if (program < 0) {
        ADD_FAILURE() << "fork failed";
        return -1;
    }
    // At the deadline the program may still be running, and the waitpid below would block without
    // this.
    if (!closed) kill(program, SIGKILL);
    int status = 0;
    waitpid(program, &status, 0);
    if (!closed) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace harness
