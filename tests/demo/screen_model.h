// screen_model.h - what an ANSI text screen draws on an 80 x 24 terminal, as a grid of CP437
// characters with their PC attributes, and everything in it that a careful screen avoids.
//
// Knows what the demo's screens use: SGR (0 reset to attribute 7, 1 bright, 5 blink, 30-37
// foreground, 40-47 background), cursor position (H, f), erase screen (2J, which also homes the
// cursor, as the DOS ANSI driver did) and erase to the end of the line (K, in the current
// attribute); CR and LF; the byte 0x01, the "wait for Enter" mark of a text screen. Anything
// else is a fault, and so is a character written into column 80 (some terminals wrap there, and
// on row 24 scroll), a line feed on row 24 (the screen scrolls) or text before the first clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 24;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attribute = 7;
};

struct ScreenModel {
    std::array<std::array<Cell, kColumns>, kRows> cells{};
    int column = 0, row = 0; // 0-based
    int attribute = 7;
    bool cleared = false;           // ESC [ 2 J seen
    bool ends_with_wait_mark = false; // the last byte is 0x01
    std::vector<std::string> faults;
};

ScreenModel DrawScreen(const std::string &bytes);

// The text of a row, columns first to first + length - 1 (1-based), as CP437 bytes.
std::string CellText(const ScreenModel &screen, int column, int row, int length);

}  // namespace demo
