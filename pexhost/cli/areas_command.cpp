// areas_command.cpp - `pexhost areas`: the system's message areas, one a line: number, name,
// kind, the messages in its base (counted by walking it, so that a base whose counters a
// tosser got wrong still shows what a caller sees) and its groups. With --user NAME: the areas
// that caller may read, by group, with the counts of the area index (total, new past his
// lastread, personal, the date of the last post).
//
// `areas add|set|remove` change the [area N] sections of system.ini in place
// (description_update.h). A new area's JAM base is created before the file is written, so that
// no area is ever without one; a base that is there already (an area removed earlier, a
// tosser's) is taken up as it is. Two areas on one base are refused: their messages would
// mix. No base is ever deleted: an area removed, or moved to another base, leaves its files
// where they are, and the command says where.
#include <cstdio>

#include "pexhost/mail/area_list.h"
#include "pexhost/call/caller.h"
#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/cli/description_edit.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/common/local_time.h"
#include "pexhost/config/ini.h"
#include "pexhost/msgbase/lastread.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/mail/posting.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Lists and edits the message areas from the command line. AreasCommand parses the words against
// kOptions, then prints a table or hands over to EditAreas, which checks the options, turns them
// into key and value entries and calls AddArea, SetArea or RemoveArea. Those three put their
// change into callbacks of a config::DescriptionUpdate, and config::UpdateDescription returns the
// system before and after it, from which the closing words are made. For add and set, the
// before_write callback goes through PrepareBase, so a refused or failed base stops the edit. The
// callbacks share the area number and the created flag with their function by reference.
constexpr const char *kUsage =
    "usage: pexhost areas [--system DIR] [--user NAME]\n"
    "       pexhost areas add [--system DIR] [N] --name NAME [AREA OPTIONS]\n"
    "       pexhost areas set [--system DIR] N AREA OPTIONS\n"
    "       pexhost areas remove [--system DIR] N\n"
    "\n"
    "Lists the message areas of the system: number, name, kind, messages, groups.\n"
    "With --user: the areas that caller (name or alias) may read, by group, with the\n"
    "messages, the new ones past the caller's lastread, the new ones addressed to the\n"
    "caller (name or alias) and the date of the last post.\n"
    "A base that cannot be read shows '-' as its count, and why on standard error.\n"
    "\n"
    "add     adds area N (default: the one after the highest) to system.ini and creates\n"
    "        its JAM base, or takes up the base that is already there\n"
    "set     changes what is given of area N; an empty value (\"\") removes the key, so\n"
    "        that its default holds\n"
    "remove  removes area N from system.ini; its JAM base stays on disk (you are told where)\n"
    "\n"
    "area options:\n"
    "  --name NAME          the area's name, at most 80 characters (needed by add)\n"
    "  --kind KIND          local (the default), echo (echomail) or netmail\n"
    "  --tag TAG            the FidoNet area tag of an echo area, at most 59 characters\n"
    "  --jam PATH           the JAM base: its path without extension, relative to the\n"
    "                       system (default for add: msgbase/areaN)\n"
    "  --groups LIST        up to four group numbers separated by commas, or all\n"
    "                       (default: none)\n"
    "  --read-level N       the security level needed to read, 0 to 32767 (default 0)\n"
    "  --read-flags FLAGS   the flags needed to read: letters A-Z, digits 1-6 (default none)\n"
    "  --write-level N      the level needed to write, 0 to 32767 (default 0)\n"
    "  --write-flags FLAGS  the flags needed to write (default none)\n"
    "  --newsgroup NAME     its name for newsreaders, lower-case parts separated by dots\n"
    "                       (default: made from the tag or the name)\n"
    "\n"
    "system.ini keeps its comments and order. A change the file would refuse is not made,\n"
    "and its message says why. The host writes MESSAGES.PB from system.ini when it next\n"
    "starts; changes may be made while callers are on.\n";

// Pairs an option with the key it sets in an [area N] section. The one table feeds the parser
// through kOptions, the entries through GivenEntries and the options EditAreas allows. Its order
// matters too: AddArea places a default jam entry right after name, kind and tag.
const std::vector<KeyOption> kAreaKeys = {
    {"--name", "name", true},           {"--kind", "kind", false},
    {"--tag", "tag", true},             {"--jam", "jam", false},
    {"--groups", "groups", false},      {"--read-level", "read_level", false},
    {"--read-flags", "read_flags", false}, {"--write-level", "write_level", false},
    {"--write-flags", "write_flags", false}, {"--newsgroup", "newsgroup", false},
};

