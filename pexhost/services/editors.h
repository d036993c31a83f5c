// editors.h - the host's own small editors: wait for Enter, wait for one of some keys, line
// input, yes/no.
//
// The host's own code (menu functions, the login) calls them here; the service slots of the
// same names are thin wrappers over them. They read keys from both sides the way HostPollKey
// does (a headless run reads them from its key script) and wait between polls without taking
// processor time. When the host asks the run to end they give up at once.
#pragma once

#include <string>
#include <string_view>

#include "pexhost/services/host.h"

namespace services {

// Whether line input shows what is typed.
enum class Echo { Shown, Hidden };

// Shows "Press Enter to continue" and waits for Enter; the prompt goes again afterwards.
void WaitEnter(Host &host);
// Waits for one of `keys` (letters in either case); the key as written in `keys`, 0 when `keys`
// is empty or the run ends.
int WaitKeys(Host &host, std::string_view keys);
// Reads a line of at most `max` characters in `mode` (PEX_INPUT_*) into *line, ended by Enter
// or by the end of the run. *line has room for `max` characters before the first key, so a
// secret typed into it leaves no copy behind in freed memory.
void InputLine(Host &host, int max, int mode, Echo echo, std::string *line);
// Shows " [Y/n] " or " [y/N] ", waits for y, n or Enter (the default); echoes the answer.
bool AskYesNo(Host &host, bool default_yes);

}  // namespace services
