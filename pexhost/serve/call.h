// call.h - one telnet caller in a process of his own: the process the server forks for each
// connection (the plug-ins keep static state per process, so two callers never share one).
//
// Order: the node (the lowest free one from 1 to the server's last, by the node locks that
// `pexhost run` takes too; a caller beyond the last is told that all nodes are busy), the host
// for the caller, the telnet backend and its negotiation, the
// character set from the terminal type, a word when the window is smaller than the board needs,
// the login (or registration), the mail scan, the caller's menu; at the end the caller's record
// and the node's work files are put in order, the end is logged and the connection closed.
// SIGTERM (the server shutting down) asks the plug-ins to end: they end from any depth at their
// next service call, the caller is told, his record is saved. A dropped connection is carrier
// lost: the plug-in ends at its next key wait, nothing saved is lost.
#pragma once

#include <string>

#include "pexhost/config/system.h"

namespace serve {

// How long the telnet negotiation (terminal type, window size) may take before the call goes on
// without its answers.
inline constexpr int64_t kNegotiationMs = 2000;

struct CallSetup {
    int fd = -1;          // the caller's connection; the call closes it
    std::string address;  // where it comes from
    int nodes = 1;        // the server's nodes are 1 to nodes
};

// Runs the call to its end; the process's exit status (0: the call ran, 1: it could not).
int RunCall(const config::System &system, const CallSetup &setup);

}  // namespace serve
