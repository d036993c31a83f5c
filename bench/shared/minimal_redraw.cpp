// minimal_redraw.cpp - the fewest bytes from one screen to another (minimal_redraw.h).
//
// A dynamic programme over the rows that change, top to bottom. Within a row the state is the
// cursor's column, the pen (an index into the looks of the target screen, or "free" before the
// first SGR) and the look a row's erase to end of line left from the cursor on (or none); a
// row is entered at any column up to its first changed cell, from wherever the row before was
// left, by the cheapest move.
#include "bench/shared/minimal_redraw.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace bench {
namespace {

using terminal::Cell;
using terminal::kScreenColumns;
using terminal::kScreenRows;
using terminal::Screen;

constexpr size_t kNever = std::numeric_limits<size_t>::max() / 4;
constexpr int kUnknownColumn = kScreenColumns;  // after a write into the last column
constexpr size_t kClearScreenBytes = 8;         // ESC [ 0 m ESC [ 2 J
constexpr size_t kEraseBytes = 3;               // ESC [ K

// Decimal digits of a count of at most 999.
size_t Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// ESC [ n final, the count left out when it is 1.
size_t Csi(int count) { return count == 1 ? 3 : 3 + Digits(count); }

// CUP in its shortest form, row and column from 0.
size_t Cup(int row, int column) {
    if (row == 0 && column == 0) return 3;
    if (column == 0) return 3 + Digits(row + 1);
    return 4 + Digits(row + 1) + Digits(column + 1);
}

// Along a row: CUF, CUB, backspaces, or CR and forward.
size_t Across(int from, int to) {
    if (to == from) return 0;
    if (to > from) return Csi(to - from);
    return std::min({Csi(from - to), static_cast<size_t>(from - to), 1 + Across(0, to)});
}

// The cheapest move; from an unknown column only CUP.
size_t Move(int from_row, int from_column, int row, int column) {
    size_t best = Cup(row, column);
    if (from_column == kUnknownColumn) return best;
    if (row == from_row) return std::min(best, Across(from_column, column));
    if (row > from_row) {
        const auto down = static_cast<size_t>(row - from_row);
        best = std::min(best, 2 * down + Across(0, column));           // CR LF
        best = std::min(best, down + Across(from_column, column));     // LF
        best = std::min(best, Csi(row - from_row) + Across(from_column, column));  // CUD
        return best;
    }
    return std::min(best, Csi(from_row - row) + Across(from_column, column));  // CUU
}

// The bytes of a character in the caller's charset.
size_t CharacterBytes(char32_t ch, bool cp437) {
    if (cp437) return 1;
    return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

// The change searched: the two screens, the charset, the looks and the SGR between them.
struct Search {
    const Screen *shown;
    const Screen *target;
    bool cp437;
    std::vector<int> looks;                 // of the target's cells, and the plain look
    std::vector<std::vector<size_t>> sgr;   // [from pen][to look]; the last pen is "free"
    int free_pen() const { return static_cast<int>(looks.size()); }
    int pens() const { return free_pen() + 1; }
};

// The looks a painting may write with, and the SGR between every two of them.
void Prepare(Search &s) {
    s.looks = {terminal::kPlainLook};
    for (const Cell &cell : s.target->cells) s.looks.push_back(cell.look);
    std::sort(s.looks.begin(), s.looks.end());
    s.looks.erase(std::unique(s.looks.begin(), s.looks.end()), s.looks.end());
    const size_t n = s.looks.size();
    s.sgr.assign(n + 1, std::vector<size_t>(n, 0));
    for (size_t from = 0; from < n; ++from) {
        for (size_t to = 0; to < n; ++to) {
            s.sgr[from][to] = terminal::ShortestSgr(s.looks[from], s.looks[to]).size();
        }
    }
}

// Where a look is among the search's looks.
int LookIndex(const Search &s, int look) {
    return static_cast<int>(std::lower_bound(s.looks.begin(), s.looks.end(), look) -
                            s.looks.begin());
}

// Exit costs of a row: [column 0..80][pen].
using Exits = std::vector<std::vector<size_t>>;

// Exits of which none is reached yet.
Exits NoExits(const Search &s) {
    return Exits(kScreenColumns + 1, std::vector<size_t>(static_cast<size_t>(s.pens()), kNever));
}

// The cheapest paintings of row `row`, entered from the exits of row `from_row`.
Exits PaintRow(const Search &s, const Screen &shown, int row, int from_row, const Exits &before) {
    const int pens = s.pens();
    const int erases = pens;  // an erase look index, or pens - 1 for none
    const int none = erases - 1;
    const Screen &target = *s.target;
    auto blank = [&](int look) { return Cell{U' ', static_cast<uint16_t>(s.looks[static_cast<size_t>(look)])}; };
    auto needs = [&](int column, int erase) {
        const Cell &now = erase == none ? shown.At(row, column) : blank(erase);
        return !(now == target.At(row, column));
    };
    // The first cell from each column on that still needs painting, for each erase look.
    std::vector<int> needed(static_cast<size_t>(erases * (kScreenColumns + 1)), kScreenColumns);
    for (int erase = 0; erase < erases; ++erase) {
        for (int c = kScreenColumns - 1; c >= 0; --c) {
            needed[static_cast<size_t>(erase * (kScreenColumns + 1) + c)] =
                needs(c, erase) ? c
                                : needed[static_cast<size_t>(erase * (kScreenColumns + 1) + c + 1)];
        }
    }
    auto next_need = [&](int column, int erase) {
        return needed[static_cast<size_t>(erase * (kScreenColumns + 1) + column)];
    };
    // value[column][pen][erase]
    std::vector<size_t> value(static_cast<size_t>((kScreenColumns + 1) * pens * erases), kNever);
    auto at = [&](int column, int pen, int erase) -> size_t & {
        return value[static_cast<size_t>((column * pens + pen) * erases + erase)];
    };
    const int first = next_need(0, none);
    for (int column = 0; column <= first && column < kScreenColumns; ++column) {
        for (int pen = 0; pen < pens; ++pen) {
            size_t best = kNever;
            for (int x = 0; x <= kScreenColumns; ++x) {
                const size_t cost = before[static_cast<size_t>(x)][static_cast<size_t>(pen)];
                if (cost < kNever) best = std::min(best, cost + Move(from_row, x, row, column));
            }
            at(column, pen, none) = best;
        }
    }
    Exits exits = NoExits(s);
    auto leave = [&](int column, int pen, size_t cost) {
        size_t &exit = exits[static_cast<size_t>(column)][static_cast<size_t>(pen)];
        exit = std::min(exit, cost);
    };
    for (int column = 0; column <= kScreenColumns; ++column) {
        for (int erase_pass = 0; erase_pass < erases; ++erase_pass) {
            // The states without an erase first: an erase here leads to the others.
            const int erase = erase_pass == 0 ? none : erase_pass - 1;
            for (int pen = 0; pen < pens; ++pen) {
                const size_t v = at(column, pen, erase);
                if (v >= kNever) continue;
                if (column == kScreenColumns) {
                    leave(kUnknownColumn, pen, v);
                    continue;
                }
                const int need = next_need(column, erase);
                if (need == kScreenColumns) leave(column, pen, v);
                const Cell &cell = target.At(row, column);
                const int look = LookIndex(s, cell.look);
                const size_t write = s.sgr[static_cast<size_t>(pen)][static_cast<size_t>(look)] +
                                     CharacterBytes(cell.ch, s.cp437);
                size_t &written = at(column + 1, look, erase);
                written = std::min(written, v + write);
                if (erase == none) {
                    for (int q = 0; q < pens - 1; ++q) {
                        size_t &erased = at(column, q, q);
                        erased = std::min(
                            erased, v + s.sgr[static_cast<size_t>(pen)][static_cast<size_t>(q)] +
                                        kEraseBytes);
                    }
                }
                if (need > column && need < kScreenColumns) {
                    size_t &moved = at(need, pen, erase);
                    moved = std::min(moved, v + Across(column, need));
                }
            }
        }
    }
    return exits;
}

// The fewest bytes painting `shown` into the target, the cursor at (row, column), the pen as
// given (the free pen: any).
size_t Paint(const Search &s, const Screen &shown, int row, int column, int pen) {
    Exits exits = NoExits(s);
    exits[static_cast<size_t>(column)][static_cast<size_t>(pen)] = 0;
    int from_row = row;
    for (int r = 0; r < kScreenRows; ++r) {
        bool changed = false;
        for (int c = 0; c < kScreenColumns && !changed; ++c)
            changed = !(shown.At(r, c) == s.target->At(r, c));
        if (!changed) continue;
        exits = PaintRow(s, shown, r, from_row, exits);
        from_row = r;
    }
    size_t best = kNever;
    for (int x = 0; x <= kScreenColumns; ++x) {
        for (const size_t cost : exits[static_cast<size_t>(x)]) {
            if (cost >= kNever) continue;
            best = std::min(best, cost + Move(from_row, x, s.target->cursor_row,
                                              s.target->cursor_column));
        }
    }
    return best;
}

}  // namespace

size_t MinimalRedraw(const Screen &before, const Screen &after, bool cp437) {
    if (before == after) return 0;
    Search s{&before, &after, cp437, {}, {}};
    Prepare(s);
    const size_t drawn = Paint(s, before, before.cursor_row, before.cursor_column, s.free_pen());
    const Screen cleared{};
    const size_t whole = kClearScreenBytes + Paint(s, cleared, before.cursor_row,
                                                   before.cursor_column,
                                                   LookIndex(s, terminal::kPlainLook));
    return std::min(drawn, whole);
}

}  // namespace bench
