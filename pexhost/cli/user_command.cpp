// user_command.cpp - `pexhost user add|list|passwd|set|delete`: the user store from the shell.
//
// Passwords are typed twice at the terminal without echo, or read as one line from standard
// input (--password-stdin, for scripts); they go straight to the store, which keeps only their
// argon2id hash (password_input.h). The list never shows a hash, only whether a password is
// set. An empty password means none: that user cannot log in from a remote line.
//
// What a caller has read lives in the JAM bases' lastread files, under the CRC of his name
// (lastread.h). When a caller is deleted, his records go from the bases of every area of the
// description; when he is renamed, they are given to the new name there, so that he reads on
// where he was and nobody who takes the old name later inherits them. The store is changed
// first (it decides whether the change may be made at all); a base whose records cannot be
// changed is named, and the command ends with status 1. A caller who is on a node (the node
// lock names him) is neither renamed nor deleted: his call would go on reading, and writing
// lastread, under the name he had. Other changes hold from his next call.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "pexhost/call/caller.h"
#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/cli/password_input.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/users.h"
#include "pexhost/config/user_rules.h"
#include "pexhost/msgbase/lastread.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/name_mail.h"
#include "pexhost/session/node_lock.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost user add [--system DIR] --name NAME [--alias ALIAS] [--level N]\n"
    "                        [--flags FLAGS] [--password-stdin] [--own-mail]\n"
    "       pexhost user list [--system DIR]\n"
    "       pexhost user passwd [--system DIR] [--password-stdin] NAME\n"
    "       pexhost user set [--system DIR] NAME [--name NEW] [--alias ALIAS] [--level N]\n"
    "                        [--flags FLAGS] [--own-mail]\n"
    "       pexhost user delete [--system DIR] NAME\n"
    "\n"
    "add     adds a caller (level 0 to 32767, default 0; flags A-Z and 1-6); the password is\n"
    "        asked twice without echo, or read as one line from standard input\n"
    "list    lists the callers: number, name, alias, level, flags, password set or not,\n"
    "        current area and group\n"
    "passwd  sets the password of the caller NAME (a name or alias); empty: none, so that\n"
    "        the caller cannot log in from a remote line\n"
    "set     changes what is given of the caller NAME (a name or alias): --name renames him\n"
    "        (not the sysop, whose name system.ini gives), and what he has read follows\n"
    "        him; --alias \"\" removes the alias, --flags \"\" every flag\n"
    "delete  removes the caller NAME (not the sysop) and what he has read in every area;\n"
    "        his messages stay\n"
    "add and set refuse a name or alias that private mail in the bases is from or to (a\n"
    "caller who has the name reads that mail); --own-mail gives it when the mail is his.\n"
    "A caller who is on a node (pexhost who) is neither renamed nor deleted until his call\n"
    "has ended; other changes hold from his next call.\n"
    "\n"
    "Names and aliases are unique, ignoring letter case; the board's names (All, Sysop, the\n"
    "description's reserved names) and the sysop's are nobody else's.\n";

constexpr const char *kOwnMailOption = "--own-mail";

const std::vector<command::OptionSpec> kOptions = {
    {"--name", true},  {"--alias", true},           {"--level", true},
    {"--flags", true}, {kPasswordStdinOption, false}, {kOwnMailOption, false},
};

// False, after saying so, when private mail in the bases is from or to one of the names the
// caller is to get (name_mail.h) and --own-mail does not say that it is his. A name the store
// gives someone else is left to the store's own refusal; `own` are the names he has now (mail
// to them is his already).
bool MailAllows(const command::CommandLine &line, const config::System &system,
                const config::UserStore &store, const std::vector<std::string> &names,
                const std::vector<std::string> &own = {}) {
    if (line.Has(kOwnMailOption)) return true;
    for (const std::string &given : names) {
        const std::string name = config::CleanName(given);
        const auto his = [&name](const std::string &mine) {
            return mail::SameName(mine, name);
        };
        if (name.empty() || store.Find(name) ||
            std::any_of(own.begin(), own.end(), his))
            continue;
        const std::vector<mail::NamedMail> mail = mail::PrivateMailNaming(system, name);
        if (mail.empty()) continue;
        command::Complain("user", "private mail in " + mail::DescribeNamedMail(mail) +
                             " is from or to '" + codepage::Cp437ToUtf8(name) +
                             "', and whoever has that name reads it; give " + kOwnMailOption +
                             " when the mail is his");
        return false;
    }
    return true;
}

