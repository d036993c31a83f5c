// interrupts.h - the signals that interrupt a call (SIGINT, SIGTERM, SIGHUP), as a backend sees
// them: a mark in a pipe that its waits poll on.
//
// The first signal asks the call to end (the backend asks the session to end when it finds the
// mark); a second one ends the process at once, the terminal restored first. Handlers are
// installed without SA_RESTART, so a signal ends a poll at once. SIGPIPE is ignored: a caller
// gone shows as a failed write, never as the host's death. SIGWINCH (the terminal's size
// changed) leaves a mark of its own and interrupts nothing: what the caller's terminal shows is
// no longer known to the line output. SIGHUP leaves a mark of its own too: an interruption to
// the waits that do not ask for it, the line hung up to a remote line's (a terminal's line
// closed under it), which a call may keep for its caller; it never ends the process at once.
#pragma once

#include <csignal>

namespace session {

// Installs the handlers (and makes the pipe the first time); the count starts again at 0.
void InstallInterrupts();
// Puts back the handlers that were in force before InstallInterrupts.
void RemoveInterrupts();
// The pipe's end to poll for a mark; -1 when no pipe could be made.
int InterruptFd();
// Empties the pipe: true when an interruption's mark was in it; *resized (when given) tells
// whether a resize's was, *hung_up (when given) whether a SIGHUP's was (else it counts as an
// interruption). No system call when no mark has come since the last time.
bool DrainInterrupts(bool *resized = nullptr, bool *hung_up = nullptr);
// How many interruptions have come since InstallInterrupts (signals and CountInterruption).
int Interruptions();
// An interruption that is no signal (a Ctrl-C byte from an input that is no terminal): counts
// as one; the second one ends the process with status 130.
void CountInterruption();

}  // namespace session
