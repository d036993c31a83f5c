// program.cpp - starting a program on the caller's line and waiting for it (see program.h).
#include "pexhost/session/program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace session {

pid_t StartProgram(const std::vector<std::string> &argv, int in_fd, int out_fd) {
    if (argv.empty()) return -1;
    std::vector<char *> words;
    for (const std::string &word : argv) words.push_back(const_cast<char *>(word.c_str()));
    words.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0) return child;
    // The descriptors may already be 0 and 1; dup2 of a descriptor onto itself keeps it open.
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0) _exit(127);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
        std::signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(words[0], words.data());
    _exit(127);
}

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

}  // namespace session
