// ending.h - the ways out of the selector.
#pragma once

#include "selector/state.h"

namespace selector {

// The normal end after a hand-back or an abort: resets the colour, clears the screen, releases
// the tables and ends the plug-in.
[[noreturn]] void EndSelector(SelectorList &list);

// The end when a table cannot be allocated: the error text with the line number, a wait for
// Enter, then the plug-in end.
[[noreturn]] void ErrorExit(SelectorList &list, int line);

}  // namespace selector
