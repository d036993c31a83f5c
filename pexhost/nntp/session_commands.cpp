// session_commands.cpp - CAPABILITIES, MODE READER, DATE, HELP, QUIT and AUTHINFO.
//
// AUTHINFO USER and PASS log a caller in by the board's login rules (config::LoginRules, as the
// line's login does): the same answer and the same work for every refusal, the name's lock, a
// pause after a refusal; kLoginTries refusals close the connection. The password is never
// logged and is wiped once checked. A caller logged in starts afresh: no group is selected.
#include <sodium.h>

#include <ctime>
#include <string_view>
#include <thread>
#include <utility>

#include "pexhost/call/caller.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/common/text.h"
#include "pexhost/config/login_try.h"
#include "pexhost/nntp/commands.h"
#include "pexhost/nntp/groups.h"
#include "pexhost/nntp/limits.h"

namespace nntp {
namespace {

void Wipe(std::string *secret) {
    if (!secret->empty()) sodium_memzero(secret->data(), secret->size());
    secret->clear();
}

bool PostsAnywhere(const NewsState &state) {
    for (const config::Area &area : state.system.areas) {
        if (MayPostGroup(state, area)) return true;
    }
    return false;
}

constexpr std::string_view kLockedName =
    "Too many failed logins with this name: it is locked for a while";

// A refusal: told, then the pause; the connection ends after the last try.
void Refuse(NewsState &state, std::string_view why) {
    state.out.Status(kAuthFailed, why);
    state.out.Flush();
    std::this_thread::sleep_for(config::kPauseAfterFailedLogin);
    if (++state.refused_logins >= kLoginTries) state.ending = true;
}

void LogIn(NewsState &state, const config::User &user) {
    call::FillFromUser(user, &state.user);
    state.logged_in = true;
    state.group = nullptr;
    state.article = 0;
    NewsLog(state, "Login of " + user.name + " from " + state.address);
    state.out.Status(kAuthAccepted);
}

// AUTHINFO PASS for the name AUTHINFO USER gave.
void CheckPassword(NewsState &state, std::string password) {
    const std::string name = std::exchange(state.user_name, {});
    std::string error;
    std::optional<config::UserStore> store = call::OpenUserStore(state.system, &error);
    if (!store) {
        Wipe(&password);
        NewsLog(state, "No login possible: " + error);
        state.out.Status(kFault, "The board cannot take logins now");
        return;
    }
    config::LoginRules rules(state.system, *store);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<std::string> log;
    if (rules.Locked(name, now, &log)) {
        Wipe(&password);
        for (const std::string &line : log) NewsLog(state, line);
        Refuse(state, kLockedName);
        return;
    }
    // The newsreader waits for his answer no longer than for any other.
    const config::LoginTry tried =
        rules.Check(name, password, now, int64_t{state.system.news.idle_seconds} * 1000);
    Wipe(&password);
    for (const std::string &line : tried.log) NewsLog(state, line);
    if (tried.accepted) {
        LogIn(state, *tried.user);
        return;
    }
    if (tried.out_of_time) {
        state.out.Status(kFault, "The board is busy checking passwords; please try again");
        return;
    }
    Refuse(state, tried.locked ? kLockedName : kAuthFailed.text);
}

}  // namespace

void Capabilities(NewsState &state, const Arguments &) {
    state.out.Status(kCapabilities);
    for (const char *line : {"VERSION 2", "READER", "IMPLEMENTATION pexhost",
                             "LIST ACTIVE NEWSGROUPS OVERVIEW.FMT HEADERS", "OVER MSGID", "HDR",
                             "NEWNEWS"}) {
        state.out.DataLine(line);
    }
    if (PostsAnywhere(state)) state.out.DataLine("POST");
    if (!state.logged_in) state.out.DataLine("AUTHINFO USER");
    state.out.EndData();
}

void ModeReader(NewsState &state, const Arguments &arguments) {
    if (!common::EqualNoCase(arguments[0], "READER")) {
        state.out.Status(kSyntaxError);
        return;
    }
    // A caller may post once he has logged in.
    state.out.Status(kReadyPosting);
}

void Date(NewsState &state, const Arguments &) {
    const time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    state.out.Status(kDate, text);
}

void Help(NewsState &state, const Arguments &) {
    state.out.Status(kHelp);
    for (const Command &command : Commands()) state.out.DataLine(command.help);
    state.out.EndData();
}

void Quit(NewsState &state, const Arguments &) {
    state.out.Status(kGoodbye);
    state.ending = true;
}

void AuthInfo(NewsState &state, const Arguments &arguments) {
    if (state.logged_in) {
        state.out.Status(kNotPermitted);
        return;
    }
    if (common::EqualNoCase(arguments[0], "USER")) {
        state.user_name = codepage::Utf8ToCp437(arguments[1]);
        state.out.Status(kPasswordRequired);
        return;
    }
    if (common::EqualNoCase(arguments[0], "PASS")) {
        if (state.user_name.empty()) {
            state.out.Status(kAuthOutOfSequence);
            return;
        }
        CheckPassword(state, std::string(arguments[1]));
        return;
    }
    state.out.Status(kSyntaxError);
}

}  // namespace nntp
