// page.cpp - drawing the list rows 3 to 22 and moving the light bar.
//
// Entry i stands on screen row (i mod 20) + 3. A normal row is the number ("%-6d  ") in the
// NUMBER colour and the name ("%-65.65s") in the NAME colour from column 7; the light-bar row is
// cleared from column 1 in NUMBERB, then shows the number in NUMBERB and the name in NAMEBAR.
// Rows are cleared in the NUMBER colour.
#include "selector/page.h"

#include <algorithm>

#include "plugin/host.h"

namespace selector {

namespace {

constexpr int kEntryColumn = 7;

int ScreenRow(int index) { return index % kRowsPerPage + kFirstListRow; }

void PrintEntry(const SelectorState &state, int index, int number_colour, int name_colour) {
    HostGotoXY(kEntryColumn, ScreenRow(index));
    HostSetColor(number_colour);
    HostPrintf("%-6d  ", state.list.numbers[index]);
    HostSetColor(name_colour);
    HostPrintf("%-65.65s", EntryName(state.list, index));
}

void DrawNormalRow(const SelectorState &state, int index) {
    PrintEntry(state, index, state.config.number_colour, state.config.name_colour);
}

void ClearRow(const SelectorState &state, int row) {
    HostGotoXY(1, row);
    HostSetColor(state.config.number_colour);
    HostClearEol();
}

void DrawBarRow(const SelectorState &state) {
    const int index = state.view.bar;
    HostGotoXY(1, ScreenRow(index));
    HostSetColor(state.config.numberb_colour);
    HostClearEol();
    PrintEntry(state, index, state.config.numberb_colour, state.config.namebar_colour);
}

}  // namespace

PageShape ShapeOf(const SelectorState &state) {
    PageShape shape;
    shape.first = state.view.page * kRowsPerPage;
    shape.rows = std::clamp(state.list.shown - shape.first, 0, kRowsPerPage);
    shape.follow = state.list.shown > shape.first + kRowsPerPage;
    return shape;
}

void DrawPage(SelectorState &state) {
    const PageShape shape = ShapeOf(state);
    for (int i = 0; i < shape.rows; ++i) DrawNormalRow(state, shape.first + i);
    for (int row = kFirstListRow + shape.rows; row < kFirstListRow + kRowsPerPage; ++row) {
        ClearRow(state, row);
    }
    if (shape.rows == 0) return;
    state.view.bar = shape.first + std::min(state.view.bar % kRowsPerPage, shape.rows - 1);
    DrawBarRow(state);
}

void MoveBar(SelectorState &state, int index) {
    ClearRow(state, ScreenRow(state.view.bar));
    DrawNormalRow(state, state.view.bar);
    state.view.bar = index;
    DrawBarRow(state);
}

void TurnToPage(SelectorState &state, int page, int bar) {
    ClearRow(state, ScreenRow(state.view.bar));
    state.view.page = page;
    state.view.bar = bar;
    DrawPage(state);
}

}  // namespace selector
