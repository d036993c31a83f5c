// password_input.h - a new password from the sysop, for `user add`, `user passwd` and
// `init --empty`: typed twice at the terminal without echo, or one line of standard input
// (--password-stdin, for scripts). An empty password means none. A password with characters
// that a caller's terminal cannot send (only those of code page 437 can be typed at the login)
// is refused. The text is wiped from memory by the callers once the store has hashed it.
#pragma once

#include <string>

#include "pexhost/command/command_line.h"

namespace cli {

inline constexpr const char *kPasswordStdinOption = "--password-stdin";

// The new password; false with *error (nothing to change) when it cannot be had.
bool AskPassword(const command::CommandLine &line, std::string *password, std::string *error);

// Overwrites the text before it is let go.
void Wipe(std::string *secret);

}  // namespace cli
