// program.h - a program the host runs for the caller while it waits (sz for a download, the
// sysop's editor for a post): its start on given descriptors and the wait for its end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace session {

// Starts argv (argv[0] is the program's path) with `in_fd` as its standard input and `out_fd`
// as its standard output, the rest of the host's descriptors closed on exec; the interrupting
// signals and SIGPIPE as a fresh program has them. The child's process id, -1 when no process
// could be made (a program that cannot run ends with status 127).
pid_t StartProgram(const std::vector<std::string> &argv, int in_fd, int out_fd);

// The exit status of `child` (from fork; below 0 when the fork failed) once it has ended, the
// wait going on through signals; -1 when it did not run to a normal exit.
int WaitForExit(pid_t child);

}  // namespace session
