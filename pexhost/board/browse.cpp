// browse.cpp - the loop of area index and mail lister for a caller.
#include "pexhost/board/area_index.h"
#include "pexhost/board/board.h"

namespace board {

loader::Outcome BrowseAreas(services::Host &host, const std::string &plugin,
                            const std::vector<std::string> &arguments, std::string *refusal) {
    loader::Outcome outcome = loader::Outcome::Ran;
    while (!host.session->end_requested) {
        if (ChooseArea(host) == 0) break;
        outcome = loader::RunPlugin(host, plugin, arguments, refusal);
    }
    // With the call still up, the loop ended because the caller left the index: the screen is
    // cleared, in the default colour since many terminals erase with the current one. After an
    // ended call nothing is sent.
    if (!host.session->end_requested) {
        std::string out;
        terminal::SetColor(host.session->output, terminal::kDefaultAttribute, out);
        session::Send(*host.session, out + "\x1b[2J\x1b[H");
    }
    return outcome;
}

}  // namespace board
