// redraw.cpp - the difference between two screens as the fewest drawing bytes (redraw.h).
//
// Rows are painted one after the other, left to right. Each row is painted twice on scratch
// copies, once cell by cell and once ending in an erase to end of line, and the shorter is
// kept; the whole screen is painted once more from a cleared screen when that may be shorter.
#include "pexhost/terminal/redraw.h"

#include <algorithm>

#include "pexhost/codepage/cp437.h"
#include "pexhost/terminal/attribute.h"

namespace terminal {
namespace {

constexpr int kIntensity = 0x08;
constexpr int kBlink = 0x80;
constexpr int kForeground = 0x07 | kDefaultForeground;
constexpr int kBackground = 0x70 | kDefaultBackground;
constexpr const char *kClearScreen = "\x1b[0m\x1b[2J";

using Row = std::array<Cell, kScreenColumns>;

const std::string &Shorter(const std::string &a, const std::string &b) {
    return b.size() < a.size() ? b : a;
}

// ESC [ n final, the count left out when it is 1.
std::string Csi(int count, char final) {
    std::string sequence = "\x1b[";
    if (count != 1) sequence += std::to_string(count);
    sequence += final;
    return sequence;
}

// The absolute move, row and column from 0.
std::string Cup(int row, int column) {
    std::string sequence = "\x1b[";
    if (row > 0 || column > 0) sequence += std::to_string(row + 1);
    if (column > 0) sequence += ";" + std::to_string(column + 1);
    return sequence + "H";
}

std::string Horizontal(int from, int to) {
    if (to >= from) return to == from ? "" : Csi(to - from, 'C');
    std::string best = Csi(from - to, 'D');
    if (from - to < static_cast<int>(best.size())) best = std::string(from - to, '\b');
    return Shorter(best, "\r" + Horizontal(0, to));
}

// The shortest move from a known cursor, or the absolute one.
std::string Move(bool known, int from_row, int from_column, int row, int column) {
    std::string best = Cup(row, column);
    if (!known) return best;
    if (row == from_row) return Shorter(best, Horizontal(from_column, column));
    if (row > from_row) {
        std::string lines;
        for (int i = from_row; i < row; ++i) lines += "\r\n";
        best = Shorter(best, lines + Horizontal(0, column));
        return Shorter(best, Csi(row - from_row, 'B') + Horizontal(from_column, column));
    }
    return Shorter(best, Csi(from_row - row, 'A') + Horizontal(from_column, column));
}

// The SGR that sets a look whatever the pen was.
std::string FullSgr(int look) {
    std::string sgr = "\x1b[0";
    if ((look & kIntensity) != 0) sgr += ";1";
    if ((look & kBlink) != 0) sgr += ";5";
    if ((look & kDefaultForeground) == 0) sgr += ";3" + std::to_string(PcToAnsiColor(look & 7));
    if ((look & kDefaultBackground) == 0) {
        sgr += ";4" + std::to_string(PcToAnsiColor((look >> 4) & 7));
    }
    return sgr + "m";
}

// The shortest SGR from the pen to a look. Only what every ANSI terminal knows is used: a
// change that turns intensity or blink off, or goes back to a default colour, starts from 0.
std::string Sgr(int pen, int look) {
    if (pen == look) return "";
    const std::string full = FullSgr(look);
    if (pen == kUnknownPen) return full;
    const bool turns_off = ((pen & ~look) & (kIntensity | kBlink)) != 0;
    const bool to_default = ((look & ~pen) & (kDefaultForeground | kDefaultBackground)) != 0;
    if (turns_off || to_default) return full;
    std::string parameters;
    auto add = [&](const std::string &parameter) {
        parameters += (parameters.empty() ? "" : ";") + parameter;
    };
    if (((look & ~pen) & kIntensity) != 0) add("1");
    if (((look & ~pen) & kBlink) != 0) add("5");
    if ((look & kForeground) != (pen & kForeground)) {
        add("3" + std::to_string(PcToAnsiColor(look & 7)));
    }
    if ((look & kBackground) != (pen & kBackground)) {
        add("4" + std::to_string(PcToAnsiColor((look >> 4) & 7)));
    }
    return Shorter(full, "\x1b[" + parameters + "m");
}

// A cell's character in the caller's charset; '?' for one that charset cannot show.
void AppendCharacter(char32_t ch, bool cp437, std::string &out) {
    if (cp437) {
        const int byte = codepage::UnicodeToCp437(ch);
        out += byte < 0x20 ? '?' : static_cast<char>(byte);
    } else if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
        out += '?';
    } else {
        codepage::AppendUtf8(ch, out);
    }
}

// One row painted on a scratch copy of what the terminal shows of it, the pen and the cursor.
struct RowPaint {
    Row cells;
    int row = 0;
    int pen = kUnknownPen;
    bool cursor_known = false;
    int cursor_row = 0;
    int cursor_column = 0;
    bool cp437 = false;
    std::string out;

    void Put(int column, const Cell &cell) {
        out += Sgr(pen, cell.look);
        pen = cell.look;
        AppendCharacter(cell.ch, cp437, out);
        cells[static_cast<size_t>(column)] = cell;
        cursor_row = row;
        cursor_column = column + 1;
        // Terminals differ at the end of a row: some wait for the next character, some wrap.
        cursor_known = column + 1 < kScreenColumns;
    }

