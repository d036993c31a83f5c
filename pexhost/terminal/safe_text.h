// safe_text.h - what of a message's text and header may reach a caller's terminal.
//
// Message texts and header fields come from other systems and other callers (tossed echomail,
// posts, drafts). What they hold reaches the caller's terminal through the plug-ins, so the host
// lets only what draws pass:
//   kept     CP437 characters (0x20..0xFF; 0x80..0x9F are letters in CP437, not controls),
//            tab, backspace, CR and LF; the CSI sequences SGR (ESC [ digits ; : m), cursor
//            forward and back (ESC [ n C, ESC [ n D) and erase in line (ESC [ n K), which
//            colour and move within the row and never leave it;
//   dropped  every other control byte (ENQ, BEL, SO, SI, VT, FF, CAN, ...); every other
//            escape sequence whole: other CSI sequences (device status and attribute requests,
//            window operations, screen clears, scroll regions, modes, moves to other rows),
//            those with private markers or intermediates, and those longer than
//            kLongestSafeCsi bytes or with more than kMostSafeParameters parameters; OSC, DCS,
//            SOS, PM and APC strings with their content, up to their terminator (BEL or
//            ESC \) or the end of the line; two-byte and charset escapes (ESC c, ESC 7, ESC =,
//            ESC ( 0, ESC # 8, ...).
// C1 controls as characters (U+0080..U+009F) never reach CP437 text: the charset conversion of
// a message has no CP437 byte for them.
// SafeText is pure: bytes in, bytes out. SafeTextStream is the same filter over a text that
// comes in pieces (a line too long for one piece): a sequence or string a piece ends in goes on
// in the next one, so the pieces come out exactly as the whole text would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

inline constexpr size_t kLongestSafeCsi = 64;
inline constexpr size_t kMostSafeParameters = 16;

// A message text (one line or several, CP437) with only what draws.
std::string SafeText(std::string_view cp437);

// The filter of SafeText fed piece by piece; EndText() where the text ends (a line handed on in
// pieces ends with its last one) drops a sequence left unfinished, as the end of a text does.
//
//   terminal::SafeTextStream safe;
//   std::string out = safe.Feed(first);
//   out += safe.Feed(second);  // out == SafeText(first + second)
//   safe.EndText();
class SafeTextStream {
public:
    // What of `piece` draws, given what came before it since the last EndText().
    std::string Feed(std::string_view piece);
    void EndText();

private:
    enum class State { Text, Escape, EscapeIntermediate, Csi, String, StringEscape };
    bool Take(uint8_t byte, std::string *out);

    State state_ = State::Text;
    std::string parameters_;  // of the CSI being read; at most kLongestSafeCsi + 1 bytes kept
};

// A header field (sender, addressee, subject) is one line shown in lists and headers: every
// control byte (below 0x20, and 0x7F) becomes a blank, so the field keeps its width.
std::string SafeHeader(std::string_view cp437);

}  // namespace terminal
