// output.h - what the host sends to a caller's terminal for each terminal service.
//
// Pure: every function appends bytes to `out` and touches no file descriptor, so the console,
// the remote line and the headless screen model share it. OutputState follows the byte stream:
// the attribute the terminal shows (so HostSetColor sends nothing when it would change nothing,
// and a full SGR after one it could not follow) and where an escape sequence is half sent (a
// plug-in may send one byte at a time through HostPutChar).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pexhost/terminal/attribute.h"

namespace terminal {

struct OutputState {
    bool cp437 = false;                  // the terminal speaks CP437: high bytes pass as they are
    int attribute = kUnknownAttribute;   // what the terminal shows now
    int color_bytes[3] = {14, 11, 15};   // attributes that the bytes 3, 6 and 7 stand for

    enum class Escape : uint8_t { None, Escape, Csi } escape = Escape::None;
    std::string csi;                     // parameter and intermediate bytes of the open CSI
};

// One byte of CP437 text or of an escape sequence, as HostPutChar sends it.
void PutByte(OutputState &state, uint8_t byte, std::string &out);

// Formatted text as HostPrintf sends it: a line feed becomes CR LF and the bytes 3, 6 and 7
// become the attributes of the system's colour bytes.
void PrintText(OutputState &state, std::string_view text, std::string &out);

// A text screen's lines: line feeds become CR LF, every other byte passes as with PutByte.
void ScreenText(OutputState &state, std::string_view text, std::string &out);

// The widest line of the host's own texts: one column short of the 80 of the screen, so that no
// text leaves the cursor past the last column, where terminals wrap each their own way.
inline constexpr size_t kTextWidth = 79;

// Plain text (no escape sequences) with every line longer than `width` broken at its blanks,
// so that words stay whole on the caller's screen; a word longer than a line is broken where
// the line is full. The blanks at a break go; line feeds and shorter lines stay as they are.
std::string WrapWords(std::string_view text, size_t width = kTextWidth);

void SetColor(OutputState &state, int attribute, std::string &out);
void GotoXY(OutputState &state, int column, int row, std::string &out);
void ClearEol(OutputState &state, std::string &out);

}  // namespace terminal