// Must stay below kAreaKeys: objects of one source file are initialised in the order of their
// definitions, and above the table this would be built from an empty one. --user is added by hand
// because it is no key of an area.
const std::vector<command::OptionSpec> kOptions = KeyOptionSpecs(kAreaKeys, {{"--user", true}});

// Local leaves the switch for the last return, so a value outside the three kinds reads "local" as
// well. There is no default label, which lets a compiler warn when a kind is added.
const char *KindName(config::AreaKind kind) {
    switch (kind) {
        case config::AreaKind::Netmail: return "netmail";
        case config::AreaKind::Echomail: return "echomail";
        case config::AreaKind::Local: break;
    }
    return "local";
}

// all_groups wins over the list. Groups 1 and 3 give "1,3", and an area in no group gives "-" so
// that the column is not blank.
std::string Groups(const config::Area &area) {
    if (area.all_groups) return "all";
    std::string text;
    for (int group : area.groups) {
        if (!text.empty()) text += ',';
        text += std::to_string(group);
    }
    return text.empty() ? "-" : text;
}

// The messages the base holds, from its header info and index (as a caller's counts are);
// "-" (and why on stderr) when the base cannot be read.
std::string Count(const config::Area &area) {
    msgbase::Base base;
    uint32_t count = 0;
    // The order of the two calls matters: CountMessages runs only on a base that Open accepted,
    // and whichever of them fails, the reason is read from base.error.
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) !=
            msgbase::Status::Ok ||
        msgbase::CountMessages(base, &count) != msgbase::Status::Ok) {
        // A bad base does not end the listing. Its row is printed with "-", the areas after it
        // follow, and the exit status stays kExitDone.
        command::Complain("areas", base.error);
        return "-";
    }
    return std::to_string(count);
}

std::string Row(const std::string &number, const std::string &name, const std::string &kind,
                const std::string &count, const std::string &groups) {
    // The heading goes through here as well as the rows, so one change of a width moves both. The
    // groups come last and unpadded, since nothing has to line up after them.
    return command::PadLeft(number, 5) + "  " + command::PadRight(name, 30) + "  " +
           command::PadRight(kind, 8) + "  " + command::PadLeft(count, 8) + "  " + groups;
}

// "2024-11-17" from JAM seconds (local time as it stands); "-" for no message.
std::string Date(uint32_t jam_seconds) {
    // Zero means that there is no message; formatted as a time it would read 1970-01-01.
    if (jam_seconds == 0) return "-";
    // The seconds hold local time already, so they are formatted as if they were UTC. A conversion
    // to local time here would shift them a second time.
    return common::UtcTimeText(jam_seconds, "%Y-%m-%d");
}

// A line that was not counted shows "-" and not 0, which would claim that the area is empty.
std::string Counted(const mail::AreaLine &line, uint32_t value) {
    return line.counted ? std::to_string(value) : "-";
}

std::string CallerRow(const std::string &number, const std::string &name,
                      const std::string &total, const std::string &fresh,
                      const std::string &personal, const std::string &date) {
    return command::PadLeft(number, 5) + "  " + command::PadRight(name, 30) + "  " +
           command::PadLeft(total, 8) + "  " + command::PadLeft(fresh, 8) + "  " +
           command::PadLeft(personal, 8) + "  " + date;
}

// The areas a caller may read, by group, with their counts.
int CallerAreas(const config::System &system, const std::string &name) {
    PexUserRecord user{};
    std::string error;
    // A caller who cannot be found ends the command with kExitFailed, whereas a system that does
    // not load ends it with kExitUsage in AreasCommand.
    if (!call::FillUserRecord(system, name, &user, &error)) {
        command::Complain("areas", error);
        return command::kExitFailed;
    }
    const mail::AreaList list = mail::GatherAreas(system, user, msgbase::Counting::All);
    // The problems go to standard error ahead of the table and do not stop it; the status is still
    // kExitDone.
    for (const mail::BaseProblem &problem : list.problems) {
        command::Complain("areas",
                          "area " + std::to_string(problem.area->number) + ": " + problem.text);
    }
    std::printf("Areas of %s: %u new messages addressed to the caller in %d areas\n",
                codepage::Cp437ToUtf8(user.name).c_str(), list.personal,
                list.areas_with_personal);
    std::printf("%s\n",
                CallerRow("AREA", "NAME", "MESSAGES", "NEW", "TO YOU", "LAST POST").c_str());
    for (const mail::AreaGroup &group : list.groups) {
        // Group number 0 is shown by its name alone. Another one gets its number in front: group 2
        // named Games prints "Group 2: Games".
        std::printf("%s\n", (group.number == 0 ? codepage::Cp437ToUtf8(group.name)
                                                : "Group " + std::to_string(group.number) +
                                                      ": " + codepage::Cp437ToUtf8(group.name))
                                .c_str());
        for (const mail::AreaLine &line : group.areas) {
            const msgbase::Tally &t = line.tally;
            std::printf("%s\n", CallerRow(std::to_string(line.area->number),
                                          codepage::Cp437ToUtf8(line.area->name),
                                          Counted(line, t.total), Counted(line, t.fresh),
                                          Counted(line, t.personal),
                                          line.counted ? Date(t.last_date) : "-")
                                    .c_str());
        }
    }
    return command::kExitDone;
}

