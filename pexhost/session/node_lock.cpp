// node_lock.cpp - taking, describing and giving back a node; reading every node's state (the
// lock file's line format is in node_lock.h).
#include "pexhost/session/node_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <sstream>

#include "pexhost/common/local_time.h"

namespace session {
namespace {

namespace fs = std::filesystem;

constexpr const char *kLockSuffix = ".lock";
constexpr size_t kLargestLine = 4096;
constexpr int64_t kHighestFileNumber = 65535;
// Each try to take a node whose file was removed under it opens the file anew; this many
// removals in a row mean something keeps removing it.
constexpr int kMostTakes = 8;

fs::path LockFile(const fs::path &directory, int node) {
    return directory / (std::to_string(node) + kLockSuffix);
}

// The whole text must be a number: "12x" is refused because parsing stops before the end, though
// *value is 12 by then. A number too large for 64 bits is refused as well.
bool ToNumber(const std::string &text, int64_t *value) {
    const char *end = text.data() + text.size();
    const auto [next, failure] = std::from_chars(text.data(), end, *value);
    return failure == std::errc() && next == end && !text.empty();
}

// The node of a lock file's name ("12.lock"); 0 for any other name ("012.lock" among them).
int NodeOfName(const std::string &name) {
    const size_t suffix_size = std::strlen(kLockSuffix);
    if (name.size() <= suffix_size) return 0;
    int64_t number = 0;
    if (!ToNumber(name.substr(0, name.size() - suffix_size), &number) || number < 1 ||
        number > kHighestFileNumber || name != std::to_string(number) + kLockSuffix) {
        return 0;
    }
    return static_cast<int>(number);
}

// The nodes that have a lock file in the folder, ascending: one read of the folder.
std::vector<int> NodesWithFiles(const fs::path &directory) {
    std::vector<int> nodes;
    std::error_code failure;
    for (fs::directory_iterator it(directory, failure), end; !failure && it != end;
         it.increment(failure)) {
        if (const int node = NodeOfName(it->path().filename().string()); node > 0) {
            nodes.push_back(node);
        }
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// True while the open file is still the one the folder names at `path` (its holder gives a
// node back by removing it).
bool StillInFolder(int fd, const fs::path &path) {
    struct stat open_file {}, named {};
    return fstat(fd, &open_file) == 0 && open_file.st_nlink > 0 &&
           ::stat(path.c_str(), &named) == 0 && named.st_dev == open_file.st_dev &&
           named.st_ino == open_file.st_ino;
}

// A lock on the whole file, of `type`, for fcntl.
struct flock WholeFile(short type) {
    // The empty braces zero l_pid too, which the F_OFD_ commands demand; with anything else there
    // fcntl fails with EINVAL.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 means up to the end of the file however far it grows, so a lock taken on an empty
    // file also covers the line written later.
    lock.l_len = 0;
    return lock;
}

// A text as one field of the line: no tabs, no line ends, no other control characters.
std::string Field(const std::string &text) {
    std::string out = text;
    for (char &c : out) {
        // The cast keeps bytes of 0x80 and up, the parts of UTF-8 letters, from counting as
        // negative and being blanked where char is signed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

std::string Line(int64_t pid, int64_t since, const NodeCall &call) {
    return std::to_string(pid) + '\t' + std::to_string(since) + '\t' + Field(call.caller) + '\t' +
           Field(call.plugin) + '\t' + Field(call.from) + '\t' +
           std::to_string(call.waiting_until) + '\n';
}

// Writes over the old line from offset 0 and cuts the file afterwards: a 40-byte line over a
// 60-byte one leaves 20 stale bytes until ftruncate, and a reader coming in between stops at the
// new line's LF.
bool WriteLine(int fd, const std::string &line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t put = pwrite(fd, line.data() + done, line.size() - done,
                                   static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        // A write of nothing counts as failure too, or the loop would never end.
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return ftruncate(fd, static_cast<off_t>(line.size())) == 0;
}

std::string ReadLine(int fd) {
    char buffer[kLargestLine];
    const ssize_t got = pread(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    std::string text(buffer, static_cast<size_t>(got));
    const size_t end = text.find('\n');
    // Without its LF a line may be half written, so it counts as none.
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

// Fills *state from a line; false when it is not one (a holder that has not written yet).
bool ParseLine(const std::string &line, NodeState *state) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() < 5 || !ToNumber(fields[0], &state->pid) ||
        !ToNumber(fields[1], &state->since)) {
        return false;
    }
    state->call = {fields[2], fields[3], fields[4], 0};
    if (fields.size() >= 6) ToNumber(fields[5], &state->call.waiting_until);
    return true;
}

std::string LocalTime(int64_t seconds) { return common::LocalTimeText(seconds, "%Y-%m-%d %H:%M"); }

// "node 2 is in use by Ann Able (PELLIX from console since 2024-05-01 12:03, process 4711)".
std::string InUse(int node, const std::string &line) {
    std::string text = "node " + std::to_string(node) + " is in use";
    NodeState holder;
    if (!ParseLine(line, &holder)) return text + " by another run";
    if (!holder.call.caller.empty()) text += " by " + holder.call.caller;
    return text + " (" + holder.call.plugin + " from " + holder.call.from + " since " +
           LocalTime(holder.since) + ", process " + std::to_string(holder.pid) + ")";
}

}  // namespace

fs::path NodeLockDirectory(const fs::path &system_root) { return system_root / "nodes"; }

NodeLock::Outcome NodeLock::TryTake(const fs::path &directory, int node, const NodeCall &call,
                                    std::string *error) {
    Release();
    const fs::path path = LockFile(directory, node);
    for (int take = 0; take < kMostTakes; ++take) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (fd < 0) {
            *error = "the lock file " + path.string() + " of node " + std::to_string(node) +
                     " cannot be opened: " + std::strerror(errno);
            return Outcome::Failed;
        }
        struct flock lock = WholeFile(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int why = errno;
            if (why == EAGAIN || why == EACCES) {
                *error = InUse(node, ReadLine(fd));
                ::close(fd);
                return Outcome::InUse;
            }
            *error = "node " + std::to_string(node) + " cannot be locked (" + path.string() +
                     "): " + std::strerror(why);
            ::close(fd);
            return Outcome::Failed;
        }
        if (!StillInFolder(fd, path)) {  // given back and removed between the open and the lock
            ::close(fd);
            continue;
        }
        fd_ = fd;
        node_ = node;
        path_ = path;
        since_ = static_cast<int64_t>(std::time(nullptr));
        if (!Describe(call)) {
            *error =
                "the lock file " + path.string() + " cannot be written: " + std::strerror(errno);
            Release();
            return Outcome::Failed;
        }
        return Outcome::Taken;
    }
    *error = "node " + std::to_string(node) + " cannot be locked: its lock file " +
             path.string() + " is removed as soon as it is made";
    return Outcome::Failed;
}

bool NodeLock::Take(const fs::path &directory, int node, const NodeCall &call,
                    std::string *error) {
    std::error_code failure;
    fs::create_directories(directory, failure);
    return TryTake(directory, node, call, error) == Outcome::Taken;
}

bool NodeLock::TakeLowestFree(const fs::path &directory, int first, int last,
                              const NodeCall &call, int *node, std::string *error) {
    std::error_code failure;
    fs::create_directories(directory, failure);
    const std::vector<int> with_files = NodesWithFiles(directory);
    for (const bool left_by_a_killed_run : {false, true}) {
        for (int candidate = first; candidate <= last; ++candidate) {
            if (std::binary_search(with_files.begin(), with_files.end(), candidate) !=
                left_by_a_killed_run) {
                continue;
            }
            switch (TryTake(directory, candidate, call, error)) {
                case Outcome::Taken:
                    *node = candidate;
                    return true;
                case Outcome::InUse:
                    continue;
                case Outcome::Failed:
                    return false;
            }
        }
    }
    *error = "every node from " + std::to_string(first) + " to " + std::to_string(last) +
             " is in use";
    return false;
}

bool NodeLock::Describe(const NodeCall &call) {
    call_ = call;
    return fd_ >= 0 && WriteLine(fd_, Line(static_cast<int64_t>(getpid()), since_, call));
}

void NodeLock::Release() {
    if (fd_ < 0) return;
    // Removed while the lock still holds it, so that no other run removes a file it took;
    // should that fail, the line is emptied, and the lock, which readers ask about first, goes
    // all the same.
    if (::unlink(path_.c_str()) != 0) {
        [[maybe_unused]] const int emptied = ftruncate(fd_, 0);
    }
    ::close(fd_);
    fd_ = -1;
    node_ = 0;
    call_ = {};
    path_.clear();
}

std::vector<NodeState> ReadNodeStates(const fs::path &directory) {
    std::vector<NodeState> states;
    for (const int node : NodesWithFiles(directory)) {
        const int fd = ::open(LockFile(directory, node).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;  // given back since the folder was read
        NodeState state;
        state.node = node;
        struct flock probe = WholeFile(F_WRLCK);
        state.in_use = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        if (state.in_use) ParseLine(ReadLine(fd), &state);
        ::close(fd);
        states.push_back(state);
    }
    return states;
}

int RemoveStaleNodeLocks(const fs::path &directory) {
    int removed = 0;
    for (const int node : NodesWithFiles(directory)) {
        const fs::path path = LockFile(directory, node);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        struct flock lock = WholeFile(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0 && StillInFolder(fd, path) &&
            ::unlink(path.c_str()) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

namespace {

// True when every node from `first` to `last` is in use, a node whose call waits for its caller
// counted only with `waiting`.
bool EveryNodeHeld(const fs::path &directory, int first, int last, bool waiting) {
    int busy = 0;
    for (const NodeState &state : ReadNodeStates(directory)) {
        if (!state.in_use || state.node < first || state.node > last) continue;
        if (!waiting && state.call.waiting_until > 0) return false;
        ++busy;
    }
    return busy > last - first;
}

}  // namespace

bool EveryNodeInUse(const std::filesystem::path &directory, int first, int last) {
    return EveryNodeHeld(directory, first, last, true);
}

bool EveryNodeInUseNoneWaiting(const std::filesystem::path &directory, int first, int last) {
    return EveryNodeHeld(directory, first, last, false);
}

}  // namespace session
