// program.cpp - starting a program on the caller's line and waiting for it (see program.h).
#include "pexhost/session/program.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "pexhost/session/steady_ms.h"

namespace session {
namespace {

// Runs a child program on given descriptors, then waits for it or stops it. Both StartProgram
// overloads go through Start, which builds the argument array before fork, so the child only has
// to set up its own process and call execv. WaitForExit and StopProgram both reap the child, so
// its process id goes to one of them, once.
constexpr int64_t kStopGraceMs = 2000;

// In the child: the program's descriptors, signals and mask as a fresh program has them.
void PrepareChild(int in_fd, int out_fd) {
    // The descriptors may already be 0 and 1; dup2 of a descriptor onto itself keeps it open.
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0) _exit(127);
    // execv resets caught signals to their defaults but leaves ignored ones ignored, so each is
    // reset here.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGXFSZ}) {
        std::signal(signal_number, SIG_DFL);
    }
    // The signal mask survives execv too; a signal left blocked would stay pending in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t Start(const std::vector<std::string> &argv, int in_fd, int out_fd,
            const std::filesystem::path &dir, uint64_t most_bytes) {
    if (argv.empty()) return -1;
    std::vector<char *> words;
    for (const std::string &word : argv) words.push_back(const_cast<char *>(word.c_str()));
    words.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0) return child;
    PrepareChild(in_fd, out_fd);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (most_bytes > 0) {
        // Soft and hard limit are equal, so an unprivileged program cannot raise its own bound.
        const rlimit bound{static_cast<rlim_t>(most_bytes), static_cast<rlim_t>(most_bytes)};
        if (setrlimit(RLIMIT_FSIZE, &bound) != 0) _exit(127);
    }
    execv(words[0], words.data());
    _exit(127);
}

}  // namespace

pid_t StartProgram(const std::vector<std::string> &argv, int in_fd, int out_fd) {
    return Start(argv, in_fd, out_fd, {}, 0);
}

pid_t StartProgram(const LineProgram &program, int in_fd, int out_fd) {
    return Start(program.argv, in_fd, out_fd, program.dir, program.most_bytes);
}

// Sums sizes through the subfolders too: under a bound of 1000, files of 600 and 500 bytes fail
// together though each alone passes.
bool WithinBound(const LineProgram &program) {
    if (program.most_bytes == 0 || program.dir.empty()) return true;
    uint64_t total = 0;
    std::error_code failure;
    for (std::filesystem::recursive_directory_iterator it(program.dir, failure), end;
         !failure && it != end; it.increment(failure)) {
        std::error_code size_failure;
        if (it->is_regular_file(size_failure)) total += it->file_size(size_failure);
    }
    return total <= program.most_bytes;
}

int WaitForExit(pid_t child) {
    if (child < 0) return -1;
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    // A program killed by a signal has no exit status and gives -1.
    if (done != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void StopProgram(pid_t child) {
    kill(child, SIGTERM);
    const int64_t deadline = SteadyMs() + kStopGraceMs;
    while (SteadyMs() < deadline) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        // Without descriptors poll is just a 10 ms sleep between looks at the child.
        poll(nullptr, 0, 10);
    }
    kill(child, SIGKILL);
    WaitForExit(child);
}

}  // namespace session
