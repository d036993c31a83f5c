// areas_command.cpp - `pexhost areas`: the system's message areas, one a line: number, name,
// kind, the messages in its base (counted by walking it, so that a base whose counters a
// tosser got wrong still shows what a caller sees) and its groups. With --user NAME: the areas
// that caller may read, by group, with the counts of the area index (total, new past his
// lastread, personal, the date of the last post).
#include <cstdio>
#include <ctime>

#include "pexhost/board/area_list.h"
#include "pexhost/cli/caller.h"
#include "pexhost/cli/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/msgbase/msgbase.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost areas [--system DIR] [--user NAME]\n"
    "\n"
    "Lists the message areas of the system: number, name, kind, messages, groups.\n"
    "With --user: the areas that caller (name or alias) may read, by group, with the\n"
    "messages, the new ones past the caller's lastread, the new ones addressed to the\n"
    "caller (name or alias) and the date of the last post.\n"
    "A base that cannot be read shows '-' as its count, and why on standard error.\n";

const std::vector<OptionSpec> kOptions = {{"--user", true}};

const char *KindName(config::AreaKind kind) {
    switch (kind) {
        case config::AreaKind::Netmail: return "netmail";
        case config::AreaKind::Echomail: return "echomail";
        case config::AreaKind::Local: break;
    }
    return "local";
}

std::string Groups(const config::Area &area) {
    if (area.all_groups) return "all";
    std::string text;
    for (int group : area.groups) {
        if (!text.empty()) text += ',';
        text += std::to_string(group);
    }
    return text.empty() ? "-" : text;
}

// The messages a walk finds; empty (and why on stderr) when the base cannot be read.
std::string Count(const config::Area &area) {
    msgbase::Base base;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) !=
        msgbase::Status::Ok) {
        Complain("areas", base.error);
        return "-";
    }
    uint64_t count = 0;
    msgbase::Message message;
    msgbase::Status status = msgbase::First(base, 1, 1, &message);
    for (; status == msgbase::Status::Ok;
         status = msgbase::Next(base, message.number, 1, &message)) {
        ++count;
    }
    if (status == msgbase::Status::Error) Complain("areas", base.error);
    return std::to_string(count);
}

std::string Row(const std::string &number, const std::string &name, const std::string &kind,
                const std::string &count, const std::string &groups) {
    return PadLeft(number, 5) + "  " + PadRight(name, 30) + "  " + PadRight(kind, 8) + "  " +
           PadLeft(count, 8) + "  " + groups;
}

// "2024-11-17" from JAM seconds (local time as it stands); "-" for no message.
std::string Date(uint32_t jam_seconds) {
    if (jam_seconds == 0) return "-";
    const time_t when = static_cast<time_t>(jam_seconds);
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

std::string Counted(const board::AreaLine &line, uint32_t value) {
    return line.counted ? std::to_string(value) : "-";
}

std::string CallerRow(const std::string &number, const std::string &name,
                      const std::string &total, const std::string &fresh,
                      const std::string &personal, const std::string &date) {
    return PadLeft(number, 5) + "  " + PadRight(name, 30) + "  " + PadLeft(total, 8) + "  " +
           PadLeft(fresh, 8) + "  " + PadLeft(personal, 8) + "  " + date;
}

// The areas a caller may read, by group, with their counts.
int CallerAreas(const config::System &system, const std::string &name) {
    PexUserRecord user{};
    std::string error;
    if (!FillUserRecord(system, name, &user, &error)) {
        Complain("areas", error);
        return kExitFailed;
    }
    const board::AreaList list = board::GatherAreas(system, user, msgbase::Counting::All);
    for (const board::BaseProblem &problem : list.problems) {
        Complain("areas", "area " + std::to_string(problem.area->number) + ": " + problem.text);
    }
    std::printf("Areas of %s: %u new messages addressed to the caller in %d areas\n",
                codepage::Cp437ToUtf8(user.name).c_str(), list.personal,
                list.areas_with_personal);
    std::printf("%s\n",
                CallerRow("AREA", "NAME", "MESSAGES", "NEW", "TO YOU", "LAST POST").c_str());
    for (const board::AreaGroup &group : list.groups) {
        std::printf("%s\n", (group.number == 0 ? codepage::Cp437ToUtf8(group.name)
                                                : "Group " + std::to_string(group.number) +
                                                      ": " + codepage::Cp437ToUtf8(group.name))
                                .c_str());
        for (const board::AreaLine &line : group.areas) {
            const msgbase::Tally &t = line.tally;
            std::printf("%s\n", CallerRow(std::to_string(line.area->number),
                                          codepage::Cp437ToUtf8(line.area->name),
                                          Counted(line, t.total), Counted(line, t.fresh),
                                          Counted(line, t.personal),
                                          line.counted ? Date(t.last_date) : "-")
                                    .c_str());
        }
    }
    return kExitDone;
}

}  // namespace

int AreasCommand(const std::vector<std::string> &words) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(words, kOptions, &line, &error)) {
        return UsageError("areas", error, kUsage);
    }
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (!line.operands.empty()) return UsageError("areas", "no operands expected", kUsage);
    const std::optional<config::System> system = LoadSystemFor("areas", line.system);
    if (!system) return kExitUsage;
    if (line.Has("--user")) return CallerAreas(*system, line.Value("--user"));
    std::printf("%s\n", Row("AREA", "NAME", "KIND", "MESSAGES", "GROUPS").c_str());
    for (const config::Area &area : system->areas) {
        std::printf("%s\n", Row(std::to_string(area.number), codepage::Cp437ToUtf8(area.name),
                                KindName(area.kind), Count(area), Groups(area))
                                .c_str());
    }
    return kExitDone;
}

}  // namespace cli
