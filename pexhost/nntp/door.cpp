// door.cpp - one news connection from greeting to close (see door.h).
#include "pexhost/nntp/door.h"

#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "pexhost/nntp/commands.h"
#include "pexhost/nntp/limits.h"
#include "pexhost/services/host.h"
#include "pexhost/session/steady_ms.h"

namespace nntp {
namespace {

// Runs one news connection from the greeting to the close of its descriptor. LineReader cuts the
// incoming bytes into lines, the loop in RunNewsConnection charges each command line to
// CommandAllowance and hands it to RunCommandLine, and the answers gather in an Output that sends
// through SendAll. Reading and sending both block only in Wait, which also watches the stop pipe,
// so one place applies the idle limit and notices a shutdown. Whatever ends the connection comes
// back as a Got value, which EndingFor turns into the peer's last line and the log's reason.
constexpr size_t kReadPiece = 4096;

// The signal handler writes to [1] and Wait polls [0]. Nothing here reads the byte out again, so
// after one stop signal each later Wait reports Stopped too.
int g_stop[2] = {-1, -1};

void OnStop(int) {
    // The signal can land between a failed call and its check of errno, which the write here may
    // overwrite.
    const int saved_errno = errno;
    const char mark = 's';
    [[maybe_unused]] const ssize_t written = write(g_stop[1], &mark, 1);
    errno = saved_errno;
}

// SIGTERM, SIGINT and SIGHUP end the connection at its next wait.
bool HandleStops() {
    // The pipe must exist before the handlers that write to it are installed. Being non-blocking,
    // it cannot hang the handler when full.
    if (pipe2(g_stop, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action{};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Waits for `events` on the connection within the idle limit; the stop pipe ends the wait.
Got Wait(int fd, short events, int idle_ms) {
    for (;;) {
        pollfd polled[2] = {{fd, events, 0}, {g_stop[0], POLLIN, 0}};
        const int ready = poll(polled, 2, idle_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Got::Closed;
        // Checked before the connection's own events, so a peer that keeps sending cannot put off
        // a shutdown. Line at the end means only that the descriptor is ready, for writing as well
        // as reading; a hangup also shows up there and is found by the read or send that follows.
        if (polled[1].revents != 0) return Got::Stopped;
        if (ready == 0) return Got::Idle;
        return Got::Line;
    }
}

// The connection's bytes as lines.
class LineReader {
public:
    LineReader(int fd, int idle_ms) : fd_(fd), idle_ms_(idle_ms) {}
    ~LineReader() { sodium_memzero(buffer_.data(), buffer_.size()); }

    // `longest` counts the line end, which is not handed out. With "DATE\r\nQUIT\r\n" buffered,
    // the first call finds the line feed at 5, drops the carriage return, gives "DATE" and moves
    // start_ to 6; the second gives "QUIT" without touching the connection. TooLong leaves the
    // line where it is, so another call with the same limit would fail again.
    Got Read(size_t longest, std::string *line) {
        for (;;) {
            const size_t end = buffer_.find('\n', start_);
            if (end != std::string::npos) {
                if (end + 1 - start_ > longest) return Got::TooLong;
                size_t length = end - start_;
                if (length > 0 && buffer_[start_ + length - 1] == '\r') --length;
                line->assign(buffer_, start_, length);
                start_ = end + 1;
                return Got::Line;
            }
            // With `longest` bytes and no line feed yet, even one arriving next would make the
            // line too long. Stopping here keeps the buffer below `longest` plus one piece.
            if (buffer_.size() - start_ >= longest) return Got::TooLong;
            if (const Got waited = Wait(fd_, POLLIN, idle_ms_); waited != Got::Line) return waited;
            Compact();
            char piece[kReadPiece];
            const ssize_t got = read(fd_, piece, sizeof piece);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) return Got::Closed;
            buffer_.append(piece, static_cast<size_t>(got));
            sodium_memzero(piece, sizeof piece);
        }
    }

    // A whole line waits already (the peer pipelines): the answer may wait for the next one.
    bool LineWaiting() const { return buffer_.find('\n', start_) != std::string::npos; }

private:
    // Drops the lines taken, wiping them.
    void Compact() {
        sodium_memzero(buffer_.data(), start_);
        buffer_.erase(0, start_);
        start_ = 0;
    }

    int fd_;
    int idle_ms_;
    std::string buffer_;
    size_t start_ = 0;
};

// Sends bytes whole while the peer takes them within the idle limit.
bool SendAll(int fd, std::string_view bytes, int idle_ms) {
    while (!bytes.empty()) {
        // MSG_DONTWAIT leaves the blocking to Wait. The idle limit thus applies to each stall, not
        // to the whole answer.
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (Wait(fd, POLLOUT, idle_ms) != Got::Line) return false;
    }
    return true;
}

// The commands a connection may still send now: kCommandBurst, refilled at kCommandsPerSecond.
class CommandAllowance {
public:
    bool Take() {
        const int64_t now = session::SteadyMs();
        const double refill = static_cast<double>(now - last_ms_) * kCommandsPerSecond / 1000.0;
        // Fractions are kept: 250 ms add a quarter of kCommandsPerSecond. The cap stops a long
        // quiet spell from saving up more than one burst.
        left_ = std::min<double>(kCommandBurst, left_ + refill);
        last_ms_ = now;
        if (left_ < 1) return false;
        left_ -= 1;
        return true;
    }

private:
    double left_ = kCommandBurst;
    int64_t last_ms_ = session::SteadyMs();
};

// The words to the peer and the log's reason when the server ends the connection.
struct Ending {
    const char *said;  // nullptr: nothing (the peer is gone)
    const char *logged;
};

Ending EndingFor(Got got) {
    switch (got) {
        case Got::TooLong:
            return {"The line is longer than the protocol allows; closing", "a line too long"};
        case Got::Idle: return {"Nothing came for too long; closing", "inactivity"};
        case Got::Stopped:
            return {"The board is shutting down now; please call again later", "shutdown"};
        case Got::Flood: return {"Too many commands at once; closing", "flood"};
        case Got::Closed:
        case Got::Line: break;
    }
    return {nullptr, "the newsreader closed the connection"};
}

}  // namespace

void NewsLog(const NewsState &state, const std::string &text) {
    services::WriteLogLine(state.system, "news", text, static_cast<int64_t>(std::time(nullptr)));
}

int RunNewsConnection(const config::System &system, int fd, const std::string &address) {
    const int idle_ms = system.news.idle_seconds * 1000;
    if (!HandleStops()) {
        close(fd);
        return 1;
    }
    LineReader reader(fd, idle_ms);
    Output out([fd, idle_ms](std::string_view bytes) { return SendAll(fd, bytes, idle_ms); });
    NewsState state{system, address, out, [&reader](size_t longest, std::string *line) {
                        return reader.Read(longest, line);
                    }};
    NewsLog(state,
            "News connection from " + address + " (process " + std::to_string(getpid()) + ")");
    out.Status(kReadyPosting, system.name + " " + kReadyPosting.text);
    out.Flush();
    CommandAllowance allowance;
    std::string line;
    const char *how = "the newsreader stopped taking answers";
    while (out.ok()) {
        Got got = reader.Read(kLongestCommandLine, &line);
        if (got == Got::Line && !allowance.Take()) got = Got::Flood;
        if (got == Got::Line) {
            RunCommandLine(state, line);
            sodium_memzero(line.data(), line.size());
            // A command can itself meet the end of the connection, since state holds the reader
            // too; whatever closed_by then says takes the same path as an ending met by the read
            // above.
            got = state.closed_by;
        }
        if (got != Got::Line) {
            const Ending ending = EndingFor(got);
            if (ending.said != nullptr) out.Status(kClosing, ending.said);
            how = ending.logged;
            break;
        }
        if (state.ending) {
            how = state.refused_logins >= kLoginTries ? "too many refused logins" : "QUIT";
            break;
        }
        // While another whole line is buffered the answer may wait and leave together with the
        // next. Otherwise it must go out now, because the next Read may block on a peer that is
        // itself waiting for it.
        if (!reader.LineWaiting()) out.Flush();
    }
    out.Flush();
    NewsLog(state, "The news connection from " + address + " ended: " + how);
    shutdown(fd, SHUT_WR);
    close(fd);
    return 0;
}

}  // namespace nntp
