// commands.h - the list's key commands, in its two waiting states (full page, last page).
#pragma once

#include "pellix/list/state.h"

namespace pellix {

enum class ListNext { Wait, ListCycle, Leave };

// Reads keys and runs their commands until one ends in the list cycle or leaves the lister.
ListNext RunListKeys(ListerState &lister);

}  // namespace pellix
