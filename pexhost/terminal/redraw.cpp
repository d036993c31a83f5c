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

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// ESC [ n final, the count left out when it is 1.
size_t CsiLength(int count) { return count == 1 ? 3 : 3 + static_cast<size_t>(Digits(count)); }

void AppendCsi(int count, char final, std::string &out) {
    out += "\x1b[";
    if (count != 1) out += std::to_string(count);
    out += final;
}

// The absolute move, row and column from 0, as short as it can be written.
size_t CupLength(int row, int column) {
    if (row == 0 && column == 0) return 3;
    if (column == 0) return 3 + static_cast<size_t>(Digits(row + 1));
    return 4 + static_cast<size_t>(Digits(row + 1) + Digits(column + 1));
}

void AppendCup(int row, int column, std::string &out) {
    out += "\x1b[";
    if (row > 0 || column > 0) out += std::to_string(row + 1);
    if (column > 0) {
        out += ';';
        out += std::to_string(column + 1);
    }
    out += 'H';
}

// The ways along a row: forward (CUF), back (CUB), backspaces, or CR and forward.
enum class Across : uint8_t { Stay, Forward, Back, Backspaces, Return };

size_t AcrossLength(int from, int to, Across *way) {
    if (to == from) {
        *way = Across::Stay;
        return 0;
    }
    if (to > from) {
        *way = Across::Forward;
        return CsiLength(to - from);
    }
    Across unused;
    const size_t back = CsiLength(from - to), spaces = static_cast<size_t>(from - to);
    const size_t by_return = 1 + AcrossLength(0, to, &unused);
    *way = spaces < back ? Across::Backspaces : Across::Back;
    size_t best = std::min(spaces, back);
    if (by_return < best) {
        *way = Across::Return;
        best = by_return;
    }
    return best;
}

void AppendAcross(int from, int to, std::string &out) {
    Across way;
    AcrossLength(from, to, &way);
    switch (way) {
        case Across::Stay: return;
        case Across::Forward: AppendCsi(to - from, 'C', out); return;
        case Across::Back: AppendCsi(from - to, 'D', out); return;
        case Across::Backspaces: out.append(static_cast<size_t>(from - to), '\b'); return;
        case Across::Return:
            out += '\r';
            AppendAcross(0, to, out);
            return;
    }
}

// The ways to another place: absolute (CUP), along the row, CR LF down to column 1, or down
// (CUD) or up (CUU) in the column; then along the row.
enum class Way : uint8_t { Absolute, Along, Lines, Down, Up };

size_t MoveLength(bool known, int from_row, int from_column, int row, int column, Way *way) {
    *way = Way::Absolute;
    size_t best = CupLength(row, column);
    if (!known) return best;
    Across unused;
    auto consider = [&](Way candidate, size_t length) {
        if (length < best) {
            best = length;
            *way = candidate;
        }
    };
    if (row == from_row) {
        consider(Way::Along, AcrossLength(from_column, column, &unused));
    } else if (row > from_row) {
        consider(Way::Lines, static_cast<size_t>(2 * (row - from_row)) +
                                 AcrossLength(0, column, &unused));
        consider(Way::Down, CsiLength(row - from_row) + AcrossLength(from_column, column, &unused));
    } else {
        consider(Way::Up, CsiLength(from_row - row) + AcrossLength(from_column, column, &unused));
    }
    return best;
}

void AppendMove(bool known, int from_row, int from_column, int row, int column,
                std::string &out) {
    Way way;
    MoveLength(known, from_row, from_column, row, column, &way);
    switch (way) {
        case Way::Absolute: AppendCup(row, column, out); return;
        case Way::Along: AppendAcross(from_column, column, out); return;
        case Way::Lines:
            for (int i = from_row; i < row; ++i) out += "\r\n";
            AppendAcross(0, column, out);
            return;
        case Way::Down:
            AppendCsi(row - from_row, 'B', out);
            AppendAcross(from_column, column, out);
            return;
        case Way::Up:
            AppendCsi(from_row - row, 'A', out);
            AppendAcross(from_column, column, out);
            return;
    }
}

// The SGR that sets a look whatever the pen was.
std::string FullSgr(int look) {
    std::string sgr = "\x1b[0";
    if ((look & kIntensity) != 0) sgr += ";1";
    if ((look & kBlink) != 0) sgr += ";5";
    if ((look & kDefaultForeground) == 0) {
        sgr += ";3";
        sgr += static_cast<char>('0' + PcToAnsiColor(look & 7));
    }
    if ((look & kDefaultBackground) == 0) {
        sgr += ";4";
        sgr += static_cast<char>('0' + PcToAnsiColor((look >> 4) & 7));
    }
    sgr += 'm';
    return sgr;
}

}  // namespace

std::string ShortestSgr(int pen, int look) {
    if (pen == look) return "";
    const std::string full = FullSgr(look);
    if (pen == kUnknownPen) return full;
    const bool turns_off = ((pen & ~look) & (kIntensity | kBlink)) != 0;
    const bool to_default = ((look & ~pen) & (kDefaultForeground | kDefaultBackground)) != 0;
    if (turns_off || to_default) return full;
    std::string sgr = "\x1b[";
    // One parameter: a leading digit and a second one (-1: none), after a ';' unless first.
    auto add = [&](char first, int second) {
        if (sgr.size() > 2) sgr += ';';
        sgr += first;
        if (second >= 0) sgr += static_cast<char>('0' + second);
    };
    if (((look & ~pen) & kIntensity) != 0) add('1', -1);
    if (((look & ~pen) & kBlink) != 0) add('5', -1);
    if ((look & kForeground) != (pen & kForeground)) add('3', PcToAnsiColor(look & 7));
    if ((look & kBackground) != (pen & kBackground)) add('4', PcToAnsiColor((look >> 4) & 7));
    sgr += 'm';
    return Shorter(full, sgr);
}

