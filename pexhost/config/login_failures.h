// login_failures.h - failed logins by name, shared by every process of a system, and the
// temporary lock of a name that has failed too often.
//
// A name that fails System::login_lock_failures times within login_lock_minutes, from any line
// and any node, is locked for login_lock_minutes: no login with it is tried until then, not
// even with the right password. Every name counts alike, whether a user has it or not, so that
// a lock tells nothing of which names exist. A successful login clears the name's count.
//
// The record is the file "login-failures" at the system root, one line per name:
//   HASH SP FAILURES SP SINCE SP UNTIL LF
// HASH is the hex BLAKE2b-128 of the name in upper case (CP437, as the user store compares
// names), so that what callers typed as names (now and then a password) is never kept; SINCE
// is when the counted failures began, UNTIL the end of the lock (0: none), in Unix seconds.
// Every use reads and rewrites the file under the write lock of its byte 0 (an fcntl
// open-file-description lock); lines that are past both times, or that cannot be read, are
// dropped when it is written. Mode 0600.
//
// A login try (Attempt) holds the lock of its name's own byte of the file (past byte 0, chosen
// by the name's hash) from the look at the lock to the count of its outcome, so that tries of
// one name on every line take turns: none is tried once the failures before it locked the name,
// and the failures counted are the tries made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "pexhost/config/system.h"

namespace config {

inline constexpr const char *kLoginFailuresFile = "login-failures";

class LoginFailures {
public:
    explicit LoginFailures(const System &system);

    // Seconds that the lock of `name` still holds at `now`; 0 when it is not locked.
    int64_t LockedFor(const std::string &name, int64_t now) const;
    // Counts a failed login of `name` at `now`; true when this failure locks the name.
    bool Fail(const std::string &name, int64_t now);
    // A successful login: the name's failures are forgotten.
    void Clear(const std::string &name, int64_t now);

    // What one login try came to.
    enum class Try { Accepted, Refused, RefusedAndLocked, Locked };
    // One try of `name` at `now` in the name's turn (see above): Locked, and `check` not run,
    // when the name is locked; else `check` says whether the password is right, and a wrong one
    // counts (RefusedAndLocked: this failure locked it).
    Try Attempt(const std::string &name, int64_t now, const std::function<bool()> &check);

private:
    std::filesystem::path path_;
    int failures_;  // 0: names are never locked
    int64_t window_seconds_;
};

}  // namespace config
