// child_process.h - waiting for a program a menu function runs (sz for a download, the sysop's
// editor for a post) while the host waits.
#pragma once

#include <sys/types.h>

namespace menu {

// The exit status of `child` (from fork; below 0 when the fork failed) once it has ended, the
// wait going on through signals; -1 when it did not run to a normal exit.
int WaitForExit(pid_t child);

}  // namespace menu