// ---- add, set, remove ----------------------------------------------------------------------

// A base path as the sysop wrote it: relative to the system when it lies inside it.
std::string Shown(const config::System &system, const fs::path &base) {
    // lexically_relative compares the paths as text and does not look at the disk. With the root
    // /bbs, /bbs/msgbase/area3 becomes msgbase/area3, while /srv/x becomes ../srv/x; its first
    // part is "..", so the full path is shown instead. An empty result means that no relative path
    // could be formed, and it must be tested before begin() is followed.
    const fs::path relative = base.lexically_relative(system.root);
    const bool inside = !relative.empty() && *relative.begin() != "..";
    return (inside ? relative : base).string();
}

// The description's word for the kind the command line gives (which may shorten "echo"); false
// with *error for a word that is no kind (an empty one removes the key).
bool KindWord(Entries *entries, std::string *error) {
    // Changes the entries in place, so it has to run before AddArea or SetArea takes them.
    for (auto &[key, value] : *entries) {
        if (key != "kind") continue;
        // The description spells this kind "echomail"; the short form is accepted on the command
        // line only and is replaced here before the check below.
        if (common::EqualNoCase(value, "echo")) value = "echomail";
        bool known = value.empty();
        for (const char *kind : {"local", "echomail", "netmail"}) {
            // Case is ignored in the comparison, but a word that passes keeps the case it was
            // typed in.
            known = known || common::EqualNoCase(value, kind);
        }
        if (!known) {
            *error = "--kind is local, echo (echomail) or netmail, not '" + value + "'";
            return false;
        }
    }
    return true;
}

// A base path no area uses and where no base lies: msgbase/areaN, else msgbase/areaN-2, ...
std::string FreeBasePath(const config::System &system, int number) {
    const std::string stem = "msgbase/area" + std::to_string(number);
    // The loop needs no limit, since areas and files are finite and some suffix is free. For area
    // 7 it tries msgbase/area7, then msgbase/area7-2, then msgbase/area7-3; there is no "-1".
    for (int suffix = 1;; ++suffix) {
        const std::string path = suffix == 1 ? stem : stem + "-" + std::to_string(suffix);
        config::Area probe;
        probe.jam_base = system.root / path;
        // Both tests are needed. The disk shows bases left behind by removed areas, and the loop
        // over the areas shows paths that are described but have no base yet.
        bool used = mail::BaseExists(probe);
        for (const config::Area &area : system.areas)
            used = used || area.jam_base == probe.jam_base;
        if (!used) return path;
    }
}

// Refuses a base another area uses; creates the area's base when it has none. *created says
// whether it did.
bool PrepareBase(const config::System &edited, const config::Area &area, bool *created,
                 std::string *error) {
    // The clash is looked for before anything is created, so a refusal leaves no new base files
    // behind.
    for (const config::Area &other : edited.areas) {
        // The edited system holds the area itself as well, and it must not be taken for a rival of
        // its own base.
        if (other.number == area.number || other.jam_base != area.jam_base) continue;
        *error = "area " + std::to_string(other.number) + " keeps its messages in " +
                 Shown(edited, area.jam_base) + " already";
        return false;
    }
    *created = !mail::BaseExists(area);
    // A base that exists already ends this with success and is not touched. Otherwise the result
    // is that of CreateAreaBase, which gets *error to fill.
    return !*created || mail::CreateAreaBase(area, error);
}

// What the sysop is told of an area's base after add or a change of --jam.
void TellBase(const config::System &system, const config::Area &area, bool created) {
    if (created) {
        std::printf("its JAM base %s was created\n", Shown(system, area.jam_base).c_str());
    } else {
        std::printf("it takes up the JAM base that is there: %s\n",
                    Shown(system, area.jam_base).c_str());
    }
}

