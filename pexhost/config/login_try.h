// login_try.h - one login by the board's rules, whichever door it comes by (the line's login
// prompts, a newsreader's AUTHINFO): the name's lock after too many failures, the user store's
// check of the same work for every outcome, the failure counted, and the lines for the log.
//
// A name that is no user, a user without a password, a user holding a name reserved for the
// board and a wrong password are one refusal to the caller; only the log says which it was, and
// never the password. A locked name (login_failures.h) is refused before any password is
// tried, and looked at again in the name's turn with the check and its count
// (LoginFailures::Attempt), so that no door's try slips past a lock another's failures made. A
// door pauses kPauseAfterFailedLogin after each refusal, once the caller has it.
//
//   config::LoginRules rules(system, store);
//   std::vector<std::string> log;
//   if (rules.Locked(name, now, &log)) ... refuse;
//   const config::LoginTry tried = rules.Check(name, password_utf8, now, login_time_left_ms);
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/login_failures.h"
#include "pexhost/config/system.h"
#include "pexhost/config/users.h"

namespace config {

// Guessing passwords over a line is slow: every refusal costs the caller this long.
inline constexpr std::chrono::seconds kPauseAfterFailedLogin{1};

struct LoginTry {
    bool accepted = false;
    bool locked = false;           // refused untried: the name was locked by the time its turn came
    // No turn of the system's password checks came in the time given: nothing was tried, and
    // the login's time is up.
    bool out_of_time = false;
    std::optional<User> user;      // the user let in
    std::vector<std::string> log;  // what the system log is to say of the try
};

class LoginRules {
public:
    LoginRules(const System &system, UserStore &store);

    // True, with its log line, when the name (as typed) is locked now.
    bool Locked(const std::string &typed, int64_t now, std::vector<std::string> *log) const;
    // The password (UTF-8) for the name (name or alias, as typed) at `now`, in the name's turn:
    // a success forgets the name's failures, a refusal counts one (and may lock the name), a
    // name locked meanwhile is refused untried. The check waits at most `wait_ms` (what is left
    // of the caller's login) for a turn of the system's password checks (password_turns.h): the
    // caller sees only a delay, and a check that got no turn counts nothing.
    LoginTry Check(const std::string &typed, const std::string &password, int64_t now,
                   int64_t wait_ms = kWaitForTurn);

private:
    // The name a lock is kept under: the user's own name when a user holds the typed one as
    // name or alias (so that name and alias fail together), else the name as typed.
    std::string LockName(const std::string &typed) const;

    const System &system_;
    UserStore &store_;
    LoginFailures failures_;
};

}  // namespace config
