// atomic_file.cpp - whole-file reads, rename-based replacement, the lock of a read-modify-write.
#include "pexhost/config/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace config {
namespace {

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from `done` until the rest
        // is out.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a directory that cannot be synced costs only that.
void SyncDirectory(const std::filesystem::path &dir) {
    // A bare file name has an empty parent path, which stands for the current directory.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool ReplaceFile(const std::filesystem::path &path, const std::filesystem::path &temp,
                 const std::string &bytes, mode_t mode, std::string *error, ModeIs mode_is) {
    ::unlink(temp.c_str());  // one left by a write that stopped: made anew, it gets `mode`
    // O_EXCL makes the open fail if the name exists again, so the bytes go only into a file made
    // here.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    const char *failed = fd < 0 ? "cannot create a temporary file" : nullptr;
    int reason = errno;
    const bool exact = mode_is == ModeIs::Exact;
    // fchmod is not subject to the umask, as open's mode is. The fsync comes before the rename, so
    // that after a crash `path` does not name a file whose content never reached the disk.
    if (!failed && ((exact && ::fchmod(fd, mode) != 0) || !WriteAll(fd, bytes) ||
                    ::fsync(fd) != 0)) {
        failed = "cannot write";
        reason = errno;
    }
    // The descriptor is closed on failure too, but an earlier failure keeps its own reason.
    if (fd >= 0 && ::close(fd) != 0 && !failed) {
        failed = "cannot write";
        reason = errno;
    }
    if (!failed && ::rename(temp.c_str(), path.c_str()) != 0) {
        failed = "cannot replace";
        reason = errno;
    }
    if (failed) {
        if (error) *error = path.string() + ": " + failed + ": " + std::strerror(reason);
        // A negative fd means no temporary file was made here, so there is none to remove.
        if (fd >= 0) ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(path.parent_path());
    return true;
}

bool ReadWholeFile(const std::filesystem::path &path, std::string *bytes, bool *missing) {
    if (missing) *missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is read right after the failed open; only ENOENT counts as missing, so a file
        // without read permission is not mistaken for an absent one.
        if (missing) *missing = errno == ENOENT;
        return false;
    }
    // Cleared only once the file is open: a failed open leaves *bytes as it was, while a failed
    // read leaves the part read so far.
    bytes->clear();
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

FileLock::FileLock(const std::filesystem::path &file) {
    // The lock has a file of its own because ReplaceFile's rename puts a new inode at `file`; a
    // lock on the old inode would not stop a process that opens the new one.
    std::filesystem::path lock = file;
    lock += ".lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = lock.string() + ": cannot be opened: " + std::strerror(errno);
        return;
    }
    // flock waits for the holder. A signal may interrupt the wait, which is then taken up again.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = lock.string() + ": cannot be locked: " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

// The constructor cannot return a failure, so it keeps the text in error_; callers ask here before
// they change the file.
bool FileLock::held(std::string *error) const {
    if (fd_ < 0 && error) *error = error_;
    return fd_ >= 0;
}

}  // namespace config
