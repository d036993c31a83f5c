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
// Every use reads and rewrites the file under an exclusive flock on it; lines that are past
// both times, or that cannot be read, are dropped when it is written. Mode 0600.
#pragma once

#include <cstdint>
#include <filesystem>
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

private:
    std::filesystem::path path_;
    int failures_;  // 0: names are never locked
    int64_t window_seconds_;
};

}  // namespace config
