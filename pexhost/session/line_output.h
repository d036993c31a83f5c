// line_output.h - the way from a session's Send to its backend's Write: buffering, the screen
// model of a remote caller's terminal, pacing.
//
// Every byte the host sends to the caller passes here, whatever the backend (console, headless,
// a network connection), before the backend's Write; a backend's own coding of the line (telnet
// IAC doubling, say) stays in its Write. The mode:
//   Direct    each Send is written at once (a session nothing has set up: in-process runs);
//   Buffered  what is sent is collected and written at a flush, in one Write;
//   Changes   what is sent is fed to a screen model of the caller's terminal (screen_model.h,
//             CP437 as UTF-8), and a flush writes only what the caller's screen lacks of the
//             model (terminal/redraw.h), in the caller's charset. A screen drawn, cleared and
//             drawn again between two flushes costs its final difference. Where the host cannot
//             know what the caller's screen shows (a resize, the line handed to another program
//             such as a file transfer, the start of the call) the next flush clears the caller's
//             screen and draws the model whole; a text screen that scrolls is sent as the cells
//             it changed, so the caller's screen never depends on how his terminal scrolls.
//             Sequences that only the model takes (modes, answers, titles) never reach the caller.
// A flush comes when the plug-in or the host waits (a wait with no key already queued), at a
// poll for a key when nothing was sent since the poll before (the plug-in is idle polling), at a
// send or any service call once the oldest unsent output is kFlushIntervalMs old (so progress
// and screens that build up slowly between message reads show), when kMostBuffered bytes wait,
// and when asked (Flush: before the line is handed over, at the end of a run, before a headless
// snap). A plug-in computing without calling the host shows what it drew when it calls next.
//
// Pacing: with a line speed, what is written goes out at that many bits a second (ten bits a
// byte, as a modem's 8N1), in pieces of about 10 ms; the backend's Pause lets the time pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pexhost/session/screen_model.h"
#include "pexhost/terminal/redraw.h"

namespace session {

struct Session;

inline constexpr int64_t kFlushIntervalMs = 50;
inline constexpr size_t kMostBuffered = 64 * 1024;

enum class LineMode : uint8_t { Direct, Buffered, Changes };

struct LineSettings {
    LineMode mode = LineMode::Direct;
    int64_t bits_per_second = 0;  // 0: not paced
};

class LineOutput {
public:
    // Before anything is sent.
    void Configure(const LineSettings &settings);
    const LineSettings &settings() const { return settings_; }

    void Send(Session &session, std::string_view bytes);
    // Writes what waits now.
    void Flush(Session &session);
    // A flush point: the plug-in polls for a key.
    void BeforePoll(Session &session);
    // A flush point: the plug-in or the host is about to wait.
    void BeforeWait(Session &session);
    // A flush point: the plug-in calls a service (what waits longer than the interval goes).
    void Tick(Session &session);
    // The caller's screen may show anything: the next flush draws the model whole.
    void ScreenUnknown();

private:
    bool Pending() const { return pending_ || !buffer_.empty(); }
    void Deliver(Session &session, std::string_view bytes);

    LineSettings settings_;
    std::string buffer_;                  // Buffered: what waits; Changes: the bytes to send
    std::unique_ptr<ScreenModel> model_;  // Changes: the caller's terminal as the host drew it
    std::unique_ptr<terminal::Shown> shown_;  // Changes: what the caller's terminal shows
    std::unique_ptr<terminal::Screen> target_;
    bool pending_ = false;          // Changes: the model took bytes since the last flush
    int64_t oldest_ms_ = 0;         // when the oldest unsent output was sent
    bool sent_since_poll_ = false;  // output came since the last poll
    int64_t line_free_us_ = 0;      // paced: when the line has carried everything written
};

}  // namespace session