// --level and --flags into changes; false after a usage error was written (*status).
bool TakeLevelAndFlags(const command::CommandLine &line, config::UserChanges *changes,
                       int *status) {
    if (line.Has("--level")) {
        long level = 0;
        if (!command::ParseNumber(line.Value("--level"), 0, 32767, &level)) {
            *status = command::UsageError("user", "--level needs a number from 0 to 32767", kUsage);
            return false;
        }
        changes->level = static_cast<int>(level);
    }
    if (line.Has("--flags")) {
        bool flags_ok = true;
        changes->flags = config::ParseFlags(line.Value("--flags"), &flags_ok);
        if (!flags_ok) {
            *status =
                command::UsageError("user", "--flags takes letters A-Z and digits 1-6", kUsage);
            return false;
        }
    }
    return true;
}

int Add(const command::CommandLine &line, const config::System &system,
        config::UserStore &store) {
    config::User user;
    user.name = codepage::Utf8ToCp437(line.Value("--name"));
    user.alias = codepage::Utf8ToCp437(line.Value("--alias"));
    config::UserChanges given;
    int status = command::kExitDone;
    if (!TakeLevelAndFlags(line, &given, &status)) return status;
    user.level = given.level.value_or(0);
    user.flags = given.flags.value_or(0);
    if (user.name.empty()) return command::UsageError("user", "add needs --name", kUsage);
    if (!MailAllows(line, system, store, {user.name, user.alias})) return command::kExitFailed;
    std::string password, error;
    if (!AskPassword(line, &password, &error)) {
        command::Complain("user", error);
        return command::kExitFailed;
    }
    config::User stored;
    const bool added = store.Add(user, password, &error, &stored);
    Wipe(&password);
    if (!added) {
        command::Complain("user", error);
        return command::kExitFailed;
    }
    std::printf("user %d added: %s\n", stored.id, codepage::Cp437ToUtf8(stored.name).c_str());
    return command::kExitDone;
}

std::string Row(const std::string &id, const std::string &name, const std::string &alias,
                const std::string &level, const std::string &flags, const std::string &password,
                const std::string &area, const std::string &group) {
    return command::PadLeft(id, 4) + "  " + command::PadRight(name, 24) + "  " +
           command::PadRight(alias, 20) + "  " + command::PadLeft(level, 5) + "  " +
           command::PadRight(flags, 8) + "  " + command::PadRight(password, 8) + "  " +
           command::PadLeft(area, 5) + "  " + command::PadLeft(group, 5);
}

// Every user, one a line as the store gives them, so that no list is held whole.
int List(const config::UserStore &store) {
    const std::string heading =
        Row("USER", "NAME", "ALIAS", "LEVEL", "FLAGS", "PASSWORD", "AREA", "GROUP");
    std::printf("%s\n", heading.c_str());
    std::string error;
    const bool listed = store.ForEach(
        [](const config::User &user) {
            const std::string flags = config::FormatFlags(user.flags);
            std::printf("%s\n", Row(std::to_string(user.id), codepage::Cp437ToUtf8(user.name),
                                    codepage::Cp437ToUtf8(user.alias),
                                    std::to_string(user.level), flags.empty() ? "-" : flags,
                                    user.password_hash.empty() ? "none" : "set",
                                    std::to_string(user.current_area),
                                    std::to_string(user.current_group))
                                    .c_str());
        },
        &error);
    if (listed) return command::kExitDone;
    command::Complain("user", error);
    return command::kExitFailed;
}

