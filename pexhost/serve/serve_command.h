// serve_command.h - `pexhost serve [--system DIR] [--listen ADDR:PORT] [--web ADDR:PORT]
// [--nntp ADDR:PORT] [--nodes N]`: the system's server of its doors (server.h), in the
// foreground until a signal ends it.
#pragma once

#include <string>
#include <vector>

namespace serve {

extern const char *const kServeUsage;

// The exit status: 0 served and stopped, 1 it could not listen, 2 a fault of the command line
// or the system.
int ServeCommand(const std::vector<std::string> &words);

}  // namespace serve
