// handover.cpp - the folder of waiting calls, its sockets, and the messages (see handover.h).
#include "pexhost/call/handover.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "pexhost/session/interrupts.h"
#include "pexhost/session/steady_ms.h"

namespace call {
namespace {

namespace fs = std::filesystem;

constexpr const char *kFolder = "waiting";
constexpr const char *kSuffix = ".sock";
// The umask can only take bits away from this mode, so a folder made here passes the 077 test in
// OpenWaitingFolder.
constexpr mode_t kFolderMode = 0700;

// The address of `name` in the folder open as `folder`.
bool AddressOf(int folder, const std::string &name, sockaddr_un *address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The kernel resolves this through the open descriptor, so the address reaches the very folder
    // that was checked. The descriptor must stay open until bind or connect has returned.
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    // The copy below takes the ending NUL along, so a path exactly as long as sun_path is already
    // too long.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// "USER-NODE.sock"; the socket a call of `user` on `node` listens on.
std::string SocketName(int user, int node) {
    return std::to_string(user) + "-" + std::to_string(node) + kSuffix;
}

// True when `name` is a socket of `user`'s calls.
bool IsUsersSocket(const std::string &name, int user) {
    // The dash belongs to the prefix: user 1's "1-" does not match user 12's "12-3.sock".
    const std::string prefix = std::to_string(user) + "-";
    const size_t suffix = std::strlen(kSuffix);
    // At least one character must stand between prefix and suffix, so "7-.sock" fails here and the
    // range parsed below is never empty.
    if (name.size() <= prefix.size() + suffix || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
        return false;
    }
    int node = 0;
    const char *first = name.data() + prefix.size();
    const char *last = name.data() + name.size() - suffix;
    const auto [end, failure] = std::from_chars(first, last, node);
    // The number must fill the whole gap: "7-3x.sock" stops at the x and fails, as do node 0, a
    // negative node and one too large for an int.
    return failure == std::errc() && end == last && node > 0;
}

// Asks a waiting call for its facts on a fresh connection; false when it does not answer so.
bool AskFacts(int fd, int user, Reply *facts) {
    Request request{};
    request.magic = kHandoverMagic;
    request.ask = static_cast<uint8_t>(Ask::Facts);
    request.user_id = user;
    if (!SendMessage(fd, &request, sizeof request)) return false;
    const ssize_t got = ReceiveMessage(fd, facts, sizeof *facts, kHandoverAnswerMs);
    // The answer must name the same user, so a call of somebody else behind the socket is not
    // taken for this caller's.
    return got == static_cast<ssize_t>(sizeof *facts) && facts->magic == kHandoverMagic &&
           facts->answer == static_cast<uint8_t>(Answer::Facts) && facts->user_id == user;
}

// Waits until `fd` has room or something to read (`events`) within `ms`; false when the time
// is up, the wait fails or an interrupting signal's mark waits.
bool WaitFor(int fd, short events, int ms) {
    // The interrupt descriptor is only looked at, not drained, so the signal's mark is still there
    // for the code that acts on it.
    pollfd fds[2] = {{fd, events, 0}, {session::InterruptFd(), POLLIN, 0}};
    return poll(fds, 2, ms) > 0 && fds[1].revents == 0;
}

}  // namespace

fs::path WaitingFolder(const fs::path &system_root) { return system_root / kFolder; }

int OpenWaitingFolder(const fs::path &system_root, bool create, std::string *error) {
    const fs::path folder = WaitingFolder(system_root);
    // An existing entry is no error here; whether it is fit for use is decided on the opened
    // descriptor below.
    if (create && ::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        *error = "cannot make " + folder.string() + ": " + std::strerror(errno);
        return -1;
    }
    // O_NOFOLLOW refuses a symbolic link in the folder's place, and O_DIRECTORY refuses anything
    // that is not a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + folder.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    // The descriptor is examined, not the path, so what is checked is what later calls use. Mode
    // 0750 leaves 050 under the mask and is refused; 0700 leaves 0.
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        *error = folder.string() + " is not the host's alone (it must be its user's, mode 0700)";
        ::close(fd);
        return -1;
    }
    return fd;
}

int ListenForCaller(int folder, int user, int node, std::string *name, std::string *error) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("no socket: ") + std::strerror(errno);
        return -1;
    }
    *name = SocketName(user, node);
    // For user 7 on node 3 in process 4321 this is ".7-3.sock.4321". The leading dot keeps
    // IsUsersSocket from matching it while it is being set up.
    const std::string making = "." + *name + "." + std::to_string(getpid());
    sockaddr_un address{};
    // bind fails on a name that exists, so a leftover of an earlier process with the same number
    // goes first. Usually there is none, and the result does not matter.
    unlinkat(folder, making.c_str(), 0);
    // The rename must come last: a connection before listen would be refused, and ConnectToWaiting
    // takes a refusal as a dead call and removes the socket. The rename also replaces an old
    // socket of the same name in one step.
    if (!AddressOf(folder, making, &address) ||
        bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 || renameat(folder, making.c_str(), folder, name->c_str()) != 0) {
        *error = "cannot listen for the caller: " + std::string(std::strerror(errno));
        unlinkat(folder, making.c_str(), 0);
        ::close(fd);
        return -1;
    }
    // The descriptor is now the caller's to close. Closing it leaves the name in the folder, which
    // is why RemoveSocket exists.
    return fd;
}

