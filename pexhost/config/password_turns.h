// password_turns.h - the password hashes and checks of every process of a system at once,
// bounded: each argon2id computation (64 MiB for a fraction of a second) takes one of the
// system's turns first, so that a hundred callers logging in at one moment want the memory of
// a few checks, not of a hundred.
//
// The turns are the first bytes of password-checks.lock in the system directory, each held by
// an open-file-description lock (fcntl F_OFD_SETLK) for one computation; the kernel gives a
// turn back when its process ends, however it ends. A process that finds every turn taken waits
// on the FIFO password-checks.wake: a process that gives a turn back writes a byte into it while
// anyone waits there, and every waiter then tries the turns again. A turn whose process died
// says no such word, so a waiter also tries again every kTurnRetryMs.
//
// The wait is the caller's own: it ends at the time he has left (of his login), and no other
// process waits for him. When the files cannot be used (a system directory its user may not
// write), the computation goes ahead without a turn and problem() says why.
//
//   const config::PasswordTurn turn(system.root, system.password_checks, left_ms);
//   if (!turn.taken()) ... out of time;
//   ... crypto_pwhash ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace config {

// The most computations a system may allow at once ([system] password_checks).
inline constexpr int kMostPasswordChecks = 1024;
// A wait without an end of its own: as long as it takes.
inline constexpr int64_t kWaitForTurn = -1;
// How often a waiter tries again when no process has said that it gave a turn back.
inline constexpr int64_t kTurnRetryMs = 1000;

// The default number of computations at once: the machine's processors.
int DefaultPasswordChecks();

class PasswordTurn {
public:
    // Takes one of `turns` turns of the system at `root`, waiting at most `wait_ms`
    // (kWaitForTurn: as long as it takes).
    PasswordTurn(const std::filesystem::path &root, int turns, int64_t wait_ms);
    // Gives the turn back and wakes those waiting.
    ~PasswordTurn();
    PasswordTurn(const PasswordTurn &) = delete;
    PasswordTurn &operator=(const PasswordTurn &) = delete;

    // False when no turn came in the time given: the computation is not to be made.
    bool taken() const { return taken_; }
    // Why the turns could not be used (the computation then goes ahead); empty when they could.
    const std::string &problem() const { return problem_; }

private:
    // Takes a free turn; false when every one is taken.
    bool TryTurns(int turns);
    // Tries again whenever a turn is given back, until one is taken or the time is up.
    void Wait(int turns, int64_t wait_ms);

    std::filesystem::path wake_path_;
    int fd_ = -1;
    int turn_ = -1;  // the byte held
    bool taken_ = false;
    std::string problem_;
};

}  // namespace config
