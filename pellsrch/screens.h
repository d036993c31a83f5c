// screens.h - what the search shows: the choice over "__SEARCH", the input over "__FIND", the
// texts while it searches and the result from FOUND.INI.
#pragma once

#include "pellsrch/state.h"

namespace pellsrch {

// Opens a file of the search; when it cannot be opened the caller sees "No access to %s." with
// the full path, Enter is awaited, and the plug-in ends.
PexFile *OpenOrEnd(const char *path, const char *mode);

// "__SEARCH" and SEARCH.INI's two choices: true when the caller chose the text and the header.
bool ChooseTextAndHeader();
// "__FIND" and FIND.INI's place and colour, then the caller types the search text.
void TypeSearchText(SearchState &search);
// The cleared screen with the search text, before the spinner's first turn.
void ShowSearchStarts(const SearchState &search);
// FOUND.INI's text with the hit count, or its no-hit text; then waits for Enter.
void ShowResult(const SearchState &search);
// Shown for area 0, without waiting.
void ShowAreaError();

}  // namespace pellsrch
