// pipe_signal.cpp - SIGPIPE held back while a pipe is written (see pipe_signal.h).
#include "pexhost/common/pipe_signal.h"

#include <pthread.h>

#include <ctime>

namespace common {

PipeSignalGuard::PipeSignalGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    // The old mask is saved, since the thread may have had SIGPIPE blocked already.
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    sigset_t pending;
    // A SIGPIPE pending before the guard is not ours to take.
    was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

PipeSignalGuard::~PipeSignalGuard() {
    sigset_t pending;
    if (!was_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec no_wait{};
        // The signal must be consumed before the mask is restored, or it would be delivered then.
        sigtimedwait(&pipe_, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace common
