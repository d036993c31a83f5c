// jam_command.cpp - `pexhost jam check BASE`: the consistency check of one JAM base, as the
// message base's checker reports it. BASE is a base's path without extension, or the number
// of an area of the system.
#include <cstdio>

#include "pexhost/cli/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/services/area_bases.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost jam check [--system DIR] BASE\n"
    "\n"
    "Checks the JAM base BASE (its path without extension, or the number of an area of the\n"
    "system) and reports what is inconsistent. The exit status is 1 when there are findings.\n";

}  // namespace

int JamCommand(const std::vector<std::string> &words) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(words, {}, &line, &error)) return UsageError("jam", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (line.operands.size() != 2 || line.operands[0] != "check") {
        return UsageError("jam", "say check and one BASE", kUsage);
    }
    std::string base = line.operands[1];
    long number = 0;
    if (ParseNumber(base, 1, 65535, &number)) {
        const std::optional<config::System> system = LoadSystemFor("jam", line.system);
        if (!system) return kExitUsage;
        const config::Area *area = services::FindArea(*system, static_cast<int>(number));
        if (area == nullptr) {
            Complain("jam", "the system has no area " + base);
            return kExitFailed;
        }
        base = area->jam_base.string();
    }
    const msgbase::CheckReport report = msgbase::Check(base);
    std::fputs(msgbase::FormatReport(report).c_str(), stdout);
    return report.Ok() ? kExitDone : kExitFailed;
}

}  // namespace cli