int Passwd(const command::CommandLine &line, config::UserStore &store) {
    if (line.operands.size() != 2)
        return command::UsageError("user", "passwd needs one NAME", kUsage);
    const std::string name = codepage::Utf8ToCp437(line.operands[1]);
    const std::optional<config::User> user = store.Find(name);
    if (!user) {
        command::Complain("user", "there is no user '" + line.operands[1] + "'");
        return command::kExitFailed;
    }
    const int id = user->id;
    std::string password, error;
    if (!AskPassword(line, &password, &error)) {
        command::Complain("user", error);
        return command::kExitFailed;
    }
    const bool set = store.SetPassword(id, password, &error);
    const bool none = password.empty();
    Wipe(&password);
    if (!set) {
        command::Complain("user", error);
        return command::kExitFailed;
    }
    std::printf("password of user %d %s\n", id, none ? "removed" : "set");
    return command::kExitDone;
}

// The user NAME names (name or alias); none after saying there is none.
std::optional<config::User> Named(const config::UserStore &store, const std::string &utf8) {
    std::optional<config::User> user = store.Find(codepage::Utf8ToCp437(utf8));
    if (!user) command::Complain("user", "there is no user '" + utf8 + "'");
    return user;
}

// The node the user is on (0: none), by the name the node's lock gives.
int NodeOf(const config::System &system, const config::User &user) {
    const std::string name = codepage::Cp437ToUtf8(user.name);
    for (const session::NodeState &state :
         session::ReadNodeStates(session::NodeLockDirectory(system.root))) {
        if (state.in_use && state.call.caller == name) return state.node;
    }
    return 0;
}

// False, after saying so, when the user is on a node.
bool NotOn(const config::System &system, const config::User &user, const char *what) {
    const int node = NodeOf(system, user);
    if (node == 0) return true;
    command::Complain("user", codepage::Cp437ToUtf8(user.name) + " is on node " +
                                  std::to_string(node) + " and cannot be " + what +
                                  " now; try again when the call has ended");
    return false;
}

// Runs `change` on the lastread records of every area's base that exists; false when one of
// them could not be changed (each named on standard error). *areas: the areas where records
// changed.
bool ChangeReaders(const config::System &system,
                   const std::function<msgbase::Status(msgbase::Base &, int *)> &change,
                   int *areas) {
    *areas = 0;
    bool all = true;
    for (const config::Area &area : system.areas) {
        msgbase::Base base;
        int changed = 0;
        if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &base) !=
            msgbase::Status::Ok) {
            if (base.jhr_path.empty()) continue;  // no base yet: nobody has read there
        } else if (change(base, &changed) == msgbase::Status::Ok) {
            *areas += changed > 0 ? 1 : 0;
            continue;
        }
        command::Complain("user", "area " + std::to_string(area.number) + ": " + base.error);
        all = false;
    }
    return all;
}

std::string Areas(int count) {
    return std::to_string(count) + (count == 1 ? " area" : " areas");
}

// Whether another user of the store (not `id`) has a name of the same JAM CRC as `name`: the
// lastread records of that CRC are his as well, and stay as they are.
// A walk of the whole store: a rename or a deletion is rare, and the CRC is not kept.
bool CrcShared(const config::UserStore &store, int id, const std::string &name) {
    const uint32_t crc = jam::Crc(name);
    bool shared = false;
    std::string error;
    const bool walked = store.ForEach(
        [&](const config::User &other) {
            shared = shared || (other.id != id && jam::Crc(other.name) == crc);
        },
        &error);
    return shared || !walked;  // not known: the records stay as they are
}

// Says that a caller's lastread records stay where a CRC is shared.
void SayRecordsStay() {
    std::printf("what he has read stays as it is: another caller's name has the same JAM CRC\n");
}

