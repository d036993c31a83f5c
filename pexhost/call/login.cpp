// login.cpp - a remote caller on a real line logs in: name, password, three tries; a new
// caller registers, when the system allows it.
//
// The name and the password are read with the host's line input, the password without echo,
// and tried by the board's login rules (config::LoginRules, which every door uses): a name that
// is no user, a user without a password, a user holding a name reserved for the board and a
// wrong password all get the same answer after the same work, so that neither the line nor the
// time tells which names exist; the log says which it was, and never the password. The typed
// password (CP437, as the line decodes it) is checked as UTF-8, the form `pexhost user passwd`
// stores, and wiped after the check; each failure costs a pause, once its answer is on the
// caller's screen. A caller silent for the system's login limit at a prompt ends the call, and
// so does a login that has taken the system's whole login time, however the caller types. A
// password's check (and a new caller's hash) waits for a turn of the system's password checks
// while every turn is taken (password_turns.h): the caller sees a short delay, counted against
// his own login time; should that run out first, the call ends as when the login takes too
// long, and no failure of the name is counted. A name that has failed too often, from any
// line, is locked for a while (config::LoginRules): the lock is told, and no password is tried
// with it; the lock is looked at again, and the password checked and its failure counted, in
// the name's turn, so that no line's try slips past a lock that another line's failures made.
//
// Registration: with `registration = yes` the name prompt says that "new" registers. The new
// caller types a name that nobody holds as name or alias (ignoring case) and that is neither the
// sysop's nor one of the board's, nor one that private mail in the bases is from or to (it is
// not his: name_mail.h), then a password of at least kShortestPassword characters twice; the
// user is added to the store with the system's level and flags for new callers and is logged
// in.
#include <sodium.h>

#include <chrono>

#include "pexhost/call/caller.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/ini.h"
#include "pexhost/config/login_try.h"
#include "pexhost/config/user_rules.h"
#include "pexhost/mail/name_mail.h"
#include "pexhost/services/editors.h"