namespace {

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
        if (cell.look != pen) out += ShortestSgr(pen, cell.look);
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
            if (cell.look != look) bytes += ShortestSgr(look, cell.look);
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
        Way way;
        const size_t move = MoveLength(cursor_known, cursor_row, cursor_column, row, column, &way);
        if (same_row && cursor_column < column) {
            int pen_after = pen;
            const std::string again = Rewrite(column, move, &pen_after);
            if (!again.empty()) {
                out += again;
                pen = pen_after;
                cursor_column = column;
                return;
            }
        }
        AppendMove(cursor_known, cursor_row, cursor_column, row, column, out);
        cursor_known = true;
        cursor_row = row;
        cursor_column = column;
    }

    void EraseFrom(int column, int look) {
        GoTo(column);
        out += ShortestSgr(pen, look);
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

// Paints the changed rows, then the cursor, into `shown`; the bytes go to `out`. With a
// budget, stops after the row that brought `out` that many bytes; true when all is painted.
bool PaintScreen(Shown &shown, const Screen &target, bool cp437, std::string &out,
                 size_t budget) {
    const size_t start = out.size();
    RowPaint paint;
    paint.pen = shown.pen;
    paint.cursor_known = shown.cursor_known;
    paint.cursor_row = shown.screen.cursor_row;
    paint.cursor_column = shown.screen.cursor_column;
    paint.cp437 = cp437;
    bool done = true;
    for (int row = 0; row < kScreenRows; ++row) {
        const Cell *wanted = &target.At(row, 0);
        Cell *cells = &shown.screen.At(row, 0);
        if (std::equal(cells, cells + kScreenColumns, wanted)) continue;
        if (budget > 0 && out.size() - start >= budget) {
            done = false;
            break;
        }
        paint.row = row;
        std::copy(cells, cells + kScreenColumns, paint.cells.begin());
        paint.out.clear();
        const int erase_from = EraseStart(paint.cells, wanted);
        if (erase_from < kScreenColumns) {
            RowPaint erasing = paint;
            erasing.Paint(wanted, erase_from);
            paint.Paint(wanted, kScreenColumns);
            if (erasing.out.size() < paint.out.size()) paint = std::move(erasing);
        } else {
            paint.Paint(wanted, kScreenColumns);
        }
        out += paint.out;
        std::copy(paint.cells.begin(), paint.cells.end(), cells);
    }
    if (done) {
        paint.row = target.cursor_row;
        const Cell *cursor_row = &shown.screen.At(target.cursor_row, 0);
        std::copy(cursor_row, cursor_row + kScreenColumns, paint.cells.begin());
        paint.out.clear();
        paint.GoTo(target.cursor_column);
        out += paint.out;
        shown.screen.cursor_row = target.cursor_row;
        shown.screen.cursor_column = target.cursor_column;
    } else {
        shown.screen.cursor_row = paint.cursor_row;
        shown.screen.cursor_column = paint.cursor_column;
    }
    shown.pen = paint.pen;
    shown.cursor_known = done || paint.cursor_known;
    shown.known = true;
    return done;
}

Shown Cleared() {
    Shown cleared;
    cleared.known = true;
    cleared.pen = kPlainLook;
    return cleared;
}

// The changes painted on a copy of `shown`, or, when that is shorter (or the screen is not
// known), the screen cleared and drawn whole; true when it is the second.
bool Cheapest(const Shown &shown, const Screen &target, bool cp437, Shown *result,
              std::string *bytes) {
    if (shown.known) {
        *result = shown;
        bytes->clear();
        PaintScreen(*result, target, cp437, *bytes, 0);
        // A cleared screen costs at least its clear and a byte for every cell not blank; it
        // spares at most the cells that the changes must blank.
        size_t least = std::char_traits<char>::length(kClearScreen);
        size_t spared = 0;
        for (size_t i = 0; i < target.cells.size(); ++i) {
            const bool blank = target.cells[i] == Cell{};
            least += blank ? 0 : 1;
            spared += blank && shown.screen.cells[i] != target.cells[i] ? 1 : 0;
        }
        if (bytes->size() <= least || spared == 0) return false;
    }
    Shown cleared = Cleared();
    std::string repaint = kClearScreen;
    PaintScreen(cleared, target, cp437, repaint, 0);
    if (shown.known && bytes->size() <= repaint.size()) return false;
    *result = std::move(cleared);
    *bytes = std::move(repaint);
    return true;
}

}  // namespace

bool Redraw(Shown &shown, const Screen &target, bool cp437, std::string &out, size_t budget) {
    const bool cursor_right = shown.cursor_known && shown.screen.cursor_row == target.cursor_row &&
                              shown.screen.cursor_column == target.cursor_column;
    if (shown.known && cursor_right && shown.screen.cells == target.cells) return true;
    Shown result;
    std::string bytes;
    const bool clears = Cheapest(shown, target, cp437, &result, &bytes);
    if (budget == 0 || bytes.size() <= budget) {
        out += bytes;
        shown = std::move(result);
        return true;
    }
    if (clears) {
        out += kClearScreen;
        shown = Cleared();
    }
    return PaintScreen(shown, target, cp437, out, budget);
}

}  // namespace terminal
