// web_call.h - a web connection in a process of its own: the page's requests (web/http_door.h)
// and, once the page has opened its WebSocket, the call on it, with the same node lock, login,
// menu, limits and log as a telnet caller's (call/call.h).
//
// Before the call the server checks the caller's address as it does a telnet caller's (calls
// from it on already): the connection's process asks on the control socket the server made for
// it (SOCK_SEQPACKET) with kAskToCall; the server answers whether it may, and when not, the
// words that tell the caller why, which his terminal shows before the WebSocket closes. Until
// it asks, the connection is no call: a page loading its files never keeps a caller out.
#pragma once

#include <string>

#include "pexhost/config/system.h"

namespace serve {

inline constexpr char kAskToCall = 'C';

struct WebConnectionSetup {
    int fd = -1;          // the connection; the process closes it
    int control_fd = -1;  // the control socket to the server
    std::string address;  // where it comes from
    int nodes = 1;        // the server's nodes are 1 to nodes
};

// Runs the connection to its end; the process's exit status (0 served, 1 a call could not run).
int RunWebConnection(const config::System &system, const WebConnectionSetup &setup);

// The server's answer to a call's request: whether it may call, else `refusal`; false when the
// connection's process is gone.
bool SendCallAnswer(int control_fd, bool admitted, const std::string &refusal);

}  // namespace serve
