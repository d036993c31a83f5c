// board.h - the host's own screens around the plug-ins for a caller: the personal mail scan at
// login and the area index before the mail lister. These are the entries a caller's session
// (`pexhost run`, and a caller's menu) calls.
#pragma once

#include <string>
#include <vector>

#include "pexhost/loader/loader.h"
#include "pexhost/services/host.h"

namespace board {

// "You have N new messages addressed to you in ..." with the areas and their counts (messages to
// the caller's name or alias past his lastread, not yet read), or one line "You have no new
// messages addressed to you." when there are none; then the host's Enter prompt, so that the
// screen after it (the menu, the index) does not wipe the line unread.
void ShowMailScan(services::Host &host);

// The mail scan's text for these counts: lines of at most 79 columns, each ending in "\n".
struct PersonalArea {
    std::string name;
    uint32_t count = 0;
};
std::string MailScanText(const std::vector<PersonalArea> &areas);

// The area index, then `plugin` (the mail lister) with `arguments` in the area chosen, and the
// index again when it ends, until the caller leaves the index or the call ends. The outcome is
// that of the last plug-in run (Ran when none ran); a refusal's line goes to *refusal, when asked
// for.
loader::Outcome BrowseAreas(services::Host &host, const std::string &plugin,
                            const std::vector<std::string> &arguments,
                            std::string *refusal = nullptr);

}  // namespace board
