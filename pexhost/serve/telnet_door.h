// telnet_door.h - the telnet door: a telnet caller's connection as a call's line (call/door.h),
// in the process the server forks for it (the plug-ins keep static state per process, so two
// callers never share one).
//
// The telnet negotiation gives the caller's terminal type (CP437 or UTF-8 by it, call/charset.h)
// and window; the call (call/call.h) does the rest.
#pragma once

#include <cstdint>
#include <string>

#include "pexhost/config/system.h"

namespace serve {

// How long the telnet negotiation (terminal type, window size) may take before the call goes on
// without its answers.
inline constexpr int64_t kNegotiationMs = 2000;

struct TelnetConnection {
    int fd = -1;          // the caller's connection; the call closes it
    std::string address;  // where it comes from
    int nodes = 1;        // the server's nodes are 1 to nodes
};

// Runs the call on the connection to its end; the process's exit status (0: the caller logged
// in, 1: not).
int RunTelnetCall(const config::System &system, const TelnetConnection &connection);

}  // namespace serve
