// child_process.cpp - waiting for a program a menu function runs (see child_process.h).
#include "pexhost/menu/child_process.h"

#include <sys/wait.h>

#include <cerrno>

namespace menu {

int WaitForExit(pid_t child) {
    if (child < 0) return -1;
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace menu
