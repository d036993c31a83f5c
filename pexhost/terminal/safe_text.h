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
// No sequence reaches past the end of its line, so a text filtered line by line gives the same
// bytes as the whole text filtered at once.
// C1 controls as characters (U+0080..U+009F) never reach CP437 text: the charset conversion of
// a message has no CP437 byte for them.
// SafeText is pure: bytes in, bytes out. SafeTextStream is the same filter over a text that
// comes in pieces (a line too long for one piece, a text read in bounded pieces): a sequence or
// string a piece ends in goes on in the next one, so the pieces come out exactly as the whole
// text would.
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

// How many bytes from the text's start the filter keeps as they are, one by one: up to the
// first control byte other than tab, backspace, CR and LF (an escape among them).
size_t PassingRun(std::string_view cp437);
// The filter keeps the whole text as it is.
inline bool PassesWhole(std::string_view cp437) { return PassingRun(cp437) == cp437.size(); }

// The filter of SafeText fed piece by piece; EndText() where the text ends (a line handed on in
// pieces ends with its last one) drops a sequence left unfinished, as the end of a text does.
//
//   terminal::SafeTextStream safe;
//   std::string out;
//   safe.Feed(first, &out);
//   safe.Feed(second, &out);  // out == SafeText(first + second)
//   safe.EndText();
class SafeTextStream {
public:
    // Appends to *out what of `piece` draws, given what came before it since the last EndText().
    void Feed(std::string_view piece, std::string *out);
    void EndText() { state_ = State::Text; }
    // No sequence is under way: the next byte counts by itself.
    bool Idle() const { return state_ == State::Text; }

private:
    enum class State : uint8_t { Text, Escape, Intermediates, Csi, String, StringEscape };

    bool TakeInSequence(uint8_t byte, std::string *out);
    void EndCsi(uint8_t final, std::string *out);

    State state_ = State::Text;
    size_t csi_length_ = 0;  // parameter bytes seen; more than kLongestSafeCsi: too long to keep
    char csi_[kLongestSafeCsi] = {};
};

// A header field (sender, addressee, subject) is one line shown in lists and headers: every
// control byte (below 0x20, and 0x7F) becomes a blank, so the field keeps its width.
inline char SafeHeaderByte(char byte) {
    const auto value = static_cast<uint8_t>(byte);
    return value < 0x20 || value == 0x7F ? ' ' : byte;
}
std::string SafeHeader(std::string_view cp437);

}  // namespace terminal
