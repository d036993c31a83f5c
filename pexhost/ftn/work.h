// work.h - what the tosser's and the scanner's runs share: their log, the lock that lets one
// of them run at a time, and the note a post leaves when it wants a scan while one runs.
//
// The lock is an flock on "<system>/ftn/lock"; the note is "<system>/ftn/scan-wanted", which
// the run holding the lock takes before it ends. Log lines go to the system's log (as
// "[ftn]") and, for a command, to standard output.
#pragma once

#include <string>
#include <string_view>

#include "pexhost/config/system.h"
#include "pexhost/ftn/settings.h"

namespace ftn {

struct Log {
    const config::System *system = nullptr;
    bool to_stdout = true;
    // One line: its control bytes are shown escaped, as the host's log shows them.
    void Line(std::string_view text) const;
};

// The lock of one run at a time, held while it lives.
struct RunLock {
    int fd = -1;
    RunLock() = default;
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;
    ~RunLock();
};
// Takes the lock, waiting for it when `wait`; false when it is held (not waiting) or with
// *error when the work folder cannot be made.
bool TakeRunLock(const Settings &settings, bool wait, RunLock *lock, std::string *error);

// Leaves the note that a scan is wanted; TakeScanWanted removes it and says whether it was there.
void WantScan(const Settings &settings);
bool TakeScanWanted(const Settings &settings);

} // namespace ftn
