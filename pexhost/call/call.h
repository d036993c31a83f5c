// call.h - one caller's call on any door's line, from the node to goodbye: the same node lock,
// set-up, login, mail scan, menu, limits and log for every door (door.h).
//
// Order: the node (the lowest free one of the call's nodes, by the node locks that every run
// takes; a caller beyond the last is told that all nodes are busy), the host for the caller,
// the door's line opened, the character set, a word when the window is smaller than the board
// needs, the login (or registration; or the caller the door knows), the mail scan, the caller's
// menu (or the plug-in the call names, with the area index around it when asked); at the end
// the caller's record and the node's work files are put in order, the end is logged (the system
// log and the callers' log) and the line closed. SIGTERM asks the plug-ins to end: they end from
// any depth at their next service call, the caller is told, his record is saved. A dropped line
// is carrier lost: the plug-in ends at its next key wait, nothing saved is lost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/call/door.h"
#include "pexhost/config/system.h"
#include "pexhost/loader/loader.h"

namespace call {

struct CallSetup {
    int first_node = 1;  // the call takes the lowest free node from first to last
    int last_node = 1;
    // The node taken before the login (a line run on the node it names), not once the caller
    // has logged in (login_slots.h).
    bool node_before_login = false;
    // What the call runs after the mail scan: the caller's menu, unless a plug-in is named.
    std::string plugin;
    std::vector<std::string> arguments;
    bool area_index = false;     // the area index around the plug-in
    bool screen_changes = true;  // the caller's line may carry his screen's changes
    std::optional<int> line_speed;  // a pace of the caller's own (else the system's)
    std::FILE *record = nullptr;    // a copy of every byte sent to the caller
    // The call's refusals (no node, a node that cannot be set up) also on standard error, as
    // the log has them: a server's calls, whose standard error is the sysop's (a systemd unit's
    // journal). A starter that says result.error itself leaves it off.
    bool refusals_on_stderr = false;
};

struct CallResult {
    enum class End {
        NoNode,    // every node was busy, or the node could not be had (error)
        NotTaken,  // the host could not be set up for the caller (error)
        NoLogin,   // the caller did not log in (error)
        Done,      // the call ran to its end
    };
    End end = End::NotTaken;
    int node = 0;
    loader::Outcome outcome = loader::Outcome::Ran;  // of the plug-in the call named
    std::string error;                               // why, for the one who started the call
};

// Runs the call on the door's line to its end.
CallResult RunCall(const config::System &system, const CallSetup &setup, Door &door);

}  // namespace call
