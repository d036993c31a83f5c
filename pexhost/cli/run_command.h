// run_command.h - `pexhost run`: one caller, one plug-in, at a terminal or headless.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The exit status: 0 the plug-in ran, 1 it could not run or crashed, 2 a fault of the command
// line, the system or the key script (with one message each on standard error).
int RunCommand(const std::vector<std::string> &words);

}  // namespace cli
