// host_setup.h - the host set up for one caller, the one way `pexhost run`, the benchmarks and
// the tests that run plug-ins inside their own process all do it.
//
// SetUpHost fills the session's terminal output (CP437 or UTF-8, the colours of the bytes 3, 6
// and 7) and the host: the system and its configuration record, the data values (node, remote
// caller, origin, system directory), the node's drives and directories, and the caller's record
// from the user store. The caller then gives the session its backend and calls StartHost, which
// makes the host the process's host with the menu functions and the host's actions and logs
// what the node set-up noted
// (SetUpNode's notes).
//
//   session::Session caller;
//   auto host = std::make_unique<services::Host>();
//   if (!call::SetUpHost(system, {.node = 2, .user = "Ann Able"}, &caller, host.get(), &error))
//       ...;
//   caller.backend = &backend;
//   call::StartHost(*host);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/system.h"
#include "pexhost/services/host.h"
#include "pexhost/session/session.h"

namespace call {

struct CallerSetup {
    int node = 1;
    std::string user;     // a name or alias of the user store; empty: the sysop
    bool remote = false;  // the caller is on the remote line
    bool cp437 = false;   // the terminal takes CP437 bytes as they are
};

// False and one message when the node or the caller cannot be set up. The host keeps pointers
// to `system` and `session`; lines for the log about what the node set-up mended go to *notes.
// Node 0: no node yet (a network caller logging in); TakeUpNode gives the host one later.
bool SetUpHost(const config::System &system, const CallerSetup &setup, session::Session *session,
               services::Host *host, std::string *error,
               std::vector<std::string> *notes = nullptr);

// The host's node from now on: its drives and directories set up (SetUpNode's notes to *notes).
bool TakeUpNode(services::Host *host, int node, std::string *error,
                std::vector<std::string> *notes = nullptr);

// The line output of a caller (session/line_output.h): a remote caller gets only what changed
// on his screen unless the system's screen_changes or `screen_changes` turns it off (then his
// output is buffered); the local console keeps its direct path, every Send written at once. A
// remote caller's output is paced at the system's line_speed; `line_speed` (the run's own
// choice) paces any caller.
session::LineSettings LineFor(const config::System &system, bool remote, bool screen_changes,
                              std::optional<int> line_speed);

// Makes `host` the host of the process with the host's menu functions and actions, then logs
// `notes`.
void StartHost(services::Host &host, const std::vector<std::string> &notes = {});

}  // namespace call
