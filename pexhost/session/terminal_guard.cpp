// terminal_guard.cpp - saved termios settings and their restoration.
#include "pexhost/session/terminal_guard.h"

#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace session {
namespace {

// Keeps one terminal's settings in file-wide state, so that RestoreTerminal, which takes no
// arguments, can run from atexit or a signal handler.
struct termios g_saved{};
int g_fd = -1;
volatile sig_atomic_t g_raw = 0;
bool g_atexit_registered = false;

}  // namespace

bool EnterRawMode(int fd, bool interrupt_key) {
    if (isatty(fd) == 0 || tcgetattr(fd, &g_saved) != 0) return false;
    struct termios raw = g_saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (interrupt_key) {
        // cfmakeraw cleared ISIG, and setting it revives the quit and suspend keys too; those are
        // disabled below, which leaves byte 3 (Ctrl-C).
        raw.c_lflag |= ISIG;
        raw.c_cc[VINTR] = 3;
        raw.c_cc[VQUIT] = _POSIX_VDISABLE;
        raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    }
    g_fd = fd;
    if (!g_atexit_registered) {
        std::atexit(RestoreTerminal);
        g_atexit_registered = true;
    }
    if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) return false;
    g_raw = 1;
    return true;
}

void RestoreTerminal() {
    if (g_raw == 0) return;
    // Cleared so that a later call returns without touching the terminal.
    g_raw = 0;
    tcsetattr(g_fd, TCSAFLUSH, &g_saved);
}

}  // namespace session
