// editors.h - the host's own small editors: wait for Enter, wait for one of some keys, line
// input, yes/no; and the wrapping line input of the host's line editor.
//
// The host's own code (menu functions, the login, the line editor) calls them here; the service
// slots of the same names are thin wrappers over them. They read keys from both sides the way
// HostPollKey does (a headless run reads them from its key script) and wait between polls
// without taking processor time. When the host asks the run to end they give up at once.
#pragma once

#include <cstddef>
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

enum class LineEnd {
    Enter,    // the caller pressed Enter
    Wrapped,  // the line grew past its width: *carry holds the word that goes on
    Gone,     // the host asked the run to end
};

// Reads a line as the input line slot does (any character, backspace deletes, Enter ends it and
// goes to the next row), going on from *line, which is already on the screen. With `wrap`, a
// character typed into a full line (`width` characters) ends the line at its last blank: the
// word after that blank leaves the row and, with the character, goes into *carry for the next
// line (a blank typed into a full line just ends it; a line without blanks is broken where it
// is full). Without `wrap` such characters are not taken.
LineEnd InputWrappingLine(Host &host, std::string *line, size_t width, bool wrap,
                          std::string *carry);

}  // namespace services