int AddArea(const command::CommandLine &line, const Entries &given) {
    // 0 stands for "not given". The change callback then picks the number, and before_write and
    // the closing words see the same one because they share this variable.
    int number = 0;
    // operands[0] is the word "add", so two operands mean that a number was given and one means
    // that it was left out.
    if (line.operands.size() > 2 ||
        (line.operands.size() == 2 && !SectionNumber(line.operands[1], &number))) {
        return command::UsageError("areas", "add takes one area number N, or none", kUsage);
    }
    bool named = false;
    // An empty --name counts as none here; for set the same empty value asks for the key to be
    // removed.
    for (const auto &[key, value] : given) named = named || (key == "name" && !value.empty());
    if (!named) return command::UsageError("areas", "add needs --name", kUsage);
    bool created = false;
    config::DescriptionUpdate update;
    update.change = [&](const config::System &now, config::IniDocument &document,
                        std::string *error) {
        // The default comes from the system handed to the callback. It relies on the areas
        // standing in ascending order of number: after a last area 12 the new one is 13, and the
        // first area of all is 1.
        if (number == 0) number = now.areas.empty() ? 1 : now.areas.back().number + 1;
        if (document.HasSection({"area", number})) {
            *error = "area " + std::to_string(number) + " exists already";
            return false;
        }
        // The keys in the order of the table, with the base where the sysop gave none.
        Entries entries;
        bool has_jam = false;
        // Only a jam entry with a value counts. An empty one is treated as not given, so that the
        // default path takes its place.
        for (const auto &[key, value] : given)
            has_jam = has_jam || (key == "jam" && !value.empty());
        for (const auto &[key, value] : given) {
            // The first key that is not name, kind or tag marks the place for the default base.
            // Given name and groups, the section gets name, jam, groups; has_jam is then set, so
            // this happens once.
            if (!has_jam && key != "name" && key != "kind" && key != "tag") {
                entries.emplace_back("jam", FreeBasePath(now, number));
                has_jam = true;
            }
            // Empty values are dropped, since a new section has no old key that they could remove.
            if (!value.empty()) entries.emplace_back(key, value);
        }
        // Reached without a base when only name, kind or tag were given; the default then ends the
        // section.
        if (!has_jam) entries.emplace_back("jam", FreeBasePath(now, number));
        document.AddSection({"area", number}, entries);
        return true;
    };
    update.before_write = [&](const config::System &, const config::System &edited,
                              std::string *error) {
        // The result of FindArea is followed without a test because the change callback has just
        // added this section. PrepareBase reports through created, which TellBase needs after the
        // update.
        return PrepareBase(edited, *config::FindArea(edited, number), &created, error);
    };
    const config::UpdateResult result = config::UpdateDescription(line.system, update);
    if (result.outcome != config::UpdateResult::Outcome::Done) {
        return ReportNotMade("areas", line.system, result);
    }
    // The area refers into result.after, so result must live until the last message is printed.
    // The name is read from there and not from the command line, hence the conversion from CP437.
    const config::Area &area = *config::FindArea(*result.after, number);
    std::printf("area %d added: %s\n", number, codepage::Cp437ToUtf8(area.name).c_str());
    TellBase(*result.after, area, created);
    return command::kExitDone;
}

int SetArea(const command::CommandLine &line, const Entries &given) {
    int number = 0;
    if (line.operands.size() != 2 || !SectionNumber(line.operands[1], &number)) {
        return command::UsageError("areas", "set needs one area number N", kUsage);
    }
    // An option with an empty value does count as a change, because it removes its key. A lone
    // --system leaves given empty.
    if (given.empty()) return command::UsageError("areas", "set needs something to change", kUsage);
    bool created = false;
    config::DescriptionUpdate update;
    update.change = [&](const config::System &, config::IniDocument &document,
                        std::string *error) {
        if (!document.HasSection({"area", number})) {
            *error = "there is no area " + std::to_string(number);
            return false;
        }
        // Keys that were not given are left as they are in the section.
        ApplyEntries(document, {"area", number}, given);
        return true;
    };
    update.before_write = [&](const config::System &, const config::System &edited,
                              std::string *error) {
        // This runs for each change and not only for --jam. Even a new name makes the base when
        // the area has none, or is refused when another area keeps its messages there.
        return PrepareBase(edited, *config::FindArea(edited, number), &created, error);
    };
    const config::UpdateResult result = config::UpdateDescription(line.system, update);
    if (result.outcome != config::UpdateResult::Outcome::Done) {
        return ReportNotMade("areas", line.system, result);
    }
    // Both lookups find the area: the change callback refuses a number without a section, and set
    // does not alter the number.
    const config::Area &before = *config::FindArea(*result.before, number);
    const config::Area &after = *config::FindArea(*result.after, number);
    std::printf("area %d changed: %s\n", number, codepage::Cp437ToUtf8(after.name).c_str());
    // Compares the paths as loaded before and after, so a --jam that leads to the same path is not
    // told as a move.
    if (before.jam_base != after.jam_base) {
        TellBase(*result.after, after, created);
        std::printf("the base it had stays on disk: %s\n",
                    Shown(*result.before, before.jam_base).c_str());
    } else if (created) {
        // The path is unchanged but there was no base at it, so PrepareBase has made one and the
        // sysop is told.
        TellBase(*result.after, after, created);
    }
    return command::kExitDone;
}

