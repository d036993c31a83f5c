// figures.h - what the benchmarks measure with: the seconds since a moment, and the process's
// peak resident memory so far.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace bench {

// Seconds of the steady clock since `since`.
inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The peak resident memory of this process so far, in KiB.
inline long PeakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace bench
