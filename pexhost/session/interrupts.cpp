// interrupts.cpp - the interrupting signals' handlers and their pipe (see interrupts.h).
#include "pexhost/session/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pexhost/session/terminal_guard.h"

namespace session {
namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kInterruptSignals / sizeof kInterruptSignals[0];

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_interrupts = 0;
struct sigaction g_previous[kSignalCount];

// The second interruption ends the process at once; the first leaves a mark in the pipe.
void OnInterruptSignal(int signal_number) {
    const int saved_errno = errno;
    g_interrupts = g_interrupts + 1;
    if (g_interrupts >= 2) {
        RestoreTerminal();
        _exit(128 + signal_number);
    }
    if (g_pipe[1] >= 0) {
        const char mark = 's';
        [[maybe_unused]] ssize_t written = write(g_pipe[1], &mark, 1);
    }
    errno = saved_errno;
}

}  // namespace

void InstallInterrupts() {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    g_interrupts = 0;
    struct sigaction action{};
    action.sa_handler = OnInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal ends a poll at once
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kInterruptSignals[i], &action, &g_previous[i]);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void RemoveInterrupts() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kInterruptSignals[i], &g_previous[i], nullptr);
}

int InterruptFd() { return g_pipe[0]; }

bool DrainInterrupts() {
    if (g_pipe[0] < 0) return false;
    char drain[16];
    bool any = false;
    while (read(g_pipe[0], drain, sizeof drain) > 0) any = true;
    return any;
}

int Interruptions() { return g_interrupts; }

void CountInterruption() {
    g_interrupts = g_interrupts + 1;
    if (g_interrupts >= 2) {
        RestoreTerminal();
        _exit(130);
    }
}

}  // namespace session
