// login_failures.h - failed logins by name, shared by every process of a system, and the
// temporary lock of a name that has failed too often.
//
// A name that fails System::login_lock_failures times within login_lock_minutes, from any line
// and any node, is locked for login_lock_minutes: no login with it is tried until then, not
// even with the right password. Every name counts alike, whether a user has it or not, so that
// a lock tells nothing of which names exist. A successful login clears the name's count.
//
// The record is the table login_failures of users.db, one row per name: the hex BLAKE2b-128 of
// the name as the user store compares it (FoldedName), so that what callers typed as names (now
// and then a password) is never kept; the failures counted since `since`, and the end of the
// lock `until` (0: none), in Unix seconds. Each use is one transaction; rows past both times
// are dropped by the next failure.
//
// A login try (Attempt) holds its name's turn from its look at the lock to the count of its
// outcome: the write lock (fcntl, open-file description) of one byte of kLoginTurnsFile beside
// users.db, chosen by the name's hash, which the tries of that name on every line and node take
// one after the other. So none is tried once the failures before it locked the name, and the
// failures counted are the tries made; other names' tries do not wait for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pexhost/config/system.h"
#include "pexhost/config/user_db.h"

namespace config {

inline constexpr const char *kLoginTurnsFile = "login-turns.lock";

class LoginFailures {
public:
    LoginFailures(const System &system, UserDb &db);

    // Seconds that the lock of `name` still holds at `now`; 0 when it is not locked.
    int64_t LockedFor(const std::string &name, int64_t now) const;
    // Counts a failed login of `name` at `now`; true when this failure locks the name.
    bool Fail(const std::string &name, int64_t now);
    // A successful login: the name's failures are forgotten.
    void Clear(const std::string &name);

    // What one login try came to.
    enum class Try { Accepted, Refused, RefusedAndLocked, Locked, NotChecked };
    // One try of `name` at `now` in the name's turn (see above): Locked, and `check` not run,
    // when the name is locked; else `check` says whether the password is right, and a wrong one
    // counts (RefusedAndLocked: this failure locked it); a check that could not be made (no
    // value) counts nothing (NotChecked).
    Try Attempt(const std::string &name, int64_t now,
                const std::function<std::optional<bool>()> &check);

private:
    UserDb &db_;
    std::filesystem::path turns_;  // kLoginTurnsFile
    int failures_;  // 0: names are never locked
    int64_t window_seconds_;
};

}  // namespace config
