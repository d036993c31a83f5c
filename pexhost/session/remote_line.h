// remote_line.h - a remote caller's line as keys: what any backend (the standard input of
// `--remote`, a headless key script, a network connection) feeds with the bytes it reads.
//
// The bytes are cut into whole keys by the key decoder (terminal/keys.h), which keeps its state
// between reads: a sequence split over several reads is one key, a lone ESC is the Esc key once
// the line has been quiet for kRemoteEscapeQuietMs, and ESC with a letter is Esc and then the
// letter (keys typed ahead arrive as typed; a remote caller has no Alt keys). Text is UTF-8
// unless the caller's terminal speaks CP437 (the session's output setting), and becomes CP437.
// Each key is queued on the session as the bytes a plug-in reads (HostPollKey the first,
// HostReadRemoteByte the rest), and as its PC key code for the host's own screens:
//   a character     its CP437 byte (Backspace 0x08; Enter 0x0D)
//   0x7F            Backspace (0x08), or Del (0x7F) on a line whose terminal sends it for
//                   Delete (the session's delete_7f: BBS terminals in CP437 mode)
//   Up Down Right Left    ESC [ A, ESC [ B, ESC [ C, ESC [ D (also from ESC O A ...)
//   Del (ESC [ 3 ~) 0x7F      Ins (ESC [ 2 ~) 0x16      keypad Enter (ESC O M) 0x0D
// Other keys (Home, End, PgUp, PgDn, function keys) have no code in the plug-ins: they reach
// only the host's screens, and the plug-ins' polls pass over them, as over the same keys of the
// local keyboard. CR and LF arriving together (within kRemoteEscapeQuietMs) are one Enter, as
// CR NUL is: a terminal that sends CR LF for Enter must not give the plug-ins a second key.
//
// Flood: the line may bring kFloodBurstBytes at once and kFloodBytesPerSecond after that; a
// caller who sends more ends the call (reason "flood"). Together with the bounded queue (a
// backend reads no more than InputRoom bytes) this keeps what a caller can make the host hold
// and do small.
#pragma once

#include <cstdint>
#include <string_view>

#include "pexhost/session/session.h"
#include "pexhost/terminal/keys.h"

namespace session {

inline constexpr int64_t kRemoteEscapeQuietMs = 100;
inline constexpr int64_t kFloodBurstBytes = 64 * 1024;
inline constexpr int64_t kFloodBytesPerSecond = 1024;

class RemoteLine {
public:
    // Bytes read from the line at `now_ms`: their whole keys go to the session's queue. A flood
    // asks the run to end.
    void Feed(Session &session, std::string_view bytes, int64_t now_ms);
    // The same for bytes the line's door has charged already (it counts every byte it reads).
    void FeedCharged(Session &session, std::string_view bytes, int64_t now_ms);
    // Bytes the line brought at `now_ms` that are no keys (a line protocol's own), counted
    // against the flood allowance like keys; false (and the run asked to end) on a flood.
    bool Charge(Session &session, size_t bytes, int64_t now_ms);
    // When the line has been quiet long enough, a lone Esc waiting for more is the Esc key, and
    // a cut-off sequence is dropped; true when a key was queued.
    bool FlushIfQuiet(Session &session, int64_t now_ms);
    // The key a remote key script names is complete: settle what waits at once.
    void Flush(Session &session);
    // When FlushIfQuiet is next due; -1 when nothing waits.
    int64_t QuietDeadline() const;

private:
    void Queue(Session &session, const std::vector<int> &keys, int64_t now_ms);

    terminal::KeyDecoder decoder_{.utf8 = true, .alt_keys = false};
    int64_t last_byte_ms_ = 0;
    int64_t cr_ms_ = -1;  // when the last key fed was a CR; -1: it was not
    // What the line may still bring now, in thousandths of a byte (topped up every millisecond
    // by kFloodBytesPerSecond thousandths).
    int64_t allowance_ = kFloodBurstBytes * 1000;
    int64_t allowance_ms_ = 0;  // when the allowance was last topped up
};

}  // namespace session
