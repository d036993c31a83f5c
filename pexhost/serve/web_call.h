// web_call.h - a web connection in a process of its own: the page's requests (web/http_door.h)
// and, once the page has opened its WebSocket, a node from the server and the call on it, with
// the same login, menu, limits and log as a telnet caller's (call.h).
//
// The node comes from the server, which alone knows which nodes are taken: the connection's
// process asks on the control socket the server made for it (SOCK_SEQPACKET) with
// kAskForNode; the server answers with the node (above 0) or 0 and the words that tell the
// caller why not (every node busy, too many calls from his address), which his terminal shows
// before the WebSocket closes. Until it asks, the connection takes no node: a page loading its
// files never keeps a caller out.
#pragma once

#include <string>

#include "pexhost/config/system.h"

namespace serve {

inline constexpr char kAskForNode = 'N';

struct WebConnectionSetup {
    int fd = -1;          // the connection; the process closes it
    int control_fd = -1;  // the control socket to the server
    std::string address;  // where it comes from
};

// Runs the connection to its end; the process's exit status (0 served, 1 a call could not run).
int RunWebConnection(const config::System &system, const WebConnectionSetup &setup);

// The server's answer to a node request: `node`, or 0 and `refusal`; false when the
// connection's process is gone.
bool SendNodeAnswer(int control_fd, int node, const std::string &refusal);

}  // namespace serve
