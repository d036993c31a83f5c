// work.cpp - the runs' log, lock and scan note (work.h).
#include "pexhost/ftn/work.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pexhost/services/host.h"
#include "pexhost/session/trace.h"

namespace ftn {

namespace {

constexpr const char *kLockFile = "lock";
constexpr const char *kScanWanted = "scan-wanted";

} // namespace

// The two outputs are independent: a null system skips only the log. Flushing each line shows it
// at once even when standard output is a pipe.
void Log::Line(std::string_view text) const {
    if (system != nullptr) services::WriteLogLine(*system, "ftn", text, std::time(nullptr));
    if (to_stdout) {
        const std::string shown = session::LogText(text);
        std::printf("%s\n", shown.c_str());
        std::fflush(stdout);
    }
}

// Closing the descriptor releases the flock; the lock file itself stays on disk.
RunLock::~RunLock() {
    if (fd >= 0) ::close(fd);
}

bool TakeRunLock(const Settings &settings, bool wait, RunLock *lock, std::string *error) {
    std::error_code failure;
    // A failure here is not checked, since the open below then fails and reports it.
    std::filesystem::create_directories(settings.work, failure);
    const std::filesystem::path file = settings.work / kLockFile;
    lock->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (lock->fd < 0) {
        *error = file.string() + ": cannot be made: " + std::strerror(errno);
        return false;
    }
    int taken = 0;
    // A signal can interrupt a blocking flock, so EINTR means try again.
    do {
        taken = ::flock(lock->fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (taken != 0 && errno == EINTR);
    if (taken == 0) return true;
    // An empty error with a false result tells the caller that another run holds the lock.
    error->clear();
    if (errno != EWOULDBLOCK) *error = file.string() + ": cannot be locked: " + std::strerror(errno);
    return false;
}

void WantScan(const Settings &settings) {
    // Only the file's existence counts, so several requests before a scan leave one note.
    const int fd = ::open((settings.work / kScanWanted).c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0660);
    if (fd >= 0) ::close(fd);
}

bool TakeScanWanted(const Settings &settings) {
    // One unlink both tests and removes the note, so a request made just afterwards leaves a new
    // one.
    return ::unlink((settings.work / kScanWanted).c_str()) == 0;
}

} // namespace ftn