namespace call {
namespace {

constexpr int kTries = 3;
constexpr int kNameLength = 35;
constexpr int kPasswordLength = 128;
constexpr size_t kShortestPassword = 6;
constexpr std::string_view kRegisterWord = "new";

// The login's words, broken at blanks to fit the screen.
void Say(services::Host &host, std::string_view text) {
    services::SendText(host, terminal::WrapWords(text));
}

// The session's prompt limit and deadline for the time of the login: silence at a prompt for
// `idle_ms` ends the call, and so does the login's whole time at `deadline_ms`, however the
// caller types.
class LoginLimit {
public:
    LoginLimit(session::Session &session, int64_t idle_ms, int64_t deadline_ms)
        : session_(session),
          outer_limit_(session.prompt_limit_ms),
          outer_deadline_(session.deadline_ms),
          outer_reason_(session.deadline_reason) {
        session.prompt_limit_ms = idle_ms;
        session.deadline_ms = deadline_ms;
        session.deadline_reason = "login time";  // the end LogCallEnd names
    }
    ~LoginLimit() {
        session_.prompt_limit_ms = outer_limit_;
        session_.deadline_ms = outer_deadline_;
        session_.deadline_reason = outer_reason_;
    }
    LoginLimit(const LoginLimit &) = delete;
    LoginLimit &operator=(const LoginLimit &) = delete;

private:
    session::Session &session_;
    int64_t outer_limit_;
    int64_t outer_deadline_;
    std::string outer_reason_;
};

struct Login {
    services::Host &host;
    config::UserStore &store;
    config::LoginRules rules;
    int64_t deadline_ms;  // the end of the login's time, on the backend's clock
};

void Wipe(std::string *secret) {
    if (!secret->empty()) sodium_memzero(secret->data(), secret->size());
    secret->clear();
}

// What is left of the login's time, in milliseconds.
int64_t TimeLeft(const Login &login) {
    return std::max<int64_t>(login.deadline_ms - login.host.session->backend->Milliseconds(), 0);
}

// Shows the prompt and reads a line, within the limit of silence and what is left of the
// login's time (LoginLimit); false when the call ends meanwhile.
bool Ask(Login &login, std::string_view prompt, int max, services::Echo echo, std::string *line) {
    session::Session &session = *login.host.session;
    if (session::PromptPastDeadline(session)) return false;
    Say(login.host, prompt);
    services::InputLine(login.host, max, PEX_INPUT_ANY, echo, line);
    return !session.end_requested;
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

int64_t Now(const Login &login) { return login.host.session->backend->Seconds(); }

// The pause after a refusal, once the caller has the refusal on his screen: it is flushed down
// the line even when he typed ahead (a wait would hold it back for the screen his keys lead to),
// then the time passes without a key read.
void Pause(services::Host &host) {
    session::Session &session = *host.session;
    session::Flush(session);
    session.backend->Pause(
        session,
        std::chrono::duration_cast<std::chrono::milliseconds>(config::kPauseAfterFailedLogin)
            .count());
}

void LogAll(services::Host &host, const std::vector<std::string> &lines) {
    for (const std::string &line : lines) services::LogLine(host, 0, line);
}

// The caller is in: his record, his call counted, the log line.
void LoggedIn(Login &login, const config::User &user) {
    FillFromUser(user, &login.host.user);
    std::string error;
    if (!login.store.CountCall(user.id, Now(login), &error)) {
        services::LogLine(login.host, 0, "The caller's call could not be counted: " + error);
    }
    services::LogLine(login.host, 0, "Login of " + user.name);
}

// A new password typed twice; false when the call ends or the tries are used up.
bool AskNewPassword(Login &login, std::string *password) {
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        std::string again;
        again.reserve(kPasswordLength);
        if (!Ask(login, "Choose a password: ", kPasswordLength, services::Echo::Hidden,
                 password)) {
            break;
        }
        if (password->size() < kShortestPassword) {
            Say(login.host, "A password has at least " + std::to_string(kShortestPassword) +
                                " characters.\n");
            Wipe(password);
            continue;
        }
        const bool asked =
            Ask(login, "The same password again: ", kPasswordLength, services::Echo::Hidden,
                &again);
        const bool same = asked && again == *password;
        Wipe(&again);
        if (same) return true;
        Wipe(password);
        if (!asked) break;
        Say(login.host, "The two passwords differ.\n");
    }
    Wipe(password);
    return false;
}

// True, and logged, when private mail in the bases is from or to the name a new caller chose
// (name_mail.h): the mail is not his. He is told only that the name is taken.
bool NamedByPrivateMail(Login &login, const std::string &typed) {
    const std::string name = config::CleanName(typed);
    const std::vector<mail::NamedMail> mail =
        mail::PrivateMailNaming(*login.host.system, name);
    if (mail.empty()) return false;
    services::LogLine(login.host, 0, "Registration refused the name '" + name +
                                         "': private mail in " +
                                         mail::DescribeNamedMail(mail) + " is from or to it");
    return true;
}

// A name nobody holds; false when the call ends or the tries are used up.
bool AskNewName(Login &login, std::string *name) {
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (!Ask(login, "Your name: ", kNameLength, services::Echo::Shown, name)) return false;
        if (common::EqualNoCase(config::CleanName(*name), kRegisterWord) ||
            !login.store.Available(*name) || NamedByPrivateMail(login, *name)) {
            Say(login.host, config::CleanName(*name).empty()
                                ? "Please type the name you will be known by.\n"
                                : "That name is taken or reserved; please choose another.\n");
            continue;
        }
        return true;
    }
    return false;
}

// Registers a new caller and logs him in; false when he did not register.
bool Register(Login &login) {
    services::Host &host = login.host;
    Say(host, "\nNew caller: the name you will be known by here (at most " +
                  std::to_string(kNameLength) + " characters), then a password.\n");
    std::string name;
    std::string password;
    password.reserve(kPasswordLength);
    if (!AskNewName(login, &name) || !AskNewPassword(login, &password)) return false;
    config::User user;
    user.name = name;
    user.level = host.system->new_user_level;
    user.flags = host.system->new_user_flags;
    std::string typed = AsUtf8(password);
    Wipe(&password);
    std::string error;
    config::User stored;
    const bool added = login.store.Add(user, typed, &error, &stored, TimeLeft(login));
    Wipe(&typed);
    if (!added) {
        services::LogLine(host, 0, "Registration of '" + name + "' failed: " + error);
        Say(host, "Your registration could not be saved; please try again later.\n");
        return false;
    }
    services::LogLine(host, 0, "New caller registered: " + stored.name + " (user " +
                                   std::to_string(stored.id) + ")");
    LoggedIn(login, stored);
    Say(host, "\nWelcome, " + stored.name + ". You are registered.\n");
    return true;
}

// Tells the caller that the name is locked, and logs it.
void RefuseLocked(services::Host &host, const std::vector<std::string> &log) {
    LogAll(host, log);
    Say(host, "Too many failed logins with this name: it is locked for a while. "
              "Please call again later.\n\n");
    Pause(host);
}

// One try with a name and a password; true when the caller is in. The lock is looked at before
// the password is asked for (a locked name is told at once) and again, with the check and its
// count, in the name's turn (config::LoginRules::Check), whatever other lines try meanwhile.
bool TryLogin(Login &login, const std::string &name) {
    services::Host &host = login.host;
    std::vector<std::string> log;
    if (login.rules.Locked(name, Now(login), &log)) {
        RefuseLocked(host, log);
        return false;
    }
    std::string password;
    if (!Ask(login, "Password: ", kPasswordLength, services::Echo::Hidden, &password)) {
        Wipe(&password);
        return false;
    }
    std::string typed = AsUtf8(password);
    Wipe(&password);
    const config::LoginTry tried =
        login.rules.Check(name, typed, Now(login), TimeLeft(login));
    Wipe(&typed);
    if (tried.locked) {
        RefuseLocked(host, tried.log);
        return false;
    }
    LogAll(host, tried.log);
    if (tried.accepted) {
        LoggedIn(login, *tried.user);
        return true;
    }
    if (tried.out_of_time) {
        session::RequestEnd(*host.session, "login time");
        return false;
    }
    Say(host, "Wrong name or password.\n\n");
    Pause(host);
    return false;
}

}  // namespace

