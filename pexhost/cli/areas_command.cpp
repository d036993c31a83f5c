// areas_command.cpp - `pexhost areas`: the system's message areas, one a line: number, name,
// kind, the messages in its base (counted by walking it, so that a base whose counters a
// tosser got wrong still shows what a caller sees) and its groups.
#include <cstdio>

#include "pexhost/cli/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/terminal/cp437.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost areas [--system DIR]\n"
    "\n"
    "Lists the message areas of the system: number, name, kind, messages, groups.\n"
    "A base that cannot be read shows '-' as its count, and why on standard error.\n";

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

}  // namespace

int AreasCommand(const std::vector<std::string> &words) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(words, {}, &line, &error)) return UsageError("areas", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (!line.operands.empty()) return UsageError("areas", "no operands expected", kUsage);
    const std::optional<config::System> system = LoadSystemFor("areas", line.system);
    if (!system) return kExitUsage;
    std::printf("%s\n", Row("AREA", "NAME", "KIND", "MESSAGES", "GROUPS").c_str());
    for (const config::Area &area : system->areas) {
        std::printf("%s\n", Row(std::to_string(area.number), terminal::Cp437ToUtf8(area.name),
                                KindName(area.kind), Count(area), Groups(area))
                                .c_str());
    }
    return kExitDone;
}

}  // namespace cli
