// door.h - the news door: one newsreader's connection in a process of its own, which the server
// forks for it as for every door (serve/server.h: the per-address limit, the shutdown).
//
// The process greets, then answers one command line after the other (pipelined ones in order)
// until QUIT, the peer's close, or one of the bounds: a line longer than the protocol allows
// (kLongestCommandLine, kLongestArticleLine in a POST), a flood of commands (kCommandBurst, then
// kCommandsPerSecond), nothing from the peer for [news] idle_seconds, the last of kLoginTries
// refused logins, or SIGTERM (the board shutting down); each is told in one 400 line and logged.
// What the peer sends is read a line at a time and answered before the next one is read, and
// answers are written as the peer takes them (one that takes nothing for idle_seconds is
// gone), so a connection holds bounded memory whatever it is sent. The command lines read are
// wiped once answered (an AUTHINFO PASS line holds a password).
#pragma once

#include <string>

#include "pexhost/config/system.h"

namespace nntp {

// Runs the connection to its end and closes it; the process's exit status.
int RunNewsConnection(const config::System &system, int fd, const std::string &address);

}  // namespace nntp
