// console.h - the backend of a run at a terminal: the local console, or a remote caller's line
// on stdin/stdout (--remote).
//
// Local: the terminal is in raw mode but keeps Ctrl-C as its interrupt key; its key sequences
// are decoded into PC key codes and go the local key path (key hook first). Ctrl-C asks the
// plug-in to end, a second Ctrl-C ends the host at once (a Ctrl-C byte from an input that is no
// terminal counts the same). Remote: the bytes are the caller's line and are cut into keys by
// a RemoteLine (remote_line.h); carrier is the input staying open. In both, no more is read
// while the session's input queue is full, SIGINT, SIGTERM and SIGHUP ask the run to end, a
// second one ends the host; the terminal is restored on every way out. Waiting is a poll on the
// input and on a pipe that the signal handlers write to, so a waiting plug-in takes no processor
// time and answers a key at once. SIGWINCH (the terminal resized) makes the caller's screen
// unknown to the line output, which then draws it whole.
#pragma once

#include <cstdint>

#include "pexhost/session/remote_line.h"
#include "pexhost/session/session.h"
#include "pexhost/terminal/keys.h"

namespace session {

class ConsoleBackend : public Backend {
public:
    ConsoleBackend(int in_fd, int out_fd, bool remote);
    ~ConsoleBackend() override;
    ConsoleBackend(const ConsoleBackend &) = delete;
    ConsoleBackend &operator=(const ConsoleBackend &) = delete;

    // Raw mode (when the input is a terminal) and the signal handlers.
    void Start();
    // Restores the terminal and the signal handlers.
    void Stop();

    void Write(Session &session, std::string_view bytes) override;
    void TakeInput(Session &session) override;
    void Wait(Session &session, int64_t ms) override;
    void Pause(Session &session, int64_t ms) override;
    int64_t Milliseconds() const override;
    int64_t CoarseMilliseconds() const override;
    int64_t Seconds() const override;
    bool HasLine() const override { return remote_; }
    int RunOnLine(Session &session, const LineProgram &program) override;

private:
    bool ReadArrived(Session &session);
    bool FlushIfQuiet(Session &session);
    int64_t QuietDeadline() const;
    void Feed(Session &session, const char *bytes, size_t length);
    void Gone(Session &session);
    bool SignalArrived(Session &session);

    int in_fd_;
    int out_fd_;
    bool remote_;
    bool input_closed_ = false;
    bool output_broken_ = false;
    bool started_ = false;
    int64_t start_ms_;
    int64_t last_byte_ms_ = 0;
    terminal::KeyDecoder decoder_;  // the local keyboard
    RemoteLine line_;               // the remote caller's line
};

}  // namespace session
