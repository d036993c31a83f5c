// pages.h - the list's page model: page fill, new page, page rebuilds, bar moves and the light
// bar, on the rows of the current page.
#pragma once

#include "pellix/list/state.h"

namespace pellix {

// How a page fill ended: a full page of 17 rows, a last page (the order ended after at least
// one row), or nothing visible in the whole order (the list cycle runs next).
enum class PageOutcome { Full, Last, Empty };

// The first page: page 1, row count 1, light bar on row 1, filled from the message in the
// buffer (the first message of the order).
PageOutcome FillFirstPage(ListerState &lister);
// The page after a full page: it starts right after row 17; the light-bar row stays.
PageOutcome NextPage(ListerState &lister);
// The current page again, from its first message (or the next one in the order when it is
// gone); the light-bar row stays.
PageOutcome RebuildPage(ListerState &lister);
// The page before the current one, found by walking back 17 visible messages from the current
// page's first message; the light-bar row stays.
PageOutcome RebuildPageBefore(ListerState &lister);

// The last row of the page: 17 on a full page, row count - 1 on a last page.
int LastRow(const ListerState &lister);
// Redraws the light-bar row as an ordinary row and draws row `to` as the light bar; the
// message buffer then holds the light-bar row's message.
void MoveBar(ListerState &lister, int to);

}  // namespace pellix
