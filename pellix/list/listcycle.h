// listcycle.h - the list cycle: from the first message of the chosen order to the first page
// shown, or to the NOMSG choice screen when the area has nothing the caller may see.
#pragma once

#include "pellix/list/state.h"

namespace pellix {

// Runs the list and its commands until the caller leaves the lister.
void RunList(ListerState &lister);

}  // namespace pellix
