// readiness.h - what `pexhost serve` makes sure of before it listens: that a call could be taken
// on the system now. A call takes the lowest free node's lock, sets the node up (its folders,
// MESSAGES.PB and MGROUPS.PB), writes the log, writes its work files (MSGTMP, a reply's draft)
// in the node's current directory, and keeps lastread and posts in the areas' bases. A system
// where one of these cannot be done (a disk read-only or full, a base that is not writable)
// would take every caller and turn him away; the server refuses to start instead, with the
// reason, so that the sysop (or the journal of a systemd unit) sees it at once.
#pragma once

#include <string>

#include "pexhost/config/system.h"

namespace serve {

// False with one line in *why ("the log /srv/bbs/pexhost.log cannot be written: No space left
// on device") when a call could not be taken on any of nodes 1 to `nodes`.
bool CanTakeACall(const config::System &system, int nodes, std::string *why);

}  // namespace serve
