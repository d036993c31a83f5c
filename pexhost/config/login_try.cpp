// login_try.cpp - one login by the board's rules (see login_try.h).
#include "pexhost/config/login_try.h"

#include <algorithm>
#include <chrono>

namespace config {
namespace {

// Only Check calls this, and only once the outcomes for a locked name, a missing turn and a
// success have returned, so the default stands for the one refusal left. The text goes into the
// log; the caller's result carries no reason.
const char *RefusalText(LoginCheck::Result result) {
    switch (result) {
        case LoginCheck::Result::NoSuchUser: return "no such user";
        case LoginCheck::Result::NoPassword: return "the user has no password";
        case LoginCheck::Result::ReservedName: return "the user holds a reserved name";
        default: return "wrong password";
    }
}

// What is left of a wait of `wait_ms` from `start` (kWaitForTurn: no end), once the name's
// turn has come.
int64_t WaitLeft(int64_t wait_ms, std::chrono::steady_clock::time_point start) {
    // A negative wait means no end, so it must pass through untouched; subtracting from it would
    // lose nothing but clamping it to 0 would turn an endless wait into none.
    if (wait_ms < 0) return wait_ms;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // Stops at 0 because a negative remainder would be taken for a wait without end: 5000 ms given
    // and 6200 ms spent must yield 0, not -1200.
    return std::max<int64_t>(wait_ms - spent.count(), 0);
}

// The log's line of a try refused because its name is locked.
std::string LockedLine(const std::string &typed) {
    return "Login refused for '" + typed + "': the name is locked after too many failed logins";
}

}  // namespace

LoginRules::LoginRules(const System &system, UserStore &store)
    : system_(system), store_(store), failures_(system, store.database()) {}

std::string LoginRules::LockName(const std::string &typed) const {
    const std::optional<User> user = store_.Find(typed);
    return user ? user->name : typed;
}

// An early look, made without holding the name's turn, so a false here promises nothing; Check
// looks again inside the turn. `log` is written to only when the name is locked, and must not be
// null then.
bool LoginRules::Locked(const std::string &typed, int64_t now,
                        std::vector<std::string> *log) const {
    if (failures_.LockedFor(LockName(typed), now) <= 0) return false;
    log->push_back(LockedLine(typed));
    return true;
}

LoginTry LoginRules::Check(const std::string &typed, const std::string &password, int64_t now,
                           int64_t wait_ms) {
    LoginCheck check;
    // Started before Attempt, so that time spent queueing for the name's turn is charged to the
    // caller: of 30000 ms, 12000 spent there leave 18000 for CheckLogin.
    const auto start = std::chrono::steady_clock::now();
    const LoginFailures::Try outcome =
        failures_.Attempt(LockName(typed), now, [&]() -> std::optional<bool> {
            check = store_.CheckLogin(typed, password, WaitLeft(wait_ms, start));
            // No value makes Attempt report NotChecked and count nothing; false here would count a
            // failure for a password that was never tried.
            if (check.result == LoginCheck::Result::NoTurn) return std::nullopt;
            return check.result == LoginCheck::Result::Accepted;
        });
    LoginTry tried;
    // Logged ahead of the outcome and whatever it is, since a check that had to go ahead without a
    // turn may still accept or refuse.
    if (!check.problem.empty()) {
        tried.log.push_back("A password check without its turn: " + check.problem);
    }
    if (outcome == LoginFailures::Try::Locked) {
        tried.locked = true;
        tried.log.push_back(LockedLine(typed));
        return tried;
    }
    if (outcome == LoginFailures::Try::NotChecked) {
        tried.out_of_time = true;
        tried.log.push_back("Login of '" + typed +
                            "' not checked: the login's time ran out waiting for a turn of the "
                            "password checks");
        return tried;
    }
    if (outcome == LoginFailures::Try::Accepted) {
        tried.accepted = true;
        tried.user = std::move(check.user);
        return tried;
    }
    tried.log.push_back("Login refused for '" + typed + "': " + RefusalText(check.result));
    if (outcome == LoginFailures::Try::RefusedAndLocked) {
        tried.log.push_back("The name '" + typed + "' is locked for " +
                            std::to_string(system_.login_lock_minutes) + " minutes after " +
                            std::to_string(system_.login_lock_failures) + " failed logins");
    }
    return tried;
}

}  // namespace config