void RemoveSocket(int folder, const std::string &name) { unlinkat(folder, name.c_str(), 0); }

int ConnectToWaiting(const fs::path &system_root, const std::string &socket_name) {
    std::string error;
    const int folder = OpenWaitingFolder(system_root, false, &error);
    if (folder < 0) return -1;
    sockaddr_un address{};
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && (!AddressOf(folder, socket_name, &address) ||
                    connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
                    !PeerIsHost(fd))) {
        // A socket whose call is gone is left by a process that could not remove it.
        if (errno == ECONNREFUSED) RemoveSocket(folder, socket_name);
        ::close(fd);
        fd = -1;
    }
    ::close(folder);
    // The folder was needed only to reach the socket; an established connection does not depend on
    // it.
    return fd;
}

std::vector<FoundCall> FindWaitingCalls(const fs::path &system_root, int user) {
    std::vector<FoundCall> calls;
    std::string error;
    const int folder = OpenWaitingFolder(system_root, false, &error);
    if (folder < 0 || user <= 0) {
        if (folder >= 0) ::close(folder);
        return calls;
    }
    // The names are gathered before any call is contacted, because ConnectToWaiting may remove
    // entries from the folder being listed.
    std::vector<std::string> names;
    // closedir also closes the descriptor the listing was opened on, so it gets a duplicate and
    // `folder` keeps its own close.
    if (DIR *listing = fdopendir(dup(folder))) {
        for (dirent *entry; (entry = readdir(listing)) != nullptr;) {
            if (IsUsersSocket(entry->d_name, user)) names.emplace_back(entry->d_name);
        }
        closedir(listing);
    }
    ::close(folder);
    for (const std::string &name : names) {
        const int fd = ConnectToWaiting(system_root, name);
        if (fd < 0) continue;
        FoundCall call{name, {}};
        // A call that gives no proper answer is left out, but its socket stays. The connection
        // serves this one question; a later request needs a new one, made with the name kept in
        // the FoundCall.
        if (AskFacts(fd, user, &call.facts)) calls.push_back(call);
        ::close(fd);
    }
    return calls;
}

bool AppendKey(std::string *payload, int pc_key, std::string_view bytes) {
    // Both checks come before the first append, so a refused key leaves the payload as it was.
    // Code 0x0148 without bytes is carried as 00 48 01.
    if (bytes.size() > 0xFF || pc_key < 0 || pc_key > 0xFFFF) return false;
    if (bytes.empty() && pc_key == 0) return false;
    *payload += static_cast<char>(bytes.size());
    *payload += static_cast<char>(pc_key & 0xFF);
    *payload += static_cast<char>(pc_key >> 8);
    *payload += bytes;
    return true;
}

std::vector<RelayKey> KeysIn(std::string_view payload) {
    std::vector<RelayKey> keys;
    for (size_t at = 0; at + kRelayKeyHead <= payload.size();) {
        // Without the cast through uint8_t, a length above 127 would turn negative where char is
        // signed, and then into a huge size.
        const size_t length = static_cast<uint8_t>(payload[at]);
        if (at + kRelayKeyHead + length > payload.size()) break;
        // The bytes 48 01 give 0x48 | 0x01 << 8 = 0x0148; the shift binds tighter than the or.
        const int pc_key = static_cast<uint8_t>(payload[at + 1]) |
                           static_cast<uint8_t>(payload[at + 2]) << 8;
        keys.push_back({pc_key, std::string(payload.substr(at + kRelayKeyHead, length))});
        at += kRelayKeyHead + length;
    }
    return keys;
}

