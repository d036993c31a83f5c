// terminal_guard.h - the console's terminal mode, and its restoration on every way out.
//
// EnterRawMode saves the terminal's settings and switches it to raw mode; RestoreTerminal puts
// the saved settings back. RestoreTerminal is async-signal-safe and may run more than once: it
// is called at a normal exit (atexit), from the handlers of the interrupting signals, and from
// the crash handler before the host dies of a fault of its own.
#pragma once

namespace session {

// Raw mode on `fd`; false when fd is no terminal (then nothing is changed or restored). With
// `interrupt_key` the terminal keeps Ctrl-C as the interrupt (SIGINT), and nothing else: so
// Ctrl-C reaches the host even while a plug-in computes without asking for input.
bool EnterRawMode(int fd, bool interrupt_key);
void RestoreTerminal();

}  // namespace session