int Set(const command::CommandLine &line, const config::System &system, config::UserStore &store) {
    if (line.operands.size() != 2) return command::UsageError("user", "set needs one NAME", kUsage);
    const std::optional<config::User> user = Named(store, line.operands[1]);
    if (!user) return command::kExitFailed;
    config::UserChanges changes;
    int status = command::kExitDone;
    if (!TakeLevelAndFlags(line, &changes, &status)) return status;
    if (line.Has("--name")) changes.name = codepage::Utf8ToCp437(line.Value("--name"));
    if (line.Has("--alias")) changes.alias = codepage::Utf8ToCp437(line.Value("--alias"));
    if (!changes.name && !changes.alias && !changes.level && !changes.flags)
        return command::UsageError("user", "set needs something to change", kUsage);
    if (changes.name && *changes.name != user->name && !NotOn(system, *user, "renamed"))
        return command::kExitFailed;
    if (!MailAllows(line, system, store,
                    {changes.name.value_or(""), changes.alias.value_or("")},
                    {user->name, user->alias}))
        return command::kExitFailed;
    config::User before, after;
    std::string error;
    if (!store.Change(user->id, changes, &error, &before, &after)) {
        command::Complain("user", error);
        return command::kExitFailed;
    }
    std::printf("user %d changed: %s\n", after.id, codepage::Cp437ToUtf8(after.name).c_str());
    if (after.name == before.name) {
        if (NodeOf(system, after) != 0)
            std::printf("he is on; the change holds from his next call\n");
        return command::kExitDone;
    }
    if (CrcShared(store, after.id, before.name) || CrcShared(store, after.id, after.name)) {
        SayRecordsStay();
        return command::kExitDone;
    }
    int areas = 0;
    const bool moved = ChangeReaders(
        system,
        [&](msgbase::Base &base, int *count) {
            return msgbase::RenameReader(base, before.name, after.name, count);
        },
        &areas);
    std::printf("renamed from %s; what he has read follows him (%s)\n",
                codepage::Cp437ToUtf8(before.name).c_str(), Areas(areas).c_str());
    return moved ? command::kExitDone : command::kExitFailed;
}

int Delete(const command::CommandLine &line, const config::System &system,
           config::UserStore &store) {
    if (line.operands.size() != 2)
        return command::UsageError("user", "delete needs one NAME", kUsage);
    const std::optional<config::User> user = Named(store, line.operands[1]);
    if (!user || !NotOn(system, *user, "deleted")) return command::kExitFailed;
    config::User removed;
    std::string error;
    if (!store.Remove(user->id, &error, &removed)) {
        command::Complain("user", error);
        return command::kExitFailed;
    }
    std::printf("user %d deleted: %s\n", removed.id, codepage::Cp437ToUtf8(removed.name).c_str());
    if (CrcShared(store, removed.id, removed.name)) {
        SayRecordsStay();
        return command::kExitDone;
    }
    int areas = 0;
    const bool forgotten = ChangeReaders(
        system,
        [&](msgbase::Base &base, int *count) {
            return msgbase::ForgetReader(base, removed.name, count);
        },
        &areas);
    std::printf("what he had read went with him (%s)\n", Areas(areas).c_str());
    return forgotten ? command::kExitDone : command::kExitFailed;
}

}  // namespace

int UserCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error))
        return command::UsageError("user", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    const std::string action = line.operands.empty() ? "" : line.operands[0];
    if (action != "add" && action != "list" && action != "passwd" && action != "set" &&
        action != "delete") {
        return command::UsageError("user", "say add, list, passwd, set or delete", kUsage);
    }
    if ((action == "add" || action == "list") && line.operands.size() != 1) {
        return command::UsageError("user", action + " takes no operands", kUsage);
    }
    const std::optional<config::System> system = command::LoadSystemFor("user", line.system);
    if (!system) return command::kExitUsage;
    std::optional<config::UserStore> store = call::OpenUserStore(*system, &error);
    if (!store) {
        command::Complain("user", error);
        return command::kExitFailed;
    }
    if (action == "add") return Add(line, *system, *store);
    if (action == "list") return List(*store);
    if (action == "set") return Set(line, *system, *store);
    if (action == "delete") return Delete(line, *system, *store);
    return Passwd(line, *store);
}

}  // namespace cli
