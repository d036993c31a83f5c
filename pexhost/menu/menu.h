// menu.h - the host's menu functions, as plug-ins call them through HostMenuFunction.
//
// Every call is traced (`menu N "data"`) and handed to the function of its number: 5 shows a
// text screen, 60 runs a plug-in, 23, 27 and 32 are the host-defined function, posting and
// download; any other number is logged and ignored.
#pragma once

#include <string>

#include "pexhost/services/host.h"

namespace menu {

// Makes the menu functions the host's.
void InstallMenuFunctions(services::Host &host);

// "Menu function N", the name the log gives a menu function.
std::string LogName(int number);

// The functions by number (one file each).
void ShowScreen(services::Host &host, const char *data);
void RunPluginFunction(services::Host &host, const char *data);
void HostDefinedFunction(services::Host &host, const char *data);
void PostMessageFunction(services::Host &host, const char *data);
void DownloadFunction(services::Host &host, const char *data);

// A new message of the caller's into `area`, through menu function 27's questions (addressee,
// subject, the editor, saving); true when it was saved. The caller's menu's "post".
bool WriteMessage(services::Host &host, int area);
// A private message of the caller's to the sysop, the board's comment: into `area`, or (0) the
// first netmail area he may write (addressed to the system's own address), else the first
// local one; the same questions but the addressee. True when it was saved.
bool WriteToSysop(services::Host &host, int area);
// A text the caller brought (an uploaded file, CP437) posted in the area as menu function 27
// posts: his access, the post limit, the questions for addressee and subject, the question
// whether to save; no editor.
void PostGivenText(services::Host &host, int area, const std::string &text);

}  // namespace menu
