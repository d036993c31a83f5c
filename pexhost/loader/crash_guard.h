// crash_guard.h - surviving a plug-in's fault.
//
// A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) in a plug-in's code is caught on an
// alternate signal stack (so a plug-in that overflowed its stack is caught too) and jumps back
// to where the host called the plug-in: the run ends there as a crash and the caller goes on.
// A fault of the host's own code, outside any run or inside a service that a plug-in called
// (services::g_host_code), is never blamed on the plug-in: the host's state cannot be trusted
// after it, so the terminal is restored, one line goes to standard error, and the process dies
// of the fault as it would have.
#pragma once

#include "abi/pex_abi.h"

namespace loader {

// Installs the handlers and the alternate stack; once per process, before the first run.
void InstallCrashGuard();

// Calls the plug-in's entry; 0 when it returned, else the number of the signal that ended it.
int CallGuarded(PexEntry entry, const PexServiceTable *table, void *const *data, int argc,
                char **argv);

}  // namespace loader
