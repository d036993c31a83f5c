// user_command.cpp - `pexhost user add|list|passwd`: the user store from the shell.
//
// Passwords are typed twice at the terminal without echo, or read as one line from standard
// input (--password-stdin, for scripts); they go straight to the store, which keeps only their
// argon2id hash. The list never shows a hash, only whether a password is set. An empty
// password means none: that user cannot log in from a remote line.
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "pexhost/cli/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/users.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost user add [--system DIR] --name NAME [--alias ALIAS] [--level N]\n"
    "                        [--flags FLAGS] [--password-stdin]\n"
    "       pexhost user list [--system DIR]\n"
    "       pexhost user passwd [--system DIR] [--password-stdin] NAME\n"
    "\n"
    "add     adds a caller (level 0 to 32767, default 0; flags A-Z and 1-6); the password is\n"
    "        asked twice without echo, or read as one line from standard input\n"
    "list    lists the callers: number, name, alias, level, flags, password set or not,\n"
    "        current area and group\n"
    "passwd  sets the password of the caller NAME (a name or alias); empty: none, so that\n"
    "        the caller cannot log in from a remote line\n";

const std::vector<OptionSpec> kOptions = {
    {"--name", true}, {"--alias", true}, {"--level", true}, {"--flags", true},
    {"--password-stdin", false},
};

void Wipe(std::string *secret) {
    if (!secret->empty()) sodium_memzero(secret->data(), secret->size());
    secret->clear();
}

// One line from the terminal without echo; false when there is no terminal or it ends.
bool ReadHidden(const char *prompt, std::string *line) {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const bool read = static_cast<bool>(std::getline(std::cin, *line));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return read;
}

// The password as given: typed twice, or one line of standard input.
bool ReadPassword(const CommandLine &line, std::string *password, std::string *error) {
    if (line.Has("--password-stdin")) {
        if (!std::getline(std::cin, *password) && std::cin.bad()) {
            *error = "the password cannot be read from standard input";
            return false;
        }
        if (!password->empty() && password->back() == '\r') password->pop_back();
        return true;
    }
    std::string again;
    if (!ReadHidden("Password (empty: none): ", password) || !ReadHidden("Again: ", &again)) {
        Wipe(password);
        *error = "no terminal to ask the password on; use --password-stdin";
        return false;
    }
    const bool same = *password == again;
    Wipe(&again);
    if (!same) {
        Wipe(password);
        *error = "the two passwords differ; nothing was changed";
        return false;
    }
    return true;
}

// Whether a caller's terminal can send every character of the password: the line decodes what
// it sends into CP437, and a login checks the password as the UTF-8 of that.
bool CallersCanType(std::string_view password) {
    while (!password.empty()) {
        char32_t character = 0;
        const int used = codepage::DecodeUtf8(password, &character);
        const int byte = used > 0 ? codepage::UnicodeToCp437(character) : -1;
        if (byte < 0x20 || byte == 0x7F) return false;
        password.remove_prefix(static_cast<size_t>(used));
    }
    return true;
}

// The new password: typed twice, or one line of standard input.
bool AskPassword(const CommandLine &line, std::string *password, std::string *error) {
    if (!ReadPassword(line, password, error)) return false;
    if (!CallersCanType(*password)) {
        Wipe(password);
        *error = "the password holds characters a caller's terminal cannot send (only those "
                 "of code page 437 can be typed at the login); nothing was changed";
        return false;
    }
    return true;
}

int Add(const CommandLine &line, config::UserStore &store) {
    config::User user;
    user.name = codepage::Utf8ToCp437(line.Value("--name"));
    user.alias = codepage::Utf8ToCp437(line.Value("--alias"));
    long level = 0;
    if (line.Has("--level") && !ParseNumber(line.Value("--level"), 0, 32767, &level)) {
        return UsageError("user", "--level needs a number from 0 to 32767", kUsage);
    }
    user.level = static_cast<int>(level);
    bool flags_ok = true;
    user.flags = config::ParseFlags(line.Value("--flags"), &flags_ok);
    if (!flags_ok) return UsageError("user", "--flags takes letters A-Z and digits 1-6", kUsage);
    if (user.name.empty()) return UsageError("user", "add needs --name", kUsage);
    std::string password, error;
    if (!AskPassword(line, &password, &error)) {
        Complain("user", error);
        return kExitFailed;
    }
    config::User stored;
    const bool added = store.Add(user, password, &error, &stored);
    Wipe(&password);
    if (!added) {
        Complain("user", error);
        return kExitFailed;
    }
    std::printf("user %d added: %s\n", stored.id, codepage::Cp437ToUtf8(stored.name).c_str());
    return kExitDone;
}

std::string Row(const std::string &id, const std::string &name, const std::string &alias,
                const std::string &level, const std::string &flags, const std::string &password,
                const std::string &area, const std::string &group) {
    return PadLeft(id, 4) + "  " + PadRight(name, 24) + "  " + PadRight(alias, 20) + "  " +
           PadLeft(level, 5) + "  " + PadRight(flags, 8) + "  " + PadRight(password, 8) + "  " +
           PadLeft(area, 5) + "  " + PadLeft(group, 5);
}

int List(const config::UserStore &store) {
    const std::string heading =
        Row("USER", "NAME", "ALIAS", "LEVEL", "FLAGS", "PASSWORD", "AREA", "GROUP");
    std::printf("%s\n", heading.c_str());
    for (const config::User &user : store.users()) {
        const std::string flags = config::FormatFlags(user.flags);
        std::printf("%s\n", Row(std::to_string(user.id), codepage::Cp437ToUtf8(user.name),
                                codepage::Cp437ToUtf8(user.alias), std::to_string(user.level),
                                flags.empty() ? "-" : flags,
                                user.password_hash.empty() ? "none" : "set",
                                std::to_string(user.current_area),
                                std::to_string(user.current_group))
                                .c_str());
    }
    return kExitDone;
}

int Passwd(const CommandLine &line, config::UserStore &store) {
    if (line.operands.size() != 2) return UsageError("user", "passwd needs one NAME", kUsage);
    const std::string name = codepage::Utf8ToCp437(line.operands[1]);
    const config::User *user = store.Find(name);
    if (user == nullptr) {
        Complain("user", "there is no user '" + line.operands[1] + "'");
        return kExitFailed;
    }
    const int id = user->id;
    std::string password, error;
    if (!AskPassword(line, &password, &error)) {
        Complain("user", error);
        return kExitFailed;
    }
    const bool set = store.SetPassword(id, password, &error);
    const bool none = password.empty();
    Wipe(&password);
    if (!set) {
        Complain("user", error);
        return kExitFailed;
    }
    std::printf("password of user %d %s\n", id, none ? "removed" : "set");
    return kExitDone;
}

}  // namespace

int UserCommand(const std::vector<std::string> &words) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(words, kOptions, &line, &error)) return UsageError("user", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    const std::string action = line.operands.empty() ? "" : line.operands[0];
    if (action != "add" && action != "list" && action != "passwd") {
        return UsageError("user", "say add, list or passwd", kUsage);
    }
    if (action != "passwd" && line.operands.size() != 1) {
        return UsageError("user", action + " takes no operands", kUsage);
    }
    const std::optional<config::System> system = LoadSystemFor("user", line.system);
    if (!system) return kExitUsage;
    std::optional<config::UserStore> store = config::UserStore::Open(*system, &error);
    if (!store) {
        Complain("user", error);
        return kExitFailed;
    }
    if (action == "add") return Add(line, *store);
    if (action == "list") return List(*store);
    return Passwd(line, *store);
}

}  // namespace cli
