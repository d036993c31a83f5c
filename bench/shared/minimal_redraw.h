// minimal_redraw.h - the fewest bytes that turn one screen into another, the yardstick the
// benchmarks hold the host's screen changes to.
//
// Found by a search over every way of painting the rows top to bottom, each left to right, with
// what any ANSI terminal knows: cursor moves (CUP in its short forms, CUU, CUD, CUF, CUB, CR,
// LF, CR LF, backspaces), the shortest SGR to each cell's look, the characters (CP437 bytes or
// UTF-8), unchanged cells written again where that is shorter than a move, erase to end of line
// with any look, and the whole screen cleared first (SGR 0, ED 2). Like the host, it never
// counts on a terminal's wrap after the last column. The terminal's pen before the change is
// taken as the one that costs least, so the figure is never above what the change truly needs:
// the host's bytes over it are 1 or more.
#pragma once

#include <cstddef>

#include "pexhost/terminal/redraw.h"

namespace bench {

// The fewest bytes that make a terminal showing `before` (its cursor known) show `after`.
size_t MinimalRedraw(const terminal::Screen &before, const terminal::Screen &after, bool cp437);

}  // namespace bench
