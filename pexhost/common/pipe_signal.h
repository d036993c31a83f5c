// pipe_signal.h - writing into a pipe or FIFO whose reader may be gone: SIGPIPE held back, so
// that the write fails (EPIPE) instead of ending the process.
#pragma once

#include <csignal>

namespace common {

// Holds SIGPIPE back in this thread for its lifetime and takes away one the writes raised.
class PipeSignalGuard {
public:
    PipeSignalGuard();
    ~PipeSignalGuard();
    PipeSignalGuard(const PipeSignalGuard &) = delete;
    PipeSignalGuard &operator=(const PipeSignalGuard &) = delete;

private:
    sigset_t pipe_;
    sigset_t saved_;
    bool was_pending_ = false;
};

}  // namespace common
