// redraw.h - the bytes that turn what a caller's terminal shows into another screen.
//
// A Screen is 80 x 24 cells and a cursor; a cell is a character and its look: the PC attribute
// in the low byte, and whether the foreground and the background are the terminal's own default
// colours (as after an SGR 0 that names no colour). Shown is what the host knows of the caller's
// terminal: its cells, the look it writes with (the pen) and the cursor, each possibly unknown.
// Redraw writes the difference to a target screen: for each run of changed cells the cheapest
// cursor move (CUP, CR, CR LF, CUU, CUD, CUF, CUB, BS, or the unchanged cells between two runs
// written again when that is shorter), the shortest SGR from the pen to the cell's look, the
// characters (CP437 bytes or UTF-8), and erase to end of line (EL) where a row ends in blanks
// of one look and that is shorter. A screen the host does not know, or one whose difference
// costs more than a whole screen, is cleared (SGR 0, ED 2) and drawn whole.
//
// What it sends is only these drawing sequences and printable characters: never a sequence that
// makes a terminal answer or change its modes. It never relies on a terminal's wrap at the end
// of a row (terminals differ in it): after a write into the last column the cursor counts as
// unknown and the next move is absolute. Pure: no file descriptor, no clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace terminal {

inline constexpr int kScreenRows = 24;
inline constexpr int kScreenColumns = 80;

inline constexpr uint16_t kDefaultForeground = 0x100;
inline constexpr uint16_t kDefaultBackground = 0x200;
// A cell as a cleared screen holds it: light grey on black in the terminal's own colours.
inline constexpr uint16_t kPlainLook = 0x07 | kDefaultForeground | kDefaultBackground;

struct Cell {
    char32_t ch = U' ';
    uint16_t look = kPlainLook;
    bool operator==(const Cell &) const = default;
};

struct Screen {
    std::array<Cell, kScreenRows * kScreenColumns> cells{};
    int cursor_row = 0;     // 0..23
    int cursor_column = 0;  // 0..79

    Cell &At(int row, int column) { return cells[Index(row, column)]; }
    const Cell &At(int row, int column) const { return cells[Index(row, column)]; }
    static size_t Index(int row, int column) {
        return static_cast<size_t>(row * kScreenColumns + column);
    }
    bool operator==(const Screen &) const = default;
};

inline constexpr int kUnknownPen = -1;

struct Shown {
    Screen screen;              // its cursor counts only while cursor_known
    bool known = false;         // false: the terminal may show anything
    int pen = kUnknownPen;      // the look the terminal writes and erases with
    bool cursor_known = false;
};

// The shortest SGR from the pen (kUnknownPen: not known) to a look; only what every ANSI
// terminal knows: a change that turns intensity or blink off, or goes back to a default colour,
// starts from 0. Empty when the pen is that look.
std::string ShortestSgr(int pen, int look);

// Appends to `out` what makes the terminal show `target` (cells and cursor), CP437 bytes or
// UTF-8, and makes `shown` the target; nothing when the terminal shows it already. With a
// budget, painting stops after the row that brought `out` `budget` bytes or more, and what is
// left waits for the next call (a slow line carries the screen's top first, and the rest is
// weighed again against the screen as it then stands). True when the terminal shows the target.
bool Redraw(Shown &shown, const Screen &target, bool cp437, std::string &out, size_t budget = 0);

}  // namespace terminal
