// line_output.h - the way from a session's Send to its backend's Write: buffering, the screen
// model of a remote caller's terminal, pacing.
//
// Every byte the host sends to the caller passes here, whatever the backend (console, headless,
// a network connection), before the backend's Write; a backend's own coding of the line (telnet
// IAC doubling, say) stays in its Write. The mode:
//   Direct    each Send is written at once (the local console; a session nothing has set up);
//   Buffered  what is sent is collected and written at a flush, in one Write;
//   Changes   what is sent is fed to a screen model of the caller's terminal (screen_model.h,
//             CP437 as UTF-8), and a flush writes only what the caller's screen lacks of the
//             model (terminal/redraw.h), in the caller's charset, in one Write. A screen drawn,
//             cleared and drawn again between two flushes costs its final difference. Where the
//             host cannot know what the caller's screen shows (the start of the call, a resize,
//             the line handed to another program such as a file transfer) the next flush, at
//             the next send or service call, clears the caller's screen and draws the model
//             whole; a text screen that scrolls is sent
//             as the cells it changed, so the caller's screen never depends on how his terminal
//             scrolls. What only the model takes (modes, answers, titles) never reaches him.
// A flush comes when the plug-in or the host waits (unless a key is already queued: the screen
// will change again), at a poll for a key when nothing was sent since the poll before (the
// plug-in is polling idle), at a send or any service call once the oldest unsent output is
// kFlushIntervalMs old (so progress and screens that build up slowly between message reads
// show), when kMostBuffered bytes wait, and when asked (Flush: before the line is handed over,
// at the end of a call, before a headless snap). A plug-in still busy kBusyMs after the line's
// last flush (a search, a scan of a large area) is not kept waiting for the interval: what it
// drew goes at its next send or service call once that output is kBusyMs old, and from then
// on at most every kFlushIntervalMs; a screen drawn in less time than that still goes as one
// difference. Such a flush of a busy plug-in shows its progress, not every screen it passes
// through: in Changes mode it paints the rows that bring about kProgressBytes (a row or two,
// the screen's top first; the rest waits for the next flush), and the screen it ends on goes
// whole at its next wait. A scan that fills the screen with marks then costs a row or two a
// flush, even where each mark is three bytes of UTF-8. A plug-in computing without calling the
// host shows what it drew when it calls next. These times are read from the backend's coarse
// clock (the kernel's tick): every service call asks, and a finer clock would cost a search
// through a large area a tenth of its time.
//
// Pacing: with a line speed, what is written goes onto the line, which carries it at that many
// bits a second (ten a byte, as a modem's 8N1) in pieces of kPieceMs, whenever the host gets
// control (a service call, a poll, a wait, which ends early for the next piece). The plug-in
// goes on meanwhile; in Changes mode the next difference is made only once the line has carried
// the last, and at most kChunkMs of line time at once, so a caller on a slow line who has typed
// on gets the screen his keys lead to and not the ones on the way. A flush waits for the line
// to carry everything (the line's time passes in the backend's Pause).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "pexhost/session/screen_model.h"
#include "pexhost/terminal/redraw.h"

namespace session {

struct Session;

inline constexpr int64_t kFlushIntervalMs = 50;
inline constexpr int64_t kBusyMs = 5;
inline constexpr size_t kProgressBytes = 128;
inline constexpr size_t kMostBuffered = 64 * 1024;
inline constexpr int64_t kPieceMs = 10;
inline constexpr int64_t kChunkMs = 250;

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
    // Everything held back goes out, and the line carries it, now.
    void Flush(Session &session);
    // Flush points: the plug-in polls for a key; the plug-in or the host is about to wait, or
    // waits on; a service is called.
    void BeforePoll(Session &session);
    void BeforeWait(Session &session);
    void Tick(Session &session);
    // How long of a wait of `ms` may pass before the paced line wants the host again.
    int64_t WaitLimit(Session &session, int64_t ms) const;
    // The caller's screen may show anything: the next flush draws the model whole.
    void ScreenUnknown();
    // Every byte given to the backend is also appended to `file` (null: not recorded).
    void RecordTo(std::FILE *file) { record_ = file; }

private:
    bool Pending() const { return pending_ || !buffer_.empty(); }
    bool Paced() const { return settings_.bits_per_second > 0; }
    bool Old(Session &session) const;
    bool Due(Session &session) const;
    // Whole: everything the caller lacks; Progress: a busy plug-in's screen as far as
    // kProgressBytes paint (its top rows first).
    enum class Extent : uint8_t { Whole, Progress };
    void Offer(Session &session, Extent extent = Extent::Whole);
    // Changes: what was sent goes to the model.
    void FeedModel();
    void Deliver(Session &session, std::string_view bytes);
    void Pump(Session &session);
    void Drain(Session &session);
    void WriteNow(Session &session, std::string_view bytes);

    LineSettings settings_;
    std::string buffer_;                  // Buffered: what waits for a flush
    std::unique_ptr<ScreenModel> model_;  // Changes: the caller's terminal as the host drew it
    // Changes: sent, not fed to the model yet (UTF-8): many small sends (a spinner's turns, one
    // byte a call) go to the model in one feed.
    std::string unfed_;
    std::unique_ptr<terminal::Shown> shown_;  // Changes: what the caller's terminal shows
    std::unique_ptr<terminal::Screen> target_;
    bool pending_ = false;          // Changes: the model holds what the caller has not got
    int64_t oldest_ms_ = 0;         // when the oldest output not yet flushed was sent
    int64_t flushed_ms_ = INT64_MIN / 2;  // when output last went to the line
    bool sent_since_poll_ = false;  // output came since the last poll
    std::string line_;              // paced: written, not yet carried by the line
    size_t line_at_ = 0;            // how much of line_ was carried
    int64_t due_us_ = 0;            // paced: when the line takes its next piece
    std::FILE *record_ = nullptr;
};

}  // namespace session
