// pty_caller.cpp - pexhost on a pseudo terminal with a terminal emulator at the caller's end
// (see pty_caller.h).
#include "bench/shared/pty_caller.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>

#include "pexhost/codepage/cp437.h"

namespace bench {

// Starts a program on a pseudo terminal and feeds a screen model with what it sends, so that keys
// can be typed and the reaction measured in bytes, time and screens. ReadSome does all the reading
// and updates the counts; TypeOn ends when the line falls quiet, WaitForScreen when a text shows.
// Type alone reads nothing, so the output it causes is read and counted by the next of those two
// calls.
double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Both fields stay -1 when the file cannot be read. The colon in the pattern keeps lines such as
// "Pss_Anon:" from matching.
Memory MemoryOf(pid_t pid) {
    Memory memory;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        long value = 0;
        if (std::sscanf(line.c_str(), "Rss: %ld", &value) == 1) memory.rss_kib = value;
        if (std::sscanf(line.c_str(), "Pss: %ld", &value) == 1) memory.pss_kib = value;
    }
    return memory;
}

namespace {

// How much of `bytes` ends with a whole UTF-8 character: all but a last one begun and unfinished.
size_t WholeUtf8(std::string_view bytes) {
    // Walks back over continuation bytes to the last lead byte. With 'a' E2 94, the lead at index
    // 1 wants 3 bytes and 1 + 3 > 3, so 1 is returned and two bytes wait.
    size_t start = bytes.size();
    for (size_t back = 0; back < 4 && start > 0; ++back) {
        const auto byte = static_cast<uint8_t>(bytes[start - 1]);
        if ((byte & 0xC0) != 0x80) {
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return start - 1 + length <= bytes.size() ? bytes.size() : start - 1;
        }
        --start;
    }
    // No lead byte within four: everything is passed on, so malformed input is not held back
    // forever.
    return bytes.size();
}

}  // namespace

PtyCaller::PtyCaller(const std::vector<std::string> &words, bool cp437) : cp437_(cp437) {
    struct winsize size {24, 80, 0, 0};
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        std::vector<std::string> own = words;
        std::vector<char *> argv;
        for (auto &word : own) argv.push_back(word.data());
        argv.push_back(nullptr);
        setenv("TZ", "UTC", 1);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
}

PtyCaller::~PtyCaller() {
    if (fd_ >= 0) close(fd_);
    // After a failed fork pid_ is -1, and kill(-1) would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGHUP);
        waitpid(pid_, nullptr, 0);
    }
}

void PtyCaller::Type(const std::string &bytes) {
    [[maybe_unused]] ssize_t put = write(fd_, bytes.data(), bytes.size());
}

bool PtyCaller::ReadSome(int wait_ms, Action &action, Clock::time_point since) {
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, wait_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    const Clock::time_point now = Clock::now();
    if (action.first_ms < 0) action.first_ms = Millis(now - since);
    action.ms = Millis(now - since);
    action.bytes += static_cast<size_t>(got);
    const std::string_view bytes(buffer, static_cast<size_t>(got));
    if (cp437_) {
        // Each CP437 byte is a whole character, so nothing needs holding between reads.
        screen_.Feed(codepage::Cp437ToUtf8(bytes));
        return true;
    }
    // A read may end inside a character, as a terminal's may: its first bytes wait for the rest.
    held_.append(bytes);
    const size_t whole = WholeUtf8(held_);
    screen_.Feed(std::string_view(held_).substr(0, whole));
    held_.erase(0, whole);
    return true;
}

PtyCaller::Action PtyCaller::TypeOn(const std::vector<std::string> &keys, int interval_ms,
                                    int quiet_ms) {
    Action action;
    screen_.Capture(&action.before);
    const Clock::time_point typed = Clock::now();
    for (size_t next = 0;;) {
        // Due times count from the first key, not the previous one, so delays do not add up: at 50
        // ms the fourth key is due at 150 ms.
        const auto due = typed + std::chrono::milliseconds(interval_ms * static_cast<int>(next));
        if (next < keys.size() && Clock::now() >= due) {
            Type(keys[next++]);
            continue;
        }
        // At least 1 ms, since a remainder cut down to 0 would make poll spin until the key is
        // due.
        const int wait = next < keys.size()
                             ? static_cast<int>(std::max<double>(1, Millis(due - Clock::now())))
                             : quiet_ms;
        // Every read starts the quiet wait anew. That last wait is not in action.ms, which
        // ReadSome sets only when bytes arrive.
        if (!ReadSome(wait, action, typed) && next >= keys.size()) break;
    }
    screen_.Capture(&action.after);
    return action;
}

bool PtyCaller::WaitForScreen(const std::string &text, Action *action,
                              std::chrono::milliseconds limit) {
    Action own;
    Action &a = action != nullptr ? *action : own;
    screen_.Capture(&a.before);
    const Clock::time_point since = Clock::now();
    // Looks before it reads: text already on the screen succeeds at once with 0 bytes.
    while (screen_.Text().find(text) == std::string::npos) {
        if (Clock::now() - since > limit) return false;
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, 100) < 0) return false;
        // A hang-up counts only when no input is left, so the program's last bytes still reach the
        // screen.
        if ((in.revents & POLLIN) == 0) {
            if ((in.revents & (POLLHUP | POLLERR)) != 0) return false;
            continue;
        }
        if (!ReadSome(0, a, since)) return false;
    }
    screen_.Capture(&a.after);
    return true;
}

}  // namespace bench
