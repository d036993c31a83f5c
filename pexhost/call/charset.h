// charset.h - which of the two character sets a telnet caller's terminal is sent, and what the
// byte 0x7F it sends means.
//
// CP437 goes to the terminal types of BBS terminals and PC ANSI consoles (kCp437Types: ansi,
// ansi-bbs, pcansi, syncterm, ...), UTF-8 to every other type (xterm, linux, screen, vt100,
// ...) and to a client that gave no type; the description's `charset` may force either. The
// same types send 0x7F for their Delete key (and 0x08 for Backspace), the others 0x7F for
// Backspace; the description's `key_7f` may force either.
#pragma once

#include <string_view>

#include "pexhost/config/system.h"

namespace call {

// True when the terminal of `terminal_type` (lower case, as the telnet protocol gave it) is to
// be sent CP437 under the system's setting.
bool SendsCp437(config::Charset setting, std::string_view terminal_type);

// True when the byte 0x7F from the terminal of `terminal_type` is its Delete key under the
// system's setting (else it is Backspace).
bool SendsDelete7f(config::Key7f setting, std::string_view terminal_type);

}  // namespace call
