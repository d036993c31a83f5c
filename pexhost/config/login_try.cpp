// login_try.cpp - one login by the board's rules (see login_try.h).
#include "pexhost/config/login_try.h"

namespace config {
namespace {

const char *RefusalText(LoginCheck::Result result) {
    switch (result) {
        case LoginCheck::Result::NoSuchUser: return "no such user";
        case LoginCheck::Result::NoPassword: return "the user has no password";
        case LoginCheck::Result::ReservedName: return "the user holds a reserved name";
        default: return "wrong password";
    }
}

}  // namespace

LoginRules::LoginRules(const System &system, UserStore &store)
    : system_(system), store_(store), failures_(system, store.database()) {}

std::string LoginRules::LockName(const std::string &typed) const {
    const std::optional<User> user = store_.Find(typed);
    return user ? user->name : typed;
}

bool LoginRules::Locked(const std::string &typed, int64_t now,
                        std::vector<std::string> *log) const {
    if (failures_.LockedFor(LockName(typed), now) <= 0) return false;
    log->push_back("Login refused for '" + typed +
                   "': the name is locked after too many failed logins");
    return true;
}

LoginTry LoginRules::Check(const std::string &typed, const std::string &password, int64_t now,
                           int64_t wait_ms) {
    const std::string lock_name = LockName(typed);
    LoginCheck check = store_.CheckLogin(typed, password, wait_ms);
    LoginTry tried;
    if (!check.problem.empty()) {
        tried.log.push_back("A password check without its turn: " + check.problem);
    }
    if (check.result == LoginCheck::Result::NoTurn) {
        // Nothing was tried: no failure of the name is counted.
        tried.out_of_time = true;
        tried.log.push_back("Login of '" + typed +
                            "' not checked: the login's time ran out waiting for a turn of the "
                            "password checks");
        return tried;
    }
    if (check.result == LoginCheck::Result::Accepted) {
        failures_.Clear(lock_name);
        tried.accepted = true;
        tried.user = std::move(check.user);
        return tried;
    }
    tried.log.push_back("Login refused for '" + typed + "': " + RefusalText(check.result));
    if (failures_.Fail(lock_name, now)) {
        tried.log.push_back("The name '" + typed + "' is locked for " +
                            std::to_string(system_.login_lock_minutes) + " minutes after " +
                            std::to_string(system_.login_lock_failures) + " failed logins");
    }
    return tried;
}

}  // namespace config
