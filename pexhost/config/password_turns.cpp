// password_turns.cpp - the turns of a system's password computations (see password_turns.h).
#include "pexhost/config/password_turns.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "pexhost/common/pipe_signal.h"

namespace config {
namespace {

namespace fs = std::filesystem;

constexpr const char *kTurnsFile = "password-checks.lock";
constexpr const char *kWakeFile = "password-checks.wake";
constexpr mode_t kMode = 0660;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A lock of `type` on the one byte of turn `turn`, for fcntl.
struct flock TurnByte(short type, int turn) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = turn;
    lock.l_len = 1;
    return lock;
}

bool IsFifo(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// The FIFO a waiter listens on, open for reading and writing, so that it never reads as closed
// when the last process that wrote into it is gone; -1 when there is none to be had.
int OpenWake(const fs::path &path) {
    if (mkfifo(path.c_str(), kMode) != 0 && errno != EEXIST) return -1;
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && !IsFifo(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Tells those waiting that a turn is free: a byte into the FIFO, when anyone has it open (the
// open fails with ENXIO when nobody does).
void WakeWaiters(const fs::path &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (IsFifo(fd)) {
        const common::PipeSignalGuard guard;  // the last waiter may leave before the byte comes
        const char mark = 't';
        [[maybe_unused]] const ssize_t written = ::write(fd, &mark, 1);
    }
    ::close(fd);
}

}  // namespace

int DefaultPasswordChecks() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(processors, 1, kMostPasswordChecks));
}

PasswordTurn::PasswordTurn(const fs::path &root, int turns, int64_t wait_ms)
    : wake_path_(root / kWakeFile) {
    turns = std::clamp(turns, 1, kMostPasswordChecks);
    const fs::path path = root / kTurnsFile;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kMode);
    if (fd_ < 0) {
        problem_ = "the password checks' turns (" + path.string() + ") cannot be used: " +
                   std::strerror(errno);
        taken_ = true;
        return;
    }
    if (!TryTurns(turns)) Wait(turns, wait_ms);
}

PasswordTurn::~PasswordTurn() {
    if (turn_ >= 0) {
        struct flock lock = TurnByte(F_UNLCK, turn_);
        fcntl(fd_, F_OFD_SETLK, &lock);
        WakeWaiters(wake_path_);
    }
    if (fd_ >= 0) ::close(fd_);
}

bool PasswordTurn::TryTurns(int turns) {
    // Each process begins at a turn of its own, so that those trying at once seldom meet.
    const int first = static_cast<int>(getpid() % turns);
    for (int i = 0; i < turns; ++i) {
        const int turn = (first + i) % turns;
        struct flock lock = TurnByte(F_WRLCK, turn);
        if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) {
            turn_ = turn;
            taken_ = true;
            return true;
        }
        if (errno != EAGAIN && errno != EACCES) {
            problem_ = std::string("the password checks' turns cannot be locked: ") +
                       std::strerror(errno);
            taken_ = true;
            return true;
        }
    }
    return false;
}

void PasswordTurn::Wait(int turns, int64_t wait_ms) {
    // Open before the turns are tried again, so that no turn given back meanwhile goes unheard.
    const int wake = OpenWake(wake_path_);
    const int64_t deadline = wait_ms < 0 ? INT64_MAX : NowMs() + wait_ms;
    while (!TryTurns(turns)) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd in{wake, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(std::min(left, kTurnRetryMs))) > 0 &&
            (in.revents & POLLIN) != 0) {
            char mark = 0;
            [[maybe_unused]] const ssize_t got = ::read(wake, &mark, 1);
        }
    }
    if (wake >= 0) ::close(wake);
}

}  // namespace config
