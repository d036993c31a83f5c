// row_text.h - texts that keep to their row, for the texts a plug-in prints from the system's
// files: whatever would pass column 80 is cut, so that nothing wraps onto the next row or, on
// row 24, scrolls the whole screen.
#pragma once

#include <cstddef>

// The last row: a line end there scrolls the screen.
inline constexpr int kLastRow = 24;

// Where the next character of a row goes (columns from 1).
struct RowText {
    int column;
};

// Goes to column, row.
RowText StartRow(int column, int row);
// Prints the first `length` bytes of text, or what of them fits before column 81.
void PrintCut(RowText &at, const char *text, size_t length);
// The same, up to the text's terminator.
void PrintCut(RowText &at, const char *text);
