// readiness.cpp - the checks before the server listens (see readiness.h).
#include "pexhost/serve/readiness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "pexhost/call/node.h"
#include "pexhost/mail/posting.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/services/host.h"
#include "pexhost/session/node_lock.h"

namespace serve {
namespace {

// What a probe writes: more than a lock line or a log line, as much as a short MSGTMP.
constexpr size_t kProbeBytes = 8192;
constexpr const char *kProbeFile = "serve-check.tmp";

// A file of kProbeBytes written to disk in `directory` and removed again.
bool DirectoryTakesFiles(const std::filesystem::path &directory, std::string *why) {
    const std::filesystem::path probe = directory / kProbeFile;
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string bytes(kProbeBytes, '\0');
    const bool written = fd >= 0 &&
                         ::write(fd, bytes.data(), bytes.size()) ==
                             static_cast<ssize_t>(bytes.size()) &&
                         ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    if (!written) *why = "files cannot be written in " + directory.string() + ": " +
                         std::strerror(error);
    return written;
}

// Every area's base that is there can be opened for writing (lastread, posts).
bool BasesTakeWrites(const config::System &system, std::string *why) {
    for (const config::Area &area : system.areas) {
        if (!mail::BaseExists(area)) continue;  // made by its first post
        msgbase::Base base;
        if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &base) !=
            msgbase::Status::Ok) {
            *why = "the message base of area " + std::to_string(area.number) +
                   " cannot be written: " + base.error;
            return false;
        }
    }
    return true;
}

}  // namespace

bool CanTakeACall(const config::System &system, int nodes, std::string *why) {
    session::NodeLock lock;
    int node = 0;
    if (!lock.TakeLowestFree(session::NodeLockDirectory(system.root), 1, nodes,
                             {"", "", "serve check"}, &node, why)) {
        // Nodes the sysop holds now are free for callers later; a lock that fails is not.
        if (!session::EveryNodeInUse(session::NodeLockDirectory(system.root), 1, nodes)) {
            return false;
        }
        node = 1;
    }
    dosfs::DriveMap drives;
    if (!call::SetUpNode(system, node, &drives, why)) return false;
    std::filesystem::path work;
    if (!call::HostDirectory(drives, system.work_dir, &work, why)) return false;
    std::string log_error;
    services::WriteLogLine(system, "serve", "Starting: a call can be taken",
                           static_cast<int64_t>(std::time(nullptr)), &log_error);
    if (!log_error.empty()) {
        *why = log_error;
        return false;
    }
    return DirectoryTakesFiles(work, why) && DirectoryTakesFiles(system.root, why) &&
           BasesTakeWrites(system, why);
}

}  // namespace serve
