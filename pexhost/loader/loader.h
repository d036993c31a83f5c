// loader.h - running a plug-in: find it, check it, load it, run it, unload it.
//
// A name that is one of the host's own actions (host.h, HostAction) runs that action, traced as
// `action NAME ARGS` and `action end NAME`; the plug-in directory is not looked in then.
// Otherwise RunPlugin looks the name up in the plug-in directory, checks the file before any of its code
// runs, loads it with dlopen (a private copy when an outer run already has the same file
// loaded, so each run starts with fresh static state), calls its entry point with argv[0] = the
// name as asked, and ends the run whichever way it ends: return, end from any depth, the host's
// end, or a crash. Then the run's memory, files and key hooks are released and the file is
// unloaded. A plug-in that cannot run is refused with one log line and the trace event
// `refused` (the same line in *refusal, when asked for); the caller simply goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pexhost/services/host.h"

namespace loader {

enum class Outcome { Ran, Refused, Crashed };

// The host action of that name (with or without ".PEX", any case); nullptr when there is none.
const services::HostAction *FindAction(const services::Host &host, std::string_view name);
// Whether the name runs here: a host action, or a plug-in of the plug-in directory.
bool Runnable(const services::Host &host, std::string_view name);

Outcome RunPlugin(services::Host &host, std::string_view name,
                  const std::vector<std::string> &arguments, std::string *refusal = nullptr);

}  // namespace loader
