// scan.h - the search loop: every message of the area in ascending order, the spinner, the
// visibility rule, the contains test on the text and the header, and the tag list entries.
#pragma once

#include "pellsrch/state.h"

namespace pellsrch {

// Searches the area and appends each hit to the node's tag list; search.hits counts them. The
// text buffer must be allocated. A tag list that cannot be opened ends the plug-in.
void SearchArea(SearchState &search);

}  // namespace pellsrch
