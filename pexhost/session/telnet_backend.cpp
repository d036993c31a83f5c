// telnet_backend.cpp - a telnet caller's connection as the session's line (see
// telnet_backend.h).
#include "pexhost/session/telnet_backend.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "pexhost/session/interrupts.h"
#include "pexhost/session/program.h"
#include "pexhost/session/steady_ms.h"

namespace session {
namespace {

// A threshold rather than a cap: one large Write can carry the collected output well past it
// before it is sent.
constexpr size_t kFlushAt = 16 * 1024;
constexpr size_t kReadPiece = 4096;
// Tested before a read, so a buffer can pass it by one piece; towards the caller, where 0xFF is
// doubled, by up to 8192 bytes.
constexpr size_t kRelayBuffer = 64 * 1024;
// A caller who takes nothing while the host shuts down is not waited for long.
constexpr int64_t kStalledWriteAtEndMs = 2000;
// The quiet time starts again with each arrival and the total does not: bytes coming every 100 ms
// are dropped until 1000 ms have passed, a single burst at 50 ms only until 250 ms.
constexpr int64_t kLastWordsQuietMs = 200;
constexpr int64_t kLastWordsMostMs = 1000;
constexpr int64_t kCloseDrainMs = 1000;

// The other status flags are kept, and a descriptor whose flags cannot be read is left as it is.
void MakeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Writes what the descriptor takes now from the front of `out`; false on a broken connection.
bool WriteSome(int fd, std::string &out) {
    while (!out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would
        // end the host by default. It also means that `fd` must be a socket, not a pipe.
        const ssize_t put = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (put > 0) {
            out.erase(0, static_cast<size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        // A full send buffer counts as success with the rest still in `out`, so callers look at
        // `out` to learn whether everything went.
        return put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

}  // namespace

TelnetBackend::TelnetBackend(int fd) : fd_(fd), start_ms_(SteadyMs()) {
    MakeNonBlocking(fd_);
    // Output goes in whole screens (Flush); each should leave at once, not after an ack.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Does nothing after Stop, which leaves `fd_` at -1 and `started_` false. Without Stop, collected
// output is not sent.
TelnetBackend::~TelnetBackend() {
    if (started_) RemoveInterrupts();
    if (fd_ >= 0) close(fd_);
}

// Data read here goes to `held_` instead of the line, because the character set that cuts it into
// keys is not settled yet. Running out of time is no error: the session goes on without the
// answers.
void TelnetBackend::Start(Session &session, int64_t limit_ms) {
    if (!started_) {
        started_ = true;
        InstallInterrupts();
    }
    protocol_.Open();
    Flush(session);
    const int64_t deadline = SteadyMs() + limit_ms;
    while (!protocol_.Answered() && !session.end_requested && !closed_) {
        const int64_t now = SteadyMs();
        if (now >= deadline) break;
        // Each read asks for no more than the space left, so `held_` stays within
        // kInputQueueLimit: with 250 bytes held, at most 6 are read. Once it is full, the
        // descriptor is given as -1, which poll ignores; otherwise unread data would make the loop
        // spin.
        const bool reading = held_.size() < kInputQueueLimit;
        pollfd fds[2] = {{InterruptFd(), POLLIN, 0}, {reading ? fd_ : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(deadline - now));
        if (ready < 0 && errno != EINTR) break;
        if (ready < 0 || fds[0].revents != 0) SignalArrived(session);
        if (fds[1].revents != 0) ReadSome(session, kInputQueueLimit - held_.size(), &held_);
        Flush(session);
    }
}

// A second call returns at once. When the connection is already gone, or Flush finds it so, there
// is nothing to drain and only the cleanup is done.
void TelnetBackend::Stop(Session &session) {
    if (fd_ < 0) return;
    Flush(session);
    if (!closed_) {
        // The caller's last bytes are read and dropped before the close, so that the kernel
        // does not answer them with a reset that could cost him the output sent last.
        shutdown(fd_, SHUT_WR);
        const int64_t deadline = SteadyMs() + kCloseDrainMs;
        for (int64_t now = SteadyMs(); now < deadline; now = SteadyMs()) {
            pollfd in{fd_, POLLIN, 0};
            if (poll(&in, 1, static_cast<int>(deadline - now)) <= 0) break;
            char drain[kReadPiece];
            const ssize_t got = read(fd_, drain, sizeof drain);
            // A read of 0 means the caller has closed his side too, so nothing more can arrive and
            // the rest of the time is not waited out.
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
    }
    close(fd_);
    fd_ = -1;
    closed_ = true;
    if (started_) {
        started_ = false;
        RemoveInterrupts();
    }
}

// Clearing the output ends every loop that waits for it to empty. The descriptor stays open until
// Stop or the destructor. RequestEnd keeps the first reason, so a hangup during a shutdown is
// still recorded as "shutdown".
void TelnetBackend::Gone(Session &session) {
    closed_ = true;
    protocol_.output().clear();
    session.carrier = false;
    RequestEnd(session, "hangup");
}

// The result tells only whether something was drained by this call; the end is requested also for
// an interruption counted earlier.
bool TelnetBackend::SignalArrived(Session &session) {
    const bool any = DrainInterrupts();
    if (any || Interruptions() > 0) RequestEnd(session, "shutdown");
    return any;
}

// Blocks until all is sent or the caller counts as gone. The limit runs from the last byte taken,
// not from the call, so a slow caller who keeps reading is never cut off.
bool TelnetBackend::Flush(Session &session) {
    std::string &out = protocol_.output();
    int64_t last_progress = SteadyMs();
    while (!out.empty() && !closed_) {
        const size_t before = out.size();
        if (!WriteSome(fd_, out)) {
            Gone(session);
            break;
        }
        const int64_t now = SteadyMs();
        if (out.size() < before) last_progress = now;
        if (out.empty()) break;
        // Looked up anew each round, since an end may be requested during the wait. If the last
        // progress was 5000 ms ago when a shutdown arrives, 5000 is past 2000 and the caller is
        // given up in the next round, unless he takes something first.
        const int64_t limit = session.end_requested ? kStalledWriteAtEndMs : kStalledWriteMs;
        if (now - last_progress >= limit) {
            Gone(session);
            break;
        }
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {InterruptFd(), POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(last_progress + limit - now));
        if ((ready < 0 && errno == EINTR) || (ready > 0 && fds[1].revents != 0)) {
            SignalArrived(session);
        }
    }
    return !closed_;
}

void TelnetBackend::Write(Session &session, std::string_view bytes) {
    if (closed_) return;
    protocol_.Send(bytes);
    if (protocol_.output().size() >= kFlushAt) Flush(session);
}

// Appends the caller's data to `data`. True means that bytes were read, even if all were protocol
// and nothing was appended; false means nothing to read now or a connection just lost, which
// `closed_` tells apart.
bool TelnetBackend::ReadSome(Session &session, size_t room, std::string *data) {
    // A read with no room would return 0 and be mistaken for the caller's hangup.
    if (closed_ || room == 0) return false;
    char buffer[kReadPiece];
    const ssize_t got = read(fd_, buffer, std::min(room, sizeof buffer));
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) {
        Gone(session);
        return false;
    }
    const size_t before = data->size();
    const int columns = protocol_.columns(), rows = protocol_.rows();
    protocol_.Receive(std::string_view(buffer, static_cast<size_t>(got)), data);
    // The caller's window changed its size: what it shows is no longer known.
    if (protocol_.columns() != columns || protocol_.rows() != rows) ScreenUnknown(session);
    // `data` may already hold earlier bytes, hence the difference: 10 bytes read that add 7 to
    // `data` charge 3. The subtraction relies on Receive never adding more than it was given.
    const size_t protocol_bytes = static_cast<size_t>(got) - (data->size() - before);
    line_.Charge(session, protocol_bytes, Milliseconds());
    return true;
}

// Must run before newer data is fed, or keys typed during the negotiation would come after later
// ones.
void TelnetBackend::FeedHeld(Session &session) {
    if (held_.empty()) return;
    line_.Feed(session, held_, Milliseconds());
    held_.clear();
}

// Reads what has arrived, no more than the input queue has room for: each data byte is at
// most one key, and the protocol only ever takes bytes away.
bool TelnetBackend::ReadArrived(Session &session) {
    FeedHeld(session);
    bool any = false;
    while (!closed_ && InputRoom(session) > 0 && !session.end_requested) {
        pollfd in{fd_, POLLIN, 0};
        // A hangup or error is let through to the read, which is where the loss of the connection
        // is noticed.
        if (poll(&in, 1, 0) <= 0 || (in.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        std::string data;
        if (!ReadSome(session, InputRoom(session), &data)) break;
        any = true;
        line_.Feed(session, data, Milliseconds());
    }
    Flush(session);  // the protocol's answers
    return any;
}

// Output goes out even while the key hook runs; only the taking of input is put off then.
void TelnetBackend::TakeInput(Session &session) {
    Flush(session);
    if (session.offering > 0) return;
    SignalArrived(session);
    ReadArrived(session);
    if (InputRoom(session) > 0) line_.FlushIfQuiet(session, Milliseconds());
}

// Returning early promises no key: bytes that arrived may have been protocol only or part of a
// key, so the caller has to look at the queue.
void TelnetBackend::Wait(Session &session, int64_t ms) {
    Flush(session);
    FeedHeld(session);
    const int64_t deadline = SteadyMs() + ms;
    for (;;) {
        if (session.end_requested || !session.queue.empty() || closed_) return;
        const int64_t now = SteadyMs();
        if (now >= deadline) return;
        int64_t timeout = deadline - now;
        // `due` is on the backend's clock and `deadline` on the steady clock, so each is compared
        // with its own now. Started at 5000, at steady time 6000 the backend's clock shows 1000: a
        // `due` of 1050 leaves 50 ms, a deadline of 6500 leaves 500, and poll gets 50. An overdue
        // moment becomes 0, since a negative timeout would wait forever.
        if (const int64_t due = line_.QuietDeadline(); due >= 0) {
            timeout = std::min(timeout, std::max<int64_t>(due - Milliseconds(), 0));
        }
        const bool reading = InputRoom(session) > 0;
        pollfd fds[2] = {{InterruptFd(), POLLIN, 0}, {reading ? fd_ : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(timeout));
        if (ready < 0 && errno != EINTR) return;
        if ((ready < 0 || fds[0].revents != 0) && SignalArrived(session)) return;
        if (fds[1].revents != 0 && ReadArrived(session)) return;
        if (reading && line_.FlushIfQuiet(session, Milliseconds())) return;
    }
}

// A pause, what was written already on its way (a paced line's piece, a refusal before the
// login's pause): over early when an interrupting signal comes.
void TelnetBackend::Pause(Session &session, int64_t ms) {
    Flush(session);
    const int64_t deadline = SteadyMs() + ms;
    // The caller's connection is not polled, so what he types stays in the socket for the next
    // read.
    for (int64_t now = SteadyMs(); now < deadline && !session.end_requested; now = SteadyMs()) {
        pollfd signals{InterruptFd(), POLLIN, 0};
        if (poll(&signals, 1, static_cast<int>(deadline - now)) > 0) SignalArrived(session);
    }
}

int64_t TelnetBackend::Milliseconds() const { return SteadyMs() - start_ms_; }

// The coarse clock lags by up to a tick, so this can be slightly behind Milliseconds; the two
// should not be mixed in one measurement.
int64_t TelnetBackend::CoarseMilliseconds() const { return SteadyCoarseMs() - start_ms_; }

int64_t TelnetBackend::Seconds() const { return static_cast<int64_t>(std::time(nullptr)); }

int TelnetBackend::RunOnLine(Session &session, const LineProgram &program) {
    // What the host wrote before must reach the caller ahead of the program's first byte.
    if (!Flush(session)) return -1;
    int pair[2];
    // One socket pair serves both directions, and WriteSome's send works on it as it would not on
    // a pipe.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    const pid_t child = StartProgram(program, pair[1], pair[1]);
    // With this copy left open, the relay would never see the end of the program's output.
    close(pair[1]);
    if (child < 0) {
        close(pair[0]);
        return -1;
    }
    // Only the host's end is changed; the program's end keeps blocking reads and writes.
    MakeNonBlocking(pair[0]);
    protocol_.set_mode(TelnetProtocol::Mode::Transfer);
    const int status = RelayProgram(session, pair[0], child, program);
    protocol_.set_mode(TelnetProtocol::Mode::Keys);
    close(pair[0]);
    DropLastWords(session);
    return status;
}

// Passes bytes both ways between the connection and the program until the program's output
// ends; the program's status, -1 when it had to be stopped.
int TelnetBackend::RelayProgram(Session &session, int program_fd, pid_t child,
                                const LineProgram &program) {
    std::string to_program;
    std::string &to_line = protocol_.output();
    int64_t last_move = SteadyMs();
    int64_t last_check = last_move;
    bool stopped = false;
    for (bool program_open = true; program_open;) {
        const int64_t now = SteadyMs();
        // Movement in either direction restarts the quiet time, so a one-way transfer goes on as
        // long as bytes flow.
        if (session.end_requested || closed_ || now - last_move >= kTransferQuietMs) {
            stopped = true;
            break;
        }
        if (program.most_bytes > 0 && now - last_check >= kBoundCheckMs) {
            last_check = now;
            if (!WithinBound(program)) {
                stopped = true;
                break;
            }
        }
        // Each side is read only while the buffer towards the other has room, so a slow receiver
        // holds back the sender. POLLOUT is asked for only with something to write; an idle
        // writable socket would otherwise wake poll at once every round.
        const short line_events = static_cast<short>(
            (to_program.size() < kRelayBuffer ? POLLIN : 0) | (to_line.empty() ? 0 : POLLOUT));
        const short program_events = static_cast<short>(
            (to_line.size() < kRelayBuffer ? POLLIN : 0) | (to_program.empty() ? 0 : POLLOUT));
        pollfd fds[3] = {{InterruptFd(), POLLIN, 0},
                         {fd_, line_events, 0},
                         {program_fd, program_events, 0}};
        int64_t timeout = last_move + kTransferQuietMs - now;
        // Wakes the loop for the size check even when nothing moves.
        if (program.most_bytes > 0) timeout = std::min<int64_t>(timeout, kBoundCheckMs);
        const int ready = poll(fds, 3, static_cast<int>(timeout));
        if (ready < 0 && errno != EINTR) {
            stopped = true;
            break;
        }
        if (ready < 0 || fds[0].revents != 0) {
            SignalArrived(session);
            continue;
        }
        char buffer[kReadPiece];
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                // Passed straight to the protocol and not through ReadSome, so a transfer's bytes
                // are not charged to the line's flood allowance.
                protocol_.Receive(std::string_view(buffer, static_cast<size_t>(got)), &to_program);
                last_move = SteadyMs();
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                Gone(session);
                continue;
            }
        }
        if ((fds[1].revents & POLLOUT) != 0) {
            const size_t before = to_line.size();
            if (!WriteSome(fd_, to_line)) {
                Gone(session);
                continue;
            }
            if (to_line.size() < before) last_move = SteadyMs();
        }
        if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = read(program_fd, buffer, sizeof buffer);
            if (got > 0) {
                protocol_.Send(std::string_view(buffer, static_cast<size_t>(got)));
                last_move = SteadyMs();
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The end of its output ends the relay, not its exit; input still waiting for it
                // is discarded.
                program_open = false;
            }
        }
        if ((fds[2].revents & POLLOUT) != 0) {
            const size_t before = to_program.size();
            if (!WriteSome(program_fd, to_program)) to_program.clear();  // it closed its input
            if (to_program.size() < before) last_move = SteadyMs();
        }
    }
    if (stopped) {
        StopProgram(child);
        return -1;
    }
    // The program's last output may still be collected here, and it goes out before the exit
    // status is waited for.
    Flush(session);
    return WaitForExit(child);
}

void TelnetBackend::DropLastWords(Session &session) {
    const int64_t end = SteadyMs() + kLastWordsMostMs;
    int64_t quiet_until = SteadyMs() + kLastWordsQuietMs;
    while (!closed_ && !session.end_requested) {
        const int64_t now = SteadyMs();
        const int64_t until = std::min(end, quiet_until);
        if (now >= until) break;
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(until - now)) <= 0) continue;
        std::string dropped;
        // ReadSome keeps answering the protocol and noticing a hangup while the data itself is
        // thrown away.
        if (!ReadSome(session, kReadPiece, &dropped)) continue;
        quiet_until = SteadyMs() + kLastWordsQuietMs;
    }
    Flush(session);
}

}  // namespace session
