// screen_model.cpp - drawing an ANSI text screen into a grid (see screen_model.h).
#include "screen_model.h"

#include <cstdlib>

namespace demo {
namespace {

// ANSI colour number -> PC colour number.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Splits at each semicolon, and atoi turns an empty piece into 0, so "1;;44" gives 1, 0, 44. An
// empty text still runs the loop once and gives a single 0; the result is therefore never empty,
// and Csi may read p[0] unchecked.
std::vector<int> Parameters(const std::string &text) {
    std::vector<int> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(std::atoi(text.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return out;
}

// The attribute keeps the PC layout: bits 0 to 2 foreground, bit 3 bright, bits 4 to 6 background,
// bit 7 blink. Parameters build on each other from left to right: "0;1;33;44" goes 7, 15, 14, 30.
void Sgr(ScreenModel &s, const std::vector<int> &params) {
    for (int p : params) {
        if (p == 0) s.attribute = 7;
        else if (p == 1) s.attribute |= 8;
        else if (p == 5) s.attribute |= 128;
        else if (p >= 30 && p <= 37) s.attribute = (s.attribute & ~7) | kPcColour[p - 30];
        else if (p >= 40 && p <= 47) s.attribute = (s.attribute & ~0x70) | (kPcColour[p - 40] << 4);
        else s.faults.push_back("SGR parameter " + std::to_string(p));
    }
}

void Csi(ScreenModel &s, const std::string &text, char final) {
    const std::vector<int> p = Parameters(text);
    switch (final) {
    case 'm':
        Sgr(s, p);
        break;
    case 'H':
    case 'f': {
        // A missing or zero coordinate means 1, so a bare "H" goes to the top left corner.
        const int row = p.size() > 0 && p[0] > 0 ? p[0] : 1;
        const int column = p.size() > 1 && p[1] > 0 ? p[1] : 1;
        if (row > kRows || column > kColumns) s.faults.push_back("cursor outside the screen");
        s.row = row - 1;
        s.column = column - 1;
        break;
    }
    case 'J':
        if (p[0] != 2) s.faults.push_back("erase other than the whole screen");
        // The blanks take the current attribute, so a background set before the clear fills the
        // whole screen.
        for (auto &line : s.cells) line.fill(Cell{' ', static_cast<uint8_t>(s.attribute)});
        s.row = s.column = 0;
        s.cleared = true;
        break;
    case 'K':
        for (int c = s.column; c < kColumns; ++c)
            s.cells[s.row][c] = Cell{' ', static_cast<uint8_t>(s.attribute)};
        break;
    default:
        s.faults.push_back(std::string("escape sequence ending in '") + final + "'");
    }
}

void Put(ScreenModel &s, uint8_t byte) {
    if (!s.cleared) s.faults.push_back("text before the screen is cleared");
    if (s.row >= kRows || s.column >= kColumns) {
        s.faults.push_back("text outside the screen");
        return;
    }
    // The byte is still stored, but the cursor stays in column 80: a further byte overwrites it
    // and adds another fault.
    if (s.column == kColumns - 1) s.faults.push_back("text in column 80 of row " + std::to_string(s.row + 1));
    s.cells[s.row][s.column] = Cell{byte, static_cast<uint8_t>(s.attribute)};
    if (s.column < kColumns - 1) ++s.column;
}

}  // namespace

ScreenModel DrawScreen(const std::string &bytes) {
    ScreenModel s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        // Reset for each byte or sequence, so the flag survives only when 0x01 comes last.
        s.ends_with_wait_mark = false;
        if (b == 27) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                s.faults.push_back("escape without '['");
                continue;
            }
            // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7E ends the
            // sequence. In ESC [ 1 ; 5 H from i = 0, j stops at 5 and Csi gets "1;5" and 'H'.
            size_t j = i + 2;
            while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
            if (j >= bytes.size()) {
                s.faults.push_back("unfinished escape sequence");
                break;
            }
            Csi(s, bytes.substr(i + 2, j - i - 2), bytes[j]);
            i = j;
        } else if (b == '\r') {
            s.column = 0;
        } else if (b == '\n') {
            // The column stays as it is; only CR returns to the left edge.
            if (s.row == kRows - 1) s.faults.push_back("line feed on row 24 scrolls the screen");
            else ++s.row;
        } else if (b == 0x01) {
            s.ends_with_wait_mark = true;
        } else if (b < 32 || b == 127) {
            s.faults.push_back("control byte " + std::to_string(b));
        } else {
            Put(s, b);
        }
    }
    return s;
}

std::string CellText(const ScreenModel &screen, int column, int row, int length) {
    std::string out;
    // Stops at column 80, so length 5 from column 79 gives two characters. The row is not checked
    // and must be 1 to 24.
    for (int c = column - 1; c < column - 1 + length && c < kColumns; ++c)
        out += static_cast<char>(screen.cells[row - 1][c].ch);
    return out;
}

}  // namespace demo
