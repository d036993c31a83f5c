// server.h - `pexhost serve`'s own process: it listens, takes calls and looks after the
// processes of the callers; it runs no plug-in itself, so no caller's fault can reach it.
//
// Each connection gets a process of its own (fork; telnet_door.h runs the call there), and a
// send buffer of kSendBufferBytes. A newsreader's connection to the news door gets one too
// (nntp/door.h), after the same check of its address as below; it takes no node. A connection
// to the web door gets one too (web_call.h): it serves the page's files and asks the server
// whether it may call once the page opens its WebSocket; the same check of the address as
// below answers it. Web connections are bounded per address and in all (web/limits.h); a new
// one takes the place of a page's connection that has not called (the oldest of the address
// that has the most) rather than be refused, so that pages never keep a WebSocket out. Before
// that the server checks the caller's address: with `per_address` calls from it on already,
// the caller is told so and disconnected. The call's process takes its login slots and, once
// its caller has logged in, its node (call/call.h).
// Every call is logged when it comes and when its process ends (a process that died of a
// signal says which).
//
// SIGTERM, SIGINT or SIGHUP: the server takes no more calls and sends SIGTERM to every call's
// process; each tells its caller, ends its plug-ins (innermost first, as they unwind), saves
// the caller's record and closes. The server waits up to kShutdownGraceSeconds for them, then
// ends those left with SIGKILL (what they saved is kept; their nodes are free once they are
// gone), and exits. A second signal ends the waiting at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pexhost/config/system.h"

namespace serve {

inline constexpr int kShutdownGraceSeconds = 30;
// The send buffer of every caller's connection (the kernel keeps twice this for its own
// accounting): what waits there for a caller who takes nothing is bounded.
inline constexpr int kSendBufferBytes = 64 * 1024;

// The doors the server listens at: each is a listening socket and the way its connections are
// taken (a process of their own: telnet_door.h, web_call.h, nntp/door.h).
enum class DoorKind { Telnet, Web, News };
struct ListeningDoor {
    DoorKind kind = DoorKind::Telnet;
    int fd = -1;        // the listening socket
    std::string bound;  // what it listens on, for the log
};

struct ServerSetup {
    std::vector<ListeningDoor> doors;
    int nodes = 1;  // nodes 1 to nodes take callers
};

// Serves until a signal ends it; the exit status.
int RunServer(const config::System &system, const ServerSetup &setup);

// One line of the server in the system log ("[serve]") and on standard error, where the
// sysop sees it also when the log cannot be written (a systemd unit's journal). A call's
// process says its refusals so too, as `who` (its node, or "serve" before it has one), at the
// time `seconds` (its backend's clock; -1: now).
void ServerLog(const config::System &system, const std::string &text,
               const std::string &who = "serve", int64_t seconds = -1);

}  // namespace serve