bool LoginRemoteCaller(services::Host &host, std::string *error) {
    std::string store_error;
    std::optional<config::UserStore> store = OpenUserStore(*host.system, &store_error);
    if (!store) {
        services::LogLine(host, 0, "No login possible: " + store_error);
        Say(host, "This system cannot take callers now.\n");
        *error = store_error;
        return false;
    }
    const config::System &system = *host.system;
    session::Session &session = *host.session;
    const int64_t deadline_ms = int64_t{system.login_seconds} * 1000;
    const LoginLimit limit(session, int64_t{system.login_idle_seconds} * 1000, deadline_ms);
    Login login{host, *store, config::LoginRules(system, *store), deadline_ms};
    const std::string prompt =
        system.registration ? "Your name (or \"new\" to register): " : "Your name: ";
    Say(host, "\nWelcome to " + system.name + "\n\n");
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        std::string name;
        if (!Ask(login, prompt, kNameLength, services::Echo::Shown, &name)) break;
        const bool registers =
            system.registration && common::EqualNoCase(config::CleanName(name), kRegisterWord);
        if (registers ? Register(login) : TryLogin(login, name)) return true;
        if (session.end_requested) break;
    }
    *error = "the remote caller did not log in";
    if (!session.end_requested) Say(host, "Goodbye.\n");
    return false;
}

}  // namespace call
