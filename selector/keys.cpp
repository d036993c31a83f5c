// keys.cpp - the key loop of the list (bar moves, page turns, choose, abort) and the number
// input on row 24.
//
// Keys: Enter (13) or line feed (10) choose the bar entry, "-" aborts, the cursor codes move the
// bar (up, down) and turn pages (left, right), blank starts the number input; every other key is
// ignored. With no entry on the page the bar keys and Enter do nothing.
#include "selector/keys.h"

#include <cstdlib>

#include "plugin/host.h"
#include "selector/config.h"
#include "selector/page.h"
#include "selector/source.h"
#include "plugin/keyinput.h"
#include "plugin/row_text.h"

namespace selector {

namespace {

constexpr int kTypedDigits = 5;

void BarDown(SelectorState &state, const PageShape &shape) {
    const int row = state.view.bar % kRowsPerPage;
    if (row < shape.rows - 1) {
        MoveBar(state, state.view.bar + 1);
    } else if (shape.follow) {
        TurnToPage(state, state.view.page + 1, shape.first + kRowsPerPage);
    }
}

void BarUp(SelectorState &state, const PageShape &shape) {
    if (state.view.bar % kRowsPerPage > 0) {
        MoveBar(state, state.view.bar - 1);
    } else if (state.view.page > 0) {
        TurnToPage(state, state.view.page - 1, shape.first - 1);
    }
}

void PageLeft(SelectorState &state) {
    if (state.view.page > 0) {
        TurnToPage(state, state.view.page - 1, state.view.bar - kRowsPerPage);
    } else {
        MoveBar(state, 0);
    }
}

void PageRight(SelectorState &state, const PageShape &shape) {
    if (shape.rows < kRowsPerPage) {
        MoveBar(state, shape.first + shape.rows - 1);
    } else if (shape.follow) {
        TurnToPage(state, state.view.page + 1, state.view.bar + kRowsPerPage);
    }
}

// Row 23 becomes a plain line, row 24 the prompt; up to five digits are read.
int ReadTypedNumber(const SelectorConfig &config) {
    DrawSeparatorRow(config, kSeparatorRow);
    HostGotoXY(1, kKeyHelpRow);
    HostSetColor(config.botkeys_colour);
    HostClearEol();
    RowText at = StartRow(1, kKeyHelpRow);
    PrintCut(at, " ");
    PrintCut(at, config.selgroup);
    PrintCut(at, ": ");
    char digits[kTypedDigits + 1] = {};
    HostInputLine(digits, kTypedDigits, PEX_INPUT_DIGITS);
    digits[kTypedDigits] = '\0';
    return std::atoi(digits);
}

}  // namespace

Decision RunKeyLoop(SelectorState &state) {
    for (;;) {
        const int key = ReadKey() & 0xFF;
        if (key == '-') return {Outcome::Abort, 0};
        if (key == ' ') {
            const int number = ReadTypedNumber(state.config);
            if (!TypedNumberHandsBack(number)) return {Outcome::Abort, 0};
            return {Outcome::Choose, number};
        }
        const PageShape shape = ShapeOf(state);
        if (shape.rows == 0) continue;
        switch (key) {
            case KEY_ENTER:
            case KEY_LINE_FEED: return {Outcome::Choose, state.list.numbers[state.view.bar]};
            case KEY_DOWN: BarDown(state, shape); break;
            case KEY_UP: BarUp(state, shape); break;
            case KEY_LEFT: PageLeft(state); break;
            case KEY_RIGHT: PageRight(state, shape); break;
            default: break;
        }
    }
}

}  // namespace selector
