// caller_menu.h - the caller's menu after the login, from the description's [menu].
//
// Screen (from a cleared one): the board's name and the menu's title on row 1, a rule, one row
// per entry ("  A  Message areas and new mail"), then "Your choice: ". Entries that run a
// plug-in which is not installed are not shown. A key of an entry runs it:
//   index    the area index and the plug-in (the mail lister) in the area chosen
//   plugin   the plug-in through the loader, as menu function 60 runs it
//   search   the plug-in (the mail lister) in the current area, its search run first, so that
//            the hits are tagged in its list (shown when the search is installed too)
//   post     the area index to choose an area, then a new message there (menu function 27's
//            questions: addressee, subject, the editor); its saved line waits for Enter
//   comment  a private message to the sysop (in the entry's area, or the first netmail area
//            the caller may write, else the first local one)
//   scan     the personal mail scan
//   screen   the text screen, as menu function 5 shows it, then the Enter prompt
//   goodbye  "Thank you for calling ..." and the end of the call
// After every entry that ran a plug-in the caller's record (current area and group) is saved.
// The menu ends with goodbye, or when the call ends (hang-up, silence, the board shutting
// down).
#pragma once

#include <string>
#include <vector>

#include "pexhost/services/host.h"
#include "pexhost/session/node_lock.h"

namespace call {

// The entries of the system's menu that the caller can use on this system now.
std::vector<config::MenuEntry> MenuEntries(const services::Host &host);

// The menu's screen for these entries, as bytes for the caller's terminal.
std::string DrawMenu(terminal::OutputState &state, const config::System &system,
                     const std::vector<config::MenuEntry> &entries);

// Shows the menu and runs what the caller chooses, until goodbye or the end of the call; the
// node's lock file says which plug-in the call runs (`call` as it stands, its plug-in set).
void RunCallerMenu(services::Host &host, session::NodeLock &node_lock, session::NodeCall call);

}  // namespace call