std::string PackBound(uint64_t most_bytes, const fs::path &dir) {
    std::string payload(sizeof most_bytes, '\0');
    std::memcpy(payload.data(), &most_bytes, sizeof most_bytes);
    payload += dir.string();
    payload += '\0';
    return payload;
}

// `*rest` points into `payload`, which must outlive it. On false, none of the three results has
// been touched.
bool UnpackBound(std::string_view payload, uint64_t *most_bytes, fs::path *dir,
                 std::string_view *rest) {
    if (payload.size() < sizeof *most_bytes) return false;
    // The search starts behind the bound, whose own bytes may be zero: a bound of 1000 has six of
    // them.
    const size_t end = payload.find('\0', sizeof *most_bytes);
    if (end == std::string_view::npos) return false;
    std::memcpy(most_bytes, payload.data(), sizeof *most_bytes);
    *dir = std::string(payload.substr(sizeof *most_bytes, end - sizeof *most_bytes));
    *rest = payload.substr(end + 1);
    return true;
}

std::string MinutesText(int64_t seconds) {
    // The division drops the seconds: 59 gives "less than a minute", 119 gives "1 minute" and 120
    // "2 minutes".
    const int64_t minutes = seconds / 60;
    if (minutes < 1) return "less than a minute";
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

bool PeerIsHost(int fd) {
    // The kernel fills this in, not the peer; for a connecting end it describes the process that
    // called listen.
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid();
}

bool SendMessage(int fd, const void *bytes, size_t size, int pass_fd) {
    iovec part{const_cast<void *>(bytes), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // Without a descriptor to pass, the control fields stay empty and the message carries its
    // bytes alone. A passed descriptor is duplicated by the kernel, so the sender still has to
    // close its own.
    if (pass_fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &pass_fd, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could
        // end the process.
        const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(size)) return true;
        if (sent < 0 && errno == EINTR) continue;
        // A full socket took nothing of the message, so the retry sends it whole. Each such wait
        // has the full kHandoverAnswerMs anew.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(fd, POLLOUT, kHandoverAnswerMs)) {
            continue;
        }
        return false;
    }
}

ssize_t ReceiveMessage(int fd, void *bytes, size_t size, int ms, int *passed) {
    if (passed != nullptr) *passed = -1;
    if (!WaitFor(fd, POLLIN, ms)) return -1;
    iovec part{bytes, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        // MSG_CMSG_CLOEXEC marks a received descriptor at once, so that it does not pass into a
        // program started by this process.
        got = recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); got >= 0 && header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        int fd_passed = -1;
        std::memcpy(&fd_passed, CMSG_DATA(header), sizeof fd_passed);
        // A descriptor that arrives is already open in this process, so one nobody asked for must
        // be closed or it would leak.
        if (passed != nullptr && *passed < 0) {
            *passed = fd_passed;
        } else {
            ::close(fd_passed);
        }
    }
    // A message cut short counts as a failure, and so does the end of the connection (0). A
    // descriptor already stored is closed again, so on -1 the caller has nothing to clean up.
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || got <= 0) {
        if (passed != nullptr && *passed >= 0) ::close(*passed);
        if (passed != nullptr) *passed = -1;
        return -1;
    }
    return got;
}

bool SendRelay(int fd, Relay type, std::string_view payload, int64_t limit_ms) {
    std::string message(1, static_cast<char>(type));
    message.append(payload);
    // The deadline is set once, so interruptions and wake-ups do not lengthen the wait.
    const int64_t deadline = session::SteadyMs() + limit_ms;
    for (;;) {
        const ssize_t sent = send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(message.size())) return true;
        if (sent < 0 && errno == EINTR) continue;
        const int64_t left = deadline - session::SteadyMs();
        if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) return false;
        // Unlike WaitFor, this does not watch the interrupt descriptor, so a pending signal does
        // not break off a relay message.
        pollfd out{fd, POLLOUT, 0};
        // A wait that runs out is not a failure yet: the loop tries one more send and gives up
        // only if that finds no room either.
        if (poll(&out, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
}

}  // namespace call