int RemoveArea(const command::CommandLine &line) {
    int number = 0;
    if (line.operands.size() != 2 || !SectionNumber(line.operands[1], &number)) {
        return command::UsageError("areas", "remove needs one area number N", kUsage);
    }
    // There is no before_write step here, as a removal has no base to check or create.
    config::DescriptionUpdate update;
    update.change = [&](const config::System &, config::IniDocument &document,
                        std::string *error) {
        // RemoveSection is the test for existence too: its false means that there was no such
        // section.
        if (!document.RemoveSection({"area", number})) {
            *error = "there is no area " + std::to_string(number);
            return false;
        }
        return true;
    };
    const config::UpdateResult result = config::UpdateDescription(line.system, update);
    if (result.outcome != config::UpdateResult::Outcome::Done) {
        return ReportNotMade("areas", line.system, result);
    }
    // The area is gone from result.after, so its name and base have to come from result.before.
    const config::Area &area = *config::FindArea(*result.before, number);
    std::printf("area %d removed: %s\n", number, codepage::Cp437ToUtf8(area.name).c_str());
    std::printf("its JAM base stays on disk: %s (.jhr .jdt .jdx .jlr)\n",
                Shown(*result.before, area.jam_base).c_str());
    return command::kExitDone;
}

// `areas add|set|remove`.
int EditAreas(const command::CommandLine &line) {
    const std::string &action = line.operands[0];
    std::vector<std::string> allowed;
    // remove takes no area options, so its list stays empty and "remove 5 --name X" is refused.
    if (action != "remove")
        for (const KeyOption &key : kAreaKeys) allowed.push_back(key.option);
    Entries given;
    std::string error;
    // --user is known to the parser but is not in the allowed list, so it is refused with all
    // three actions.
    if (!OnlyOptions(line, "areas " + action, allowed, &error)) {
        return command::UsageError("areas", error, kUsage);
    }
    if (!GivenEntries(line, kAreaKeys, &given, &error)) {
        command::Complain("areas", error);
        return command::kExitFailed;
    }
    // Comes after GivenEntries because it works on the finished entries. With remove there are
    // none, and it passes.
    if (!KindWord(&given, &error)) return command::UsageError("areas", error, kUsage);
    if (action == "add") return AddArea(line, given);
    if (action == "set") return SetArea(line, given);
    // Only "remove" can get here, since AreasCommand lets no other word through. A new action
    // needs a branch above this line as well as a place in that test.
    return RemoveArea(line);
}

}  // namespace

int AreasCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error)) {
        return command::UsageError("areas", error, kUsage);
    }
    // Looked at before the operands, so that --help is answered even beside a wrong action.
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    if (!line.operands.empty()) {
        const std::string &action = line.operands[0];
        // Edits leave before the system is loaded below; they pass line.system to
        // UpdateDescription instead.
        if (action == "add" || action == "set" || action == "remove") return EditAreas(line);
        return command::UsageError("areas", "say add, set or remove, or nothing to list the areas",
                          kUsage);
    }
    // The parser knows one set of options for listing and editing, so "areas --name X" parses and
    // has to be refused here.
    if (!OnlyOptions(line, "areas", {"--user"}, &error))
        return command::UsageError("areas", error, kUsage);
    const std::optional<config::System> system = command::LoadSystemFor("areas", line.system);
    if (!system) return command::kExitUsage;
    if (line.Has("--user")) return CallerAreas(*system, line.Value("--user"));
    std::printf("%s\n", Row("AREA", "NAME", "KIND", "MESSAGES", "GROUPS").c_str());
    for (const config::Area &area : system->areas) {
        std::printf("%s\n", Row(std::to_string(area.number), codepage::Cp437ToUtf8(area.name),
                                KindName(area.kind), Count(area), Groups(area))
                                .c_str());
    }
    return command::kExitDone;
}

}  // namespace cli
