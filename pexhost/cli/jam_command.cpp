// jam_command.cpp - `pexhost jam check [--repair] BASE`: the consistency check of one JAM base,
// as the message base's checker reports it, and its repair. BASE is a base's path without
// extension (inside the system directory when relative), or the number of an area of the system.
#include <cstdio>
#include <filesystem>

#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/msgbase/msgbase.h"

namespace cli {
namespace {

constexpr const char *kUsage =
    "usage: pexhost jam check [--system DIR] [--repair] BASE\n"
    "\n"
    "Checks the JAM base BASE (its path without extension, inside the system directory when it\n"
    "is relative, or the number of an area of the system) and reports what is inconsistent.\n"
    "With --repair a base with findings is mended in place under the writers' lock: index and\n"
    "counters are rebuilt from the headers, every readable message is kept under its number,\n"
    "text that no header refers to is reclaimed; what was done is listed, then the base is\n"
    "checked again. The exit status is 1 when findings remain.\n";

const std::vector<command::OptionSpec> kOptions = {{"--repair", false}};

// The base BASE names: an area's, or a path inside the system directory. kExitDone, else the
// exit status after the message.
int FindBase(const command::CommandLine &line, std::string *base) {
    long number = 0;
    if (!command::ParseNumber(*base, 1, 65535, &number)) {
        const std::filesystem::path path(*base);
        if (path.is_relative()) *base = (line.system / path).string();
        return command::kExitDone;
    }
    const std::optional<config::System> system = command::LoadSystemFor("jam", line.system);
    if (!system) return command::kExitUsage;
    const config::Area *area = config::FindArea(*system, static_cast<int>(number));
    if (area == nullptr) {
        // A number the system does not know is a fault of the command line, as a bad BASE is.
        command::Complain("jam", "the system has no area " + *base);
        return command::kExitUsage;
    }
    *base = area->jam_base.string();
    return command::kExitDone;
}

}  // namespace

int JamCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error))
        return command::UsageError("jam", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    if (line.operands.size() != 2 || line.operands[0] != "check") {
        return command::UsageError("jam", "say check and one BASE", kUsage);
    }
    std::string base = line.operands[1];
    if (const int found = FindBase(line, &base); found != command::kExitDone) return found;
    const msgbase::CheckReport report = msgbase::Check(base);
    std::fputs(msgbase::FormatReport(report).c_str(), stdout);
    if (report.Ok() || !line.Has("--repair"))
        return report.Ok() ? command::kExitDone : command::kExitFailed;

    msgbase::RepairReport repair;
    if (msgbase::Repair(base, &repair, &error) != msgbase::Status::Ok) {
        command::Complain("jam", "the repair failed: " + error);
        return command::kExitFailed;
    }
    std::printf("repaired %s:\n", base.c_str());
    for (const std::string &done : repair.done) std::printf("  %s\n", done.c_str());
    const msgbase::CheckReport after = msgbase::Check(base);
    std::fputs(msgbase::FormatReport(after).c_str(), stdout);
    return after.Ok() ? command::kExitDone : command::kExitFailed;
}

}  // namespace cli
