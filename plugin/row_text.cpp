// row_text.cpp - texts cut at column 80 (see row_text.h).
#include "plugin/row_text.h"

#include <cstring>

#include "plugin/host.h"

namespace {

// Prints pieces of text along one row, with RowText carrying the next free column between calls.
constexpr int kLastColumn = 80;

}  // namespace

RowText StartRow(int column, int row) {
    HostGotoXY(column, row);
    return RowText{column};
}

void PrintCut(RowText &at, const char *text, size_t length) {
    // At column 78 the room is 3: five characters print as three, and column 81 leaves none.
    const int room = kLastColumn + 1 - at.column;
    if (room <= 0 || length == 0) return;
    const int shown = length < static_cast<size_t>(room) ? static_cast<int>(length) : room;
    HostPrintf("%.*s", shown, text);
    at.column += shown;
}

void PrintCut(RowText &at, const char *text) { PrintCut(at, text, std::strlen(text)); }
