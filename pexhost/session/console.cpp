// console.cpp - the console and remote-line backend: raw terminal, poll-based waits, signals.
#include "pexhost/session/console.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pexhost/session/interrupts.h"
#include "pexhost/session/program.h"
#include "pexhost/session/steady_ms.h"
#include "pexhost/session/terminal_guard.h"

namespace session {
namespace {

constexpr uint8_t kCtrlC = 3;

}  // namespace

ConsoleBackend::ConsoleBackend(int in_fd, int out_fd, bool remote)
    : in_fd_(in_fd), out_fd_(out_fd), remote_(remote), start_ms_(SteadyMs()) {}

ConsoleBackend::~ConsoleBackend() { Stop(); }

void ConsoleBackend::Start() {
    if (started_) return;
    started_ = true;
    // The handlers come first: raw mode keeps Ctrl-C as the interrupt key at the console, and a
    // Ctrl-C typed the moment raw mode is in force must not find the default action still there.
    InstallInterrupts();
    EnterRawMode(in_fd_, !remote_);
}

void ConsoleBackend::Stop() {
    if (!started_) return;
    started_ = false;
    RemoveInterrupts();
    RestoreTerminal();
}

void ConsoleBackend::Write(Session &session, std::string_view bytes) {
    while (!bytes.empty() && !output_broken_) {
        const ssize_t written = write(out_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            pollfd out{out_fd_, POLLOUT, 0};
            poll(&out, 1, 100);
        } else {
            output_broken_ = true;
            Gone(session);
        }
    }
}

void ConsoleBackend::Gone(Session &session) {
    session.carrier = false;
    RequestEnd(session, remote_ ? "hangup" : "terminal gone");
}

// True when a signal's mark was waiting: an interruption asks the run to end, a resize makes
// the caller's screen unknown to the line output.
bool ConsoleBackend::SignalArrived(Session &session) {
    bool resized = false;
    const bool interrupted = DrainInterrupts(&resized);
    if (resized) ScreenUnknown(session);
    if (interrupted || Interruptions() > 0) RequestEnd(session, "interrupted");
    return interrupted || resized;
}

void ConsoleBackend::Feed(Session &session, const char *bytes, size_t length) {
    if (remote_) {
        line_.Feed(session, std::string_view(bytes, length), Milliseconds());
        return;
    }
    decoder_.utf8 = !session.output.cp437;
    std::vector<int> keys;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && static_cast<uint8_t>(bytes[i]) != kCtrlC) continue;
        terminal::DecodeKeys(decoder_, std::string_view(bytes + start, i - start), keys);
        start = i + 1;
        if (i == length) break;
        CountInterruption();
        RequestEnd(session, "interrupted");
    }
    for (int key : keys) LocalKey(session, key);
}

// Reads what has arrived, no more than the input queue has room for: each byte is at most one
// key, so the queue never holds more than its limit.
bool ConsoleBackend::ReadArrived(Session &session) {
    if (input_closed_) return false;
    bool any = false;
    while (InputRoom(session) > 0 && !session.end_requested) {
        pollfd in{in_fd_, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0 || (in.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        char buffer[4096];
        const size_t room = std::min(sizeof buffer, InputRoom(session));
        const ssize_t got = read(in_fd_, buffer, room);
        if (got > 0) {
            any = true;
            last_byte_ms_ = SteadyMs();
            Feed(session, buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) break;
        input_closed_ = true;
        Gone(session);
        break;
    }
    return any;
}

// Settles a key that waits for more once the input has been quiet. Not while the queue is full:
// the bytes that would complete it may be waiting unread.
bool ConsoleBackend::FlushIfQuiet(Session &session) {
    if (InputRoom(session) == 0) return false;
    if (remote_) return line_.FlushIfQuiet(session, Milliseconds());
    if (!terminal::KeysPending(decoder_)) return false;
    if (SteadyMs() - last_byte_ms_ < terminal::kEscapeQuietMs) return false;
    std::vector<int> keys;
    terminal::FlushKeys(decoder_, keys);
    for (int key : keys) LocalKey(session, key);
    return !keys.empty();
}

// When a key waiting for more must be settled, in milliseconds from now; -1 when none waits.
int64_t ConsoleBackend::QuietDeadline() const {
    if (remote_) {
        const int64_t due = line_.QuietDeadline();
        return due < 0 ? -1 : std::max<int64_t>(due - Milliseconds(), 0);
    }
    if (!terminal::KeysPending(decoder_)) return -1;
    return std::max<int64_t>(last_byte_ms_ + terminal::kEscapeQuietMs - SteadyMs(), 0);
}

void ConsoleBackend::TakeInput(Session &session) {
    if (session.offering > 0) return;
    SignalArrived(session);
    ReadArrived(session);
    FlushIfQuiet(session);
}

void ConsoleBackend::Wait(Session &session, int64_t ms) {
    const int64_t deadline = SteadyMs() + ms;
    for (;;) {
        if (session.end_requested || !session.queue.empty()) return;
        const int64_t now = SteadyMs();
        if (now >= deadline) return;
        int64_t timeout = deadline - now;
        if (const int64_t quiet = QuietDeadline(); quiet >= 0) timeout = std::min(quiet, timeout);
        const bool reading = !input_closed_ && InputRoom(session) > 0;
        pollfd fds[2] = {{InterruptFd(), POLLIN, 0}, {reading ? in_fd_ : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(timeout));
        if (ready < 0 && errno != EINTR) return;
        // A signal may also arrive just before the poll; its mark waits in the pipe then.
        if ((ready < 0 || fds[0].revents != 0) && SignalArrived(session)) return;
        if (fds[1].revents != 0 && ReadArrived(session)) return;
        if (FlushIfQuiet(session)) return;
        if (input_closed_) return;
    }
}

void ConsoleBackend::Pause(Session &session, int64_t ms) {
    const int64_t deadline = SteadyMs() + ms;
    for (int64_t now = SteadyMs(); now < deadline && !session.end_requested; now = SteadyMs()) {
        pollfd signals{InterruptFd(), POLLIN, 0};
        if (poll(&signals, 1, static_cast<int>(deadline - now)) > 0) SignalArrived(session);
    }
}

int ConsoleBackend::RunOnLine(Session &session, const LineProgram &program) {
    if (!remote_) return -1;
    const pid_t child = StartProgram(program, in_fd_, out_fd_);
    if (child < 0 || program.most_bytes == 0) return WaitForExit(child);
    // A receiving program is watched: stopped once its files pass the bound or the run ends.
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (session.end_requested || !WithinBound(program)) {
            StopProgram(child);
            return -1;
        }
        pollfd signals{InterruptFd(), POLLIN, 0};
        if (poll(&signals, 1, kBoundCheckMs) > 0) SignalArrived(session);
    }
}

int64_t ConsoleBackend::Milliseconds() const { return SteadyMs() - start_ms_; }

int64_t ConsoleBackend::CoarseMilliseconds() const { return SteadyCoarseMs() - start_ms_; }

int64_t ConsoleBackend::Seconds() const { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace session
