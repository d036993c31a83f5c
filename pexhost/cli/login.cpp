// login.cpp - a remote caller on a real line logs in: name, password, three tries.
//
// The name and the password are read with the host's line input, the password without echo. A
// name that is no user, a user without a password, a user holding a name reserved for the board
// and a wrong password all get the same answer after the same work, so that neither the line nor
// the time tells which names exist; the log says which it was, and never the password. The typed
// password (CP437, as the line decodes it) is checked as UTF-8, the form `pexhost user passwd`
// stores, and wiped after the check; each failure costs a pause. A caller silent for the
// system's login limit at a prompt ends the call.
#include <sodium.h>

#include <chrono>
#include <thread>

#include "pexhost/cli/caller.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/services/editors.h"

namespace cli {
namespace {

constexpr int kTries = 3;
constexpr std::chrono::seconds kPauseAfterFailure{1};
constexpr int kNameLength = 35;
constexpr int kPasswordLength = 128;

void Say(services::Host &host, std::string_view text) { services::SendText(host, text); }

// The session's prompt limit for the time of the login.
class LoginLimit {
public:
    LoginLimit(session::Session &session, int64_t ms)
        : session_(session), outer_(session.prompt_limit_ms) {
        session.prompt_limit_ms = ms;
    }
    ~LoginLimit() { session_.prompt_limit_ms = outer_; }
    LoginLimit(const LoginLimit &) = delete;
    LoginLimit &operator=(const LoginLimit &) = delete;

private:
    session::Session &session_;
    int64_t outer_;
};

std::string AskName(services::Host &host) {
    Say(host, "Your name: ");
    std::string name;
    services::InputLine(host, kNameLength, PEX_INPUT_ANY, services::Echo::Shown, &name);
    return name;
}

void Wipe(std::string *secret) {
    if (!secret->empty()) sodium_memzero(secret->data(), secret->size());
    secret->clear();
}

// A line typed without echo; false when the call ends meanwhile.
bool AskPassword(services::Host &host, std::string *password) {
    Say(host, "Password: ");
    services::InputLine(host, kPasswordLength, PEX_INPUT_ANY, services::Echo::Hidden, password);
    return !host.session->end_requested;
}

// The password as UTF-8, in a string that never reallocates (so no copy is left behind).
std::string AsUtf8(const std::string &password) {
    std::string typed;
    typed.reserve(password.size() * 3);  // every CP437 character is at most three bytes
    for (char ch : password) {
        codepage::AppendUtf8(codepage::Cp437ToUnicode(static_cast<uint8_t>(ch)), typed);
    }
    return typed;
}

const char *RefusalText(config::LoginCheck::Result result) {
    switch (result) {
        case config::LoginCheck::Result::NoSuchUser: return "no such user";
        case config::LoginCheck::Result::NoPassword: return "the user has no password";
        case config::LoginCheck::Result::ReservedName: return "the user holds a reserved name";
        default: return "wrong password";
    }
}

}  // namespace

bool LoginRemoteCaller(services::Host &host, std::string *error) {
    std::string store_error;
    std::optional<config::UserStore> store = config::UserStore::Open(*host.system, &store_error);
    if (!store) {
        services::LogLine(host, 0, "No login possible: " + store_error);
        Say(host, "This system cannot take callers now.\n");
        *error = store_error;
        return false;
    }
    // The login has a shorter limit for silence than the host's other prompts.
    const LoginLimit limit(*host.session, int64_t{host.system->login_idle_seconds} * 1000);
    Say(host, "\nWelcome to " + host.system->name + "\n\n");
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        const std::string name = AskName(host);
        std::string password;
        if (host.session->end_requested || !AskPassword(host, &password)) {
            Wipe(&password);
            break;
        }
        std::string typed = AsUtf8(password);
        Wipe(&password);
        const config::LoginCheck check = store->CheckLogin(name, typed);
        Wipe(&typed);
        if (check.result == config::LoginCheck::Result::Accepted) {
            FillFromUser(*check.user, &host.user);
            services::LogLine(host, 0, "Login of " + check.user->name);
            return true;
        }
        const char *why = RefusalText(check.result);
        services::LogLine(host, 0, "Login refused for '" + name + "': " + why);
        Say(host, "Wrong name or password.\n\n");
        // A pause after each failure makes guessing passwords over the line slow.
        std::this_thread::sleep_for(kPauseAfterFailure);
    }
    *error = "the remote caller did not log in";
    if (!host.session->end_requested) Say(host, "Goodbye.\n");
    return false;
}

}  // namespace cli
