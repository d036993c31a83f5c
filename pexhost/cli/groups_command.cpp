// groups_command.cpp - `pexhost groups`: the system's message groups, one a line: number, name,
// the level and flags a caller needs to enter it, and the areas in it. `groups add|set|remove`
// change the [group N] sections of system.ini in place (description_update.h); a group that
// areas still name cannot be removed (the description's loader refuses it, naming the area's
// line), so the areas are moved first.
#include <cstdio>

#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/cli/description_edit.h"
#include "pexhost/codepage/cp437.h"

namespace cli {
namespace {

// Lists the message groups of a system, or adds, changes or removes one in its description.
// GroupsCommand parses the words, checks which options go with the action, turns them into key and
// value entries, and hands over to List, Add, Set or Remove. The three that change something share
// one shape: check the operands, put the edit in a change callback, let config::UpdateDescription
// run it, and print from the result only when its outcome is Done. A callback that returns false
// leaves its reason in *error, and ReportNotMade then supplies the exit code.
constexpr const char *kUsage =
    "usage: pexhost groups [--system DIR]\n"
    "       pexhost groups add [--system DIR] [N] --name NAME [--level N] [--flags FLAGS]\n"
    "       pexhost groups set [--system DIR] N [--name NAME] [--level N] [--flags FLAGS]\n"
    "       pexhost groups remove [--system DIR] N\n"
    "\n"
    "Lists the message groups of the system: number, name, level, flags, the areas in it.\n"
    "\n"
    "add     adds group N (default: the one after the highest, at most 255) to system.ini\n"
    "set     changes what is given of group N; an empty value (\"\") removes the key, so\n"
    "        that its default holds\n"
    "remove  removes group N from system.ini; areas that name it must be changed first\n"
    "\n"
    "group options:\n"
    "  --name NAME    the group's name, at most 79 characters (needed by add)\n"
    "  --level N      the security level needed to enter it, 0 to 32767 (default 0)\n"
    "  --flags FLAGS  the flags needed: letters A-Z and digits 1-6 (default none)\n"
    "\n"
    "system.ini keeps its comments and order. A change the file would refuse is not made,\n"
    "and its message says why. The host writes MGROUPS.PB from system.ini when it next\n"
    "starts; changes may be made while callers are on.\n";

// One table serves the parser's option list, the options add and set allow, and the entries made
// from them, so an option added here reaches all three.
const std::vector<KeyOption> kGroupKeys = {
    {"--name", "name", true}, {"--level", "level", false}, {"--flags", "flags", false}};

// Built at start-up from kGroupKeys, so it must stay below that table: objects in one source file
// are initialized in the order they are defined.
const std::vector<command::OptionSpec> kOptions = KeyOptionSpecs(kGroupKeys, {});

// The pointer leads into system.groups, so it is good only while that system lives and its list is
// unchanged. Null when no group has the number.
const config::Group *FindGroup(const config::System &system, int number) {
    for (const config::Group &group : system.groups)
        if (group.number == number) return &group;
    return nullptr;
}

// The areas in a group: "1,3,5", "-" for none; areas of all groups are in every one.
std::string AreasOf(const config::System &system, int group) {
    std::string text;
    for (const config::Area &area : system.areas) {
        bool in = area.all_groups;
        // The flag is only ever turned on, so an area of all groups stays in, and an area that
        // matches is listed once.
        for (int number : area.groups) in = in || number == group;
        if (!in) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(area.number);
    }
    return text.empty() ? "-" : text;
}

// "area 3" or "areas 3, 4, 5": the areas whose groups name `group`; empty when none does.
std::string NamingAreas(const config::System &system, int group) {
    // Unlike AreasOf, this does not look at all_groups: an area open to all groups names none in
    // particular, so it does not stand in the way of a removal.
    std::vector<int> naming;
    for (const config::Area &area : system.areas) {
        for (int number : area.groups) {
            if (number == group) naming.push_back(area.number);
        }
    }
    std::string text = naming.size() == 1 ? "area " : "areas ";
    for (size_t i = 0; i < naming.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(naming[i]);
    }
    // The text already holds "areas " when nothing was found, so the empty case needs its own
    // answer; Remove takes an empty string as leave to go on.
    return naming.empty() ? "" : text;
}

int List(const command::CommandLine &line) {
    const std::optional<config::System> system = command::LoadSystemFor("groups", line.system);
    if (!system) return command::kExitUsage;
    // The heading and the groups go through the same widths, which keeps the columns in line. The
    // areas come last and unpadded because their list can be any length.
    auto row = [](const std::string &number, const std::string &name, const std::string &level,
                  const std::string &flags, const std::string &areas) {
        return command::PadLeft(number, 5) + "  " + command::PadRight(name, 30) + "  " +
               command::PadLeft(level, 5) + "  " + command::PadRight(flags, 8) + "  " + areas;
    };
    std::printf("%s\n", row("GROUP", "NAME", "LEVEL", "FLAGS", "AREAS").c_str());
    for (const config::Group &group : system->groups) {
        const std::string flags = config::FormatFlags(group.flags);
        std::printf("%s\n", row(std::to_string(group.number), codepage::Cp437ToUtf8(group.name),
                                std::to_string(group.level), flags.empty() ? "-" : flags,
                                AreasOf(*system, group.number))
                                .c_str());
    }
    return command::kExitDone;
}

int Add(const command::CommandLine &line, const Entries &given) {
    // 0 stands for no number given; the callback then picks one.
    int number = 0;
    // The first operand is the word "add" itself, so one operand means no number and two mean that
    // N was given.
    if (line.operands.size() > 2 ||
        (line.operands.size() == 2 && !SectionNumber(line.operands[1], &number))) {
        return command::UsageError("groups", "add takes one group number N, or none", kUsage);
    }
    bool named = false;
    // A --name with an empty value does not count as a name.
    for (const auto &[key, value] : given) named = named || (key == "name" && !value.empty());
    if (!named) return command::UsageError("groups", "add needs --name", kUsage);
    config::DescriptionUpdate update;
    // The callback captures by reference: the number it picks is the one printed after the update.
    update.change = [&](const config::System &now, config::IniDocument &document,
                        std::string *error) {
        // Takes the last group as the highest, so it relies on the groups being in ascending
        // order. Groups 1, 2 and 5 give 6; the gap at 3 is not filled.
        if (number == 0) number = now.groups.empty() ? 1 : now.groups.back().number + 1;
        if (document.HasSection({"group", number})) {
            *error = "group " + std::to_string(number) + " exists already";
            return false;
        }
        Entries entries;
        // An empty value asks for the default, so a new section simply leaves that key out.
        for (const auto &[key, value] : given)
            if (!value.empty()) entries.emplace_back(key, value);
        document.AddSection({"group", number}, entries);
        return true;
    };
    const config::UpdateResult result = config::UpdateDescription(line.system, update);
    if (result.outcome != config::UpdateResult::Outcome::Done) {
        return ReportNotMade("groups", line.system, result);
    }
    // The name is read back from the system as it stands after the change, not from the options.
    // FindGroup's result is used unchecked, which rests on Done meaning that the group is there.
    std::printf("group %d added: %s\n", number,
                codepage::Cp437ToUtf8(FindGroup(*result.after, number)->name).c_str());
    return command::kExitDone;
}

int Set(const command::CommandLine &line, const Entries &given) {
    int number = 0;
    if (line.operands.size() != 2 || !SectionNumber(line.operands[1], &number)) {
        return command::UsageError("groups", "set needs one group number N", kUsage);
    }
    // An option given with an empty value is still an entry, so a lone --flags "" passes this test
    // and can remove the key.
    if (given.empty())
        return command::UsageError("groups", "set needs something to change", kUsage);
    config::DescriptionUpdate update;
    update.change = [&](const config::System &, config::IniDocument &document,
                        std::string *error) {
        if (!document.HasSection({"group", number})) {
            *error = "there is no group " + std::to_string(number);
            return false;
        }
        // Empty values are passed on here, where Add drops them, because for an existing section
        // they mean that the key is to go.
        ApplyEntries(document, {"group", number}, given);
        return true;
    };
    const config::UpdateResult result = config::UpdateDescription(line.system, update);
    if (result.outcome != config::UpdateResult::Outcome::Done) {
        return ReportNotMade("groups", line.system, result);
    }
    std::printf("group %d changed: %s\n", number,
                codepage::Cp437ToUtf8(FindGroup(*result.after, number)->name).c_str());
    return command::kExitDone;
}

int Remove(const command::CommandLine &line) {
    int number = 0;
    if (line.operands.size() != 2 || !SectionNumber(line.operands[1], &number)) {
        return command::UsageError("groups", "remove needs one group number N", kUsage);
    }
    config::DescriptionUpdate update;
    update.change = [&](const config::System &now, config::IniDocument &document,
                        std::string *error) {
        // Asked before anything is removed, so that the message can name every area to move:
        // "group 2 is used by areas 3, 4; give them other groups first".
        if (const std::string users = NamingAreas(now, number); !users.empty()) {
            *error = "group " + std::to_string(number) + " is used by " + users +
                     "; give them other groups first";
            return false;
        }
        // The removal is also the test for existence: it returns false when there was no such
        // section.
        if (!document.RemoveSection({"group", number})) {
            *error = "there is no group " + std::to_string(number);
            return false;
        }
        return true;
    };
    const config::UpdateResult result = config::UpdateDescription(line.system, update);
    if (result.outcome != config::UpdateResult::Outcome::Done) {
        return ReportNotMade("groups", line.system, result);
    }
    // The name comes from the system before the change, since the one after it no longer has the
    // group.
    std::printf("group %d removed: %s\n", number,
                codepage::Cp437ToUtf8(FindGroup(*result.before, number)->name).c_str());
    return command::kExitDone;
}

}  // namespace

int GroupsCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error)) {
        return command::UsageError("groups", error, kUsage);
    }
    // Help comes before any check of the action, so `groups add --help` prints the usage although
    // no name was given.
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    const std::string action = line.operands.empty() ? "" : line.operands[0];
    if (action.empty()) {
        // No group option is allowed when listing, so `groups --level 5` is refused rather than
        // the option being silently ignored.
        if (!OnlyOptions(line, "groups", {}, &error))
            return command::UsageError("groups", error, kUsage);
        return List(line);
    }
    if (action != "add" && action != "set" && action != "remove") {
        return command::UsageError("groups",
                                   "say add, set or remove, or nothing to list the groups", kUsage);
    }
    // The parser accepts every group option whatever the action, so the choice by action is made
    // here. For remove the list stays empty, and `groups remove 3 --level 5` is an error.
    std::vector<std::string> allowed;
    if (action != "remove")
        for (const KeyOption &key : kGroupKeys) allowed.push_back(key.option);
    if (!OnlyOptions(line, "groups " + action, allowed, &error)) {
        return command::UsageError("groups", error, kUsage);
    }
    Entries given;
    // A value that cannot be taken ends with a plain message and kExitFailed, without the usage
    // text that follows a wrongly formed command.
    if (!GivenEntries(line, kGroupKeys, &given, &error)) {
        command::Complain("groups", error);
        return command::kExitFailed;
    }
    if (action == "add") return Add(line, given);
    if (action == "set") return Set(line, given);
    // Only remove is left, as other words were turned away above; it has no options, so the
    // entries are not passed.
    return Remove(line);
}

}  // namespace cli
