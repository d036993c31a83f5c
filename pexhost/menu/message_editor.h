// message_editor.h - where the caller writes the text of a new message.
//
// The text is CP437 with lines ending in LF; it starts as the draft the caller brings (MSGTMP!)
// and is what the caller saves. At an interactive local console the sysop's own editor
// ($EDITOR, when set) edits it in a temporary file, as UTF-8; everywhere else (a remote caller,
// a headless run, no $EDITOR) the host's line editor does.
#pragma once

#include <string>

#include "pexhost/services/host.h"

namespace menu {

enum class Edited {
    Saved,
    Aborted,  // the caller gave up
    Gone,     // the call ended while the caller was writing; the text holds what he typed
    Failed,   // the sysop's editor failed (logged); the caller still has to be told
};

Edited EditMessage(services::Host &host, std::string *text);

// The line editor: the draft is shown, then the caller types line after line; a line holding
// only "/s" ends the text and saves it, "/a" aborts. Enter ends a line; an empty line is a line
// of the text. It reads what the host's line input reads, so it works in headless runs. When the
// call ends meanwhile (hang-up, inactivity) it answers Gone with the lines typed so far.
Edited LineEditor(services::Host &host, std::string *text);

}  // namespace menu
