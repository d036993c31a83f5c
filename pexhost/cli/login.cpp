// login.cpp - a remote caller on a real line logs in: name, password, three tries.
//
// The name and the password are read with the host's line input, the password without echo. A
// name that is no user, a user without a password and a wrong password all get the same answer,
// so that the line does not tell which names exist; the log says which it was, and never the
// password. The typed password is wiped after the check, and each failure costs a pause.
#include <sodium.h>

#include <chrono>
#include <thread>

#include "pexhost/cli/caller.h"
#include "pexhost/services/editors.h"

namespace cli {
namespace {

constexpr int kTries = 3;
constexpr std::chrono::seconds kPauseAfterFailure{1};
constexpr int kNameLength = 35;
constexpr int kPasswordLength = 128;

void Say(services::Host &host, std::string_view text) { services::SendText(host, text); }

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
    Say(host, "\nWelcome to " + host.system->name + "\n\n");
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        const std::string name = AskName(host);
        std::string password;
        if (host.session->end_requested || !AskPassword(host, &password)) {
            Wipe(&password);
            break;
        }
        const config::User *user = store->Find(name);
        const bool has_password = user != nullptr && !user->password_hash.empty();
        const bool accepted = has_password && store->CheckPassword(user->id, password);
        Wipe(&password);
        if (accepted) {
            FillFromUser(*user, &host.user);
            services::LogLine(host, 0, "Login of " + user->name);
            return true;
        }
        const char *why = user == nullptr ? "no such user"
                          : !has_password ? "the user has no password"
                                          : "wrong password";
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
