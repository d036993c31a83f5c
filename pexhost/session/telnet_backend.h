// telnet_backend.h - the backend of a telnet caller: his connection is the remote line.
//
// The connection's bytes go through the telnet protocol (telnet_protocol.h); the caller's data
// is cut into keys by a RemoteLine (remote_line.h), the same as on `run --remote`: the bounded
// queue (no more is read while it is full), the flood allowance (which counts the protocol's
// bytes too), UTF-8 or CP437, whole keys. Carrier is the connection: when it closes or breaks,
// carrier drops and the run is asked to end ("hangup"); the plug-in ends at its next key wait.
//
// Output is escaped (0xFF doubled) as it is written and collected; it goes to the connection
// whenever the host looks for input or waits (a screen is complete then), and whenever 16 KiB
// have gathered. A caller who takes nothing for kStalledWriteMs while output waits counts as
// gone. An interrupting signal (interrupts.h: the server shutting down) asks the run to end
// ("shutdown"); the output collected still goes out.
//
// A program on the line (RunOnLine: sz for a download) speaks through the protocol too: its
// output escaped, its input with the protocol taken out (state kept across reads), until it
// ends, the caller hangs up, the host is asked to end, or nothing has moved either way for
// kTransferQuietMs; then it is stopped. What the caller's side sends in the moment after it
// ends (a transfer program's last words) is dropped, so that it never becomes keys.
#pragma once

#include <cstdint>
#include <string>

#include "pexhost/session/remote_line.h"
#include "pexhost/session/session.h"
#include "pexhost/session/telnet_protocol.h"

namespace session {

inline constexpr int64_t kStalledWriteMs = 60 * 1000;
inline constexpr int64_t kTransferQuietMs = 60 * 1000;

class TelnetBackend : public Backend {
public:
    // `fd` is the caller's connected socket; the backend owns and closes it.
    explicit TelnetBackend(int fd);
    ~TelnetBackend() override;
    TelnetBackend(const TelnetBackend &) = delete;
    TelnetBackend &operator=(const TelnetBackend &) = delete;

    // The signal handlers, then the opening offers; waits up to `limit_ms` for the terminal
    // type and the window size. Data the caller sends meanwhile waits for the first key read
    // (by then the session's character set is known).
    void Start(Session &session, int64_t limit_ms);
    // Sends what is collected, restores the signal handlers and closes the connection.
    void Stop(Session &session);

    const TelnetProtocol &protocol() const { return protocol_; }

    void Write(Session &session, std::string_view bytes) override;
    void TakeInput(Session &session) override;
    void Wait(Session &session, int64_t ms) override;
    void Pause(Session &session, int64_t ms) override;
    int64_t Milliseconds() const override;
    int64_t CoarseMilliseconds() const override;
    int64_t Seconds() const override;
    bool HasLine() const override { return true; }
    int RunOnLine(Session &session, const LineProgram &program) override;

    // Sends what is collected; false when the connection is gone.
    bool Flush(Session &session);
    void SendHeld(Session &session) override { Flush(session); }

private:
    bool ReadArrived(Session &session);
    bool ReadSome(Session &session, size_t room, std::string *data);
    void FeedHeld(Session &session);
    bool SignalArrived(Session &session);
    void Gone(Session &session);
    int RelayProgram(Session &session, int program_fd, pid_t child, const LineProgram &program);
    void DropLastWords(Session &session);

    int fd_;
    bool closed_ = false;  // the connection is gone (read end or write failure)
    bool started_ = false;
    int64_t start_ms_;
    TelnetProtocol protocol_;
    RemoteLine line_;
    std::string held_;  // data that came during the opening negotiation
};

}  // namespace session
