// steady_ms.h - the monotonic clock in milliseconds, which the real-time backends count by.
#pragma once

#include <cstdint>
#include <ctime>

namespace session {

inline int64_t SteadyMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The same clock at the kernel's tick (a millisecond or a few), far cheaper to read: for
// decisions that many calls a second make and that no finer grain changes.
inline int64_t SteadyCoarseMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace session
