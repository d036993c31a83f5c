// tag_commands.h - the list's commands on the tag list, for its key table: tag the light-bar
// row's message (blank), empty the list, walk, export and print the tagged messages.
#pragma once

#include "pellix/list/commands.h"

namespace pellix {

// Tags the light-bar row's message in the current area; the tag text replaces that row and the
// list waits for the next key with the light bar where it was.
ListNext TagBarRow(ListerState &lister);
// The next key; the list cycle when the tag list cannot be opened.
ListNext ResetTags(ListerState &lister);
// The marked walk, then the list cycle.
ListNext WalkTags(ListerState &lister);
// Export through the message buffer, then the list cycle.
ListNext ExportTags(ListerState &lister);
// Only from the local keyboard (then the list cycle); from the remote line nothing happens.
ListNext PrintTags(ListerState &lister);

}  // namespace pellix
