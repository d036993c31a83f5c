// file_copy.cpp - copies with the host's modes and the reason of a failure (see file_copy.h).
#include "pexhost/cli/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

namespace fs = std::filesystem;

// Every byte of `in` written to `out`; errno tells why when not.
bool CopyBytes(int in, int out) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        // A signal that interrupts the call before any byte was moved is no failure; the same read
        // is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // write may take less than it was offered: of 65536 bytes, after 40000 were taken, the
        // next turn offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A write of 0 bytes sets no errno, so one is set here; CopyFile would otherwise
                // report a stale reason.
                if (put == 0) errno = ENOSPC;
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

bool CopyFile(const fs::path &from, const fs::path &to, mode_t mode, std::string *error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = std::strerror(errno);
        return false;
    }
    ::unlink(to.c_str());  // made anew, so that the mode given is the one it gets
    // O_EXCL makes the open fail if something stands at `to` again after the unlink, rather than
    // write into a file with another mode.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    bool copied = out >= 0 && CopyBytes(in, out);
    // Kept at once, since the close calls below may change errno.
    int reason = errno;
    // Some file systems report a failed write only at close, so that counts as a failed copy; an
    // earlier failure keeps its own reason.
    if (out >= 0 && ::close(out) != 0 && copied) {
        copied = false;
        reason = errno;
    }
    ::close(in);
    if (!copied) {
        *error = std::strerror(reason);
        // Removed only if this call created it.
        if (out >= 0) ::unlink(to.c_str());
    }
    return copied;
}

bool CopyTree(const fs::path &from, const fs::path &to, std::string *error) {
    // A folder that is there already is filled further, and files of the same name in it are
    // replaced.
    if (::mkdir(to.c_str(), kProgramMode) != 0 && errno != EEXIST) {
        *error = "cannot create " + to.string() + ": " + std::strerror(errno);
        return false;
    }
    std::error_code failure;
    for (const fs::directory_entry &entry : fs::directory_iterator(from, failure)) {
        const fs::path target = to / entry.path().filename();
        // Looks at the entry itself, not at what a link points to, so links match neither branch
        // below.
        const fs::file_status status = entry.symlink_status(failure);
        if (fs::is_directory(status)) {
            // The inner call's error already names its file, so it goes up unchanged.
            if (!CopyTree(entry.path(), target, error)) return false;
        } else if (fs::is_regular_file(status) &&
                   !CopyFile(entry.path(), target, kCopiedFileMode, error)) {
            *error = "cannot copy " + entry.path().string() + ": " + *error;
            return false;
        }
    }
    if (failure) {
        *error = "cannot read " + from.string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace cli
