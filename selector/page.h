// page.h - the list's page model: rows, the light bar, page drawing and page turns.
#pragma once

#include "selector/state.h"

namespace selector {

// The shape of the page shown: how many rows it holds and whether entries follow it.
struct PageShape {
    int first;   // index of the page's first entry
    int rows;    // entries on the page, 0 to 20; 20 is a full page
    bool follow; // entries follow this page
};

PageShape ShapeOf(const SelectorState &state);

// Draws view.page from its first entry; on a page shorter than 20 rows clears the rows below
// the last entry; moves the bar onto the page (same screen row, or the last entry of a shorter
// page) and draws it. An empty page gets no bar.
void DrawPage(SelectorState &state);

// Puts the bar row back to normal, moves the bar to `index` on the same page and draws it.
void MoveBar(SelectorState &state, int index);

// Blanks the bar row, then shows `page` with the bar aimed at `bar` (DrawPage fits it).
void TurnToPage(SelectorState &state, int page, int bar);

}  // namespace selector
