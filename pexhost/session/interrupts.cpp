// interrupts.cpp - the interrupting signals' handlers and their pipe (see interrupts.h).
#include "pexhost/session/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pexhost/session/terminal_guard.h"

namespace session {
namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = sizeof kInterruptSignals / sizeof kInterruptSignals[0];

constexpr char kInterruptMark = 's';
constexpr char kResizeMark = 'w';
constexpr char kHangupMark = 'h';

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_interrupts = 0;
// Marks written into the pipe, and how many of them the last drain took: a wait that looks at
// the pipe on every pass reads it only when a mark came (counted after it is written, so that
// none is missed).
volatile sig_atomic_t g_marks = 0;
sig_atomic_t g_marks_drained = 0;
struct sigaction g_previous[kSignalCount];
struct sigaction g_previous_resize;
struct sigaction g_previous_hangup;

// The second interruption ends the process at once; the first leaves a mark in the pipe.
void OnInterruptSignal(int signal_number) {
    const int saved_errno = errno;
    g_interrupts = g_interrupts + 1;
    if (g_interrupts >= 2) {
        RestoreTerminal();
        _exit(128 + signal_number);
    }
    if (g_pipe[1] >= 0) {
        [[maybe_unused]] ssize_t written = write(g_pipe[1], &kInterruptMark, 1);
        g_marks = g_marks + 1;
    }
    errno = saved_errno;
}

// Leaves `mark` in the pipe.
void Mark(char mark) {
    const int saved_errno = errno;
    if (g_pipe[1] >= 0) {
        [[maybe_unused]] ssize_t written = write(g_pipe[1], &mark, 1);
        g_marks = g_marks + 1;
    }
    errno = saved_errno;
}

void OnResizeSignal(int) { Mark(kResizeMark); }

void OnHangupSignal(int) { Mark(kHangupMark); }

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
    // A resize breaks no system call off: the waits that care see its mark in the pipe.
    action.sa_handler = OnHangupSignal;
    sigaction(SIGHUP, &action, &g_previous_hangup);
    action.sa_handler = OnResizeSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &g_previous_resize);
    std::signal(SIGPIPE, SIG_IGN);
}

void RemoveInterrupts() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kInterruptSignals[i], &g_previous[i], nullptr);
    sigaction(SIGHUP, &g_previous_hangup, nullptr);
    sigaction(SIGWINCH, &g_previous_resize, nullptr);
}

int InterruptFd() { return g_pipe[0]; }

bool DrainInterrupts(bool *resized, bool *hung_up) {
    const sig_atomic_t marks = g_marks;
    if (g_pipe[0] < 0 || marks == g_marks_drained) return false;
    g_marks_drained = marks;
    char drain[16];
    bool interrupted = false;
    for (ssize_t got; (got = read(g_pipe[0], drain, sizeof drain)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (drain[i] == kResizeMark) {
                if (resized != nullptr) *resized = true;
            } else if (drain[i] == kHangupMark && hung_up != nullptr) {
                *hung_up = true;
            } else {
                interrupted = true;
            }
        }
    }
    return interrupted;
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
