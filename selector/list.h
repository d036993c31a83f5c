// list.h - building the selector list from the host's file.
#pragma once

#include "selector/state.h"

namespace selector {

// Shows the gathering text, counts the entries the caller may use, allocates the two tables,
// fills them, adds the fixed entries and applies the name rule. False when the host's file does
// not open (the caller then ends the plug-in without a message); a failed allocation is the
// error exit and does not return.
bool BuildList(SelectorState &state);

// The index of the shown entry whose number is the caller's current area (group), or -1.
int FindCurrentEntry(const SelectorList &list);

// Releases the two tables.
void FreeList(SelectorList &list);

}  // namespace selector
