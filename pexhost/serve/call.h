// call.h - one telnet caller in a process of his own: the process the server forks for each
// connection (the plug-ins keep static state per process, so two callers never share one).
//
// Order: the call's login slots (login_slots.h: a caller who has not logged in holds no node,
// and his address and the server have their limits of logins under way), a look whether any
// node is free (a board whose every node is held says so at once), the host for the caller
// without a node, the telnet backend and its negotiation, the character set from the terminal
// type, a word when the window is smaller than the board needs, the login (or registration)
// under the log's name "login PROCESS"; then the node (the lowest free one from 1 to the
// server's last, by the node locks that `pexhost run` takes too; a caller who finds none is
// told that all nodes are busy), the mail scan, the caller's menu; at the end the caller's
// record and the node's work files are put in order, the end is logged and the connection
// closed.
// SIGTERM (the server shutting down) asks the plug-ins to end: they end from any depth at their
// next service call, the caller is told, his record is saved. A dropped connection is carrier
// lost: the plug-in ends at its next key wait, nothing saved is lost.
#pragma once

#include <string>

#include "pexhost/config/system.h"
#include "pexhost/session/session.h"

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

// A caller's line as the call uses it, whatever door he came by: the telnet connection here,
// the web page's WebSocket in the web door.
class CallLine {
public:
    virtual ~CallLine() = default;
    virtual session::Backend &backend() = 0;
    // The door's name for the node's description: "telnet", "web".
    virtual std::string door() const = 0;
    // Opens the line once the host is set up (a protocol's negotiation, the interrupts).
    virtual void Open(session::Session &session) = 0;
    // True when the caller's terminal is to be sent CP437.
    virtual bool Cp437(const config::System &system) const = 0;
    // The caller's terminal for the log line of the call: "terminal xterm (UTF-8), window 80x24".
    virtual std::string Describe(bool cp437) const = 0;
    // The caller's window; 0 when not known.
    virtual int columns() const = 0;
    virtual int rows() const = 0;
    // Sends what is left and closes the line.
    virtual void Close(session::Session &session) = 0;
};

// The call on a line (setup.fd is the line's own business): the same login, menu, limits and
// log for every door.
int RunCallOn(const config::System &system, const CallSetup &setup, CallLine &line);

}  // namespace serve
