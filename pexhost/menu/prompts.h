// prompts.h - the questions the host's menu functions ask the caller, through the host's own
// small editors (the same line input, yes/no and wait-for-Enter that plug-ins get), so that
// they read the keyboard, the remote line or a headless run's key script alike.
//
// Every question answers nothing (nullopt / false) when the host asks the run to end meanwhile
// (a dropped carrier, the key script out): the function that asked then gives up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pexhost/services/host.h"
#include "pexhost/terminal/output.h"

namespace menu {

// Prints text (CP437) as HostPrintf does, a line feed going to the next row: in the host's own
// colour (light grey on black), not in whatever the plug-in left set (a light bar's); its lines
// broken at words to fit the screen (terminal::WrapWords); every row it writes on cleared first
// (an erase to the end of the row where it starts and after each line feed), so that nothing of
// the screen before (the plug-in's list) shows beside it.
void Tell(services::Host &host, std::string_view text);
// Prints the prompt, reads a line of at most max characters.
std::optional<std::string> AskLine(services::Host &host, std::string_view prompt, int max);
// Prints the question, answers yes or no; Enter takes the default.
std::optional<bool> AskYesNo(services::Host &host, std::string_view question, bool yes);
void WaitEnter(services::Host &host);

// The frame of the host's own screens (the caller's menu, offline mail): the screen cleared,
// the board's name and the screen's title on the first row, a rule below it, a blank row.
std::string ScreenFrame(terminal::OutputState &state, const std::string &board,
                        const std::string &title);

}  // namespace menu