    // The unchanged cells from the cursor up to `column` written again as they stand; empty
    // when that takes `limit` bytes or more.
    std::string Rewrite(int column, size_t limit, int *pen_after) const {
        std::string bytes;
        int look = pen;
        for (int c = cursor_column; c < column; ++c) {
            const Cell &cell = cells[static_cast<size_t>(c)];
            bytes += Sgr(look, cell.look);
            look = cell.look;
            AppendCharacter(cell.ch, cp437, bytes);
            if (bytes.size() >= limit) return "";
        }
        *pen_after = look;
        return bytes;
    }

    // To `column` of this row, by a move or, when the cursor is left of it on this row and that
    // is shorter, by writing the unchanged cells on the way again.
    void GoTo(int column) {
        const bool same_row = cursor_known && cursor_row == row;
        if (same_row && cursor_column == column) return;
        const std::string move = Move(cursor_known, cursor_row, cursor_column, row, column);
        if (same_row && cursor_column < column) {
            int pen_after = pen;
            const std::string again = Rewrite(column, move.size(), &pen_after);
            if (!again.empty()) {
                out += again;
                pen = pen_after;
                cursor_column = column;
                return;
            }
        }
        out += move;
        cursor_known = true;
        cursor_row = row;
        cursor_column = column;
    }

    void EraseFrom(int column, int look) {
        GoTo(column);
        out += Sgr(pen, look);
        pen = look;
        out += "\x1b[K";
        for (int c = column; c < kScreenColumns; ++c) {
            cells[static_cast<size_t>(c)] = {U' ', static_cast<uint16_t>(look)};
        }
    }

    // Every changed cell left of `erase_from`, then the erase from there (none at 80).
    void Paint(const Cell *target, int erase_from) {
        for (int c = 0; c < erase_from; ++c) {
            if (cells[static_cast<size_t>(c)] == target[c]) continue;
            GoTo(c);
            Put(c, target[c]);
        }
        if (erase_from < kScreenColumns) EraseFrom(erase_from, target[erase_from].look);
    }
};

// Where an erase to end of line could start: the first changed cell of the blanks of one look
// that end the target row; 80 when the row does not end so or those blanks are right already.
int EraseStart(const Row &shown, const Cell *target) {
    const Cell &last = target[kScreenColumns - 1];
    if (last.ch != U' ') return kScreenColumns;
    int start = kScreenColumns - 1;
    while (start > 0 && target[start - 1] == last) --start;
    while (start < kScreenColumns && shown[static_cast<size_t>(start)] == target[start]) ++start;
    return start;
}

// Paints every changed row and the cursor into `shown`; the bytes go to `out`.
void PaintScreen(Shown &shown, const Screen &target, bool cp437, std::string &out) {
    RowPaint paint;
    paint.pen = shown.pen;
    paint.cursor_known = shown.cursor_known;
    paint.cursor_row = shown.screen.cursor_row;
    paint.cursor_column = shown.screen.cursor_column;
    paint.cp437 = cp437;
    for (int row = 0; row < kScreenRows; ++row) {
        const Cell *wanted = &target.At(row, 0);
        Cell *cells = &shown.screen.At(row, 0);
        if (std::equal(cells, cells + kScreenColumns, wanted)) continue;
        paint.row = row;
        std::copy(cells, cells + kScreenColumns, paint.cells.begin());
        paint.out.clear();
        RowPaint erasing = paint;
        paint.Paint(wanted, kScreenColumns);
        const int erase_from = EraseStart(erasing.cells, wanted);
        if (erase_from < kScreenColumns) {
            erasing.Paint(wanted, erase_from);
            if (erasing.out.size() < paint.out.size()) paint = std::move(erasing);
        }
        out += paint.out;
        std::copy(paint.cells.begin(), paint.cells.end(), cells);
    }
    paint.row = target.cursor_row;
    const Cell *cursor_row = &shown.screen.At(target.cursor_row, 0);
    std::copy(cursor_row, cursor_row + kScreenColumns, paint.cells.begin());
    paint.out.clear();
    paint.GoTo(target.cursor_column);
    out += paint.out;
    shown.pen = paint.pen;
    shown.cursor_known = true;
    shown.screen.cursor_row = target.cursor_row;
    shown.screen.cursor_column = target.cursor_column;
    shown.known = true;
}

}  // namespace

void Redraw(Shown &shown, const Screen &target, bool cp437, std::string &out) {
    const bool cursor_right = shown.cursor_known && shown.screen.cursor_row == target.cursor_row &&
                              shown.screen.cursor_column == target.cursor_column;
    if (shown.known && cursor_right && shown.screen.cells == target.cells) return;

    std::string changes;
    Shown changed = shown;
    if (shown.known) {
        PaintScreen(changed, target, cp437, changes);
        // A cleared screen costs at least its clear and a byte for every cell not blank.
        size_t least = std::char_traits<char>::length(kClearScreen);
        for (const Cell &cell : target.cells) least += cell == Cell{} ? 0 : 1;
        if (changes.size() <= least) {
            out += changes;
            shown = std::move(changed);
            return;
        }
    }
    Shown cleared;
    cleared.known = true;
    cleared.pen = kPlainLook;
    std::string repaint = kClearScreen;
    PaintScreen(cleared, target, cp437, repaint);
    if (shown.known && changes.size() <= repaint.size()) {
        out += changes;
        shown = std::move(changed);
    } else {
        out += repaint;
        shown = std::move(cleared);
    }
}

}  // namespace terminal
