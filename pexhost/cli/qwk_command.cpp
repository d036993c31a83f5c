// qwk_command.cpp - `pexhost qwk export|import`: a caller's offline mail from the shell, for the
// sysop and for the scripts of a hub that carries the board's mail in packets. Both go through
// what a caller's own download and upload go through (qwk/packet.h, qwk/import.h): export packs
// his new mail and moves his lastread once the packet file is written; import posts a reply
// packet as him, checked whole first, without what was posted before.
#include <cstdio>
#include <ctime>
#include <set>

#include "pexhost/call/caller.h"
#include "pexhost/cli/commands.h"
#include "pexhost/command/command_line.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/user_db.h"
#include "pexhost/ftn/scan.h"
#include "pexhost/qwk/import.h"
#include "pexhost/qwk/packet.h"
#include "pexhost/qwk/work_folder.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Printed on standard output for --help and handed to UsageError for a wrong command line. The
// areas the caller chose for his packets and the --areas list are alternatives: TakeAreaList
// replaces the choice, it does not add to it.
constexpr const char *kUsage =
    "usage: pexhost qwk export [--system DIR] --user NAME [--areas LIST] FILE.QWK\n"
    "       pexhost qwk import [--system DIR] --user NAME FILE.REP\n"
    "\n"
    "export packs the new mail of the caller NAME (name or alias) into the offline mail packet\n"
    "FILE.QWK (which must not exist yet): the areas he chose for his packets, or those of\n"
    "LIST (area numbers separated by commas); his lastread moves past what was packed.\n"
    "import posts the replies of the reply packet FILE.REP as the caller NAME, each in its\n"
    "area, threaded to the message it answers; replies posted before are left out.\n";

// Only the options of this command stand here; the system directory and the help request come back
// from the parser as line.system and line.help. One table serves both export and import, so
// QwkCommand itself has to turn down --areas for an import.
const std::vector<command::OptionSpec> kOptions = {{"--user", true}, {"--areas", true}};

// The areas of --areas: each one the caller may read; the others left out.
bool TakeAreaList(const std::string &list, std::vector<qwk::OfferedArea> *areas,
                  std::string *error) {
    // A set, so that an area named twice counts once: the second mention would otherwise be left
    // over below and look like an area the caller may not read.
    std::set<int> wanted;
    // The bound is <= so that the piece after a last comma is looked at too, and an empty list
    // still gets one pass. With "1,12" the pieces are at 0 to 1 and 2 to 4; at then becomes 5,
    // past the size of 4, and the loop ends.
    for (size_t at = 0; at <= list.size();) {
        // Without another comma find gives npos, which min turns into the end of the list, so the
        // last piece needs no case of its own.
        const size_t comma = std::min(list.find(',', at), list.size());
        long number = 0;
        if (!command::ParseNumber(list.substr(at, comma - at), 1, 65535, &number)) {
            *error = "--areas takes area numbers separated by commas";
            return false;
        }
        wanted.insert(static_cast<int>(number));
        at = comma + 1;
    }
    for (qwk::OfferedArea &offered : *areas) {
        // erase returns how many it removed, so this one line both sets the flag and strikes the
        // number off. Every offered area is written, which also clears the caller's own choice for
        // areas not in the list.
        offered.packed = wanted.erase(offered.area->number) != 0;
    }
    // What is left matched no offered area. The message names the lowest such number, since the
    // set is sorted; with "9,4" and neither offered it names area 4.
    if (!wanted.empty()) {
        *error = "the caller may not read area " + std::to_string(*wanted.begin()) +
                 " (or the board has none of that number)";
        return false;
    }
    return true;
}

// Copies the packet to where the sysop wants it, never over a file.
bool PlacePacket(const fs::path &from, const fs::path &to, std::string *error) {
    std::error_code failure;
    // With copy_options::none an existing target is an error, not overwritten. This covers a file
    // that appears after Export has looked for one, while the packet was being packed. The
    // error_code form reports a failure instead of throwing.
    if (fs::copy_file(from, to, fs::copy_options::none, failure)) return true;
    *error = to.string() + ": " + failure.message();
    return false;
}

// Packs into a work folder first, then copies the result to the target, and only then marks the
// packet as taken. A failure at any step before the marking returns early, so the caller's new
// mail is still new and the export can be run again.
int Export(const config::System &system, const PexUserRecord &user, config::UserDb &db,
           const command::CommandLine &line) {
    std::vector<qwk::OfferedArea> areas;
    std::string error;
    // The list is applied only after CallersAreas has filled the areas, as it can only pick among
    // those.
    if (!qwk::CallersAreas(system, user, db, &areas, &error) ||
        (line.Has("--areas") && !TakeAreaList(line.Value("--areas"), &areas, &error))) {
        command::Complain("qwk", error);
        return command::kExitFailed;
    }
    const fs::path target = line.operands[1];
    std::error_code failure;
    // Asked before packing, to spare the work when the name is taken. If the question itself
    // fails, exists gives false and the copy later reports what is wrong.
    if (fs::exists(target, failure)) {
        command::Complain("qwk", target.string() + " exists already; nothing was packed");
        return command::kExitFailed;
    }
    qwk::WorkFolder work(system.root);
    qwk::Packet packet;
    if (!work.ok() || !qwk::PackNewMail(system, user, areas, work.path(),
                                        static_cast<int64_t>(std::time(nullptr)), &packet,
                                        &error)) {
        command::Complain("qwk", work.ok() ? error : work.error());
        return command::kExitFailed;
    }
    // These problems are reported but do not stop the export or change its exit status, unlike
    // those of MarkPacketTaken below.
    for (const std::string &problem : packet.problems) command::Complain("qwk", problem);
    if (!PlacePacket(packet.file, target, &error)) {
        command::Complain("qwk", error + "; the new mail stays new");
        return command::kExitFailed;
    }
    std::vector<std::string> problems;
    // Must stay after PlacePacket: marking first would move lastread past mail that the caller has
    // no file of if the copy failed.
    qwk::MarkPacketTaken(user, packet, &problems);
    for (const std::string &problem : problems) command::Complain("qwk", problem);
    std::printf("%llu messages from %zu areas packed into %s (%llu bytes)%s\n",
                static_cast<unsigned long long>(packet.messages), packet.areas.size(),
                target.string().c_str(), static_cast<unsigned long long>(packet.bytes),
                packet.cut ? "; more new mail waits for the next packet" : "");
    // A failed status here does not mean that no packet was written: the file is in place, but
    // marking it as taken had problems.
    return problems.empty() ? command::kExitDone : command::kExitFailed;
}

// Posts the reply packet and reports the result. An import can fail after some replies are posted,
// so the outcome is used on both paths. When the work folder is not ok, ImportReplyPacket is not
// called and the outcome stays as constructed.
int Import(const config::System &system, const PexUserRecord &user, config::UserDb &db,
           const command::CommandLine &line) {
    qwk::WorkFolder work(system.root);
    qwk::ImportOutcome outcome;
    std::string error;
    const bool imported =
        work.ok() && qwk::ImportReplyPacket(system, user, db, line.operands[1], work.path(),
                                            static_cast<int64_t>(std::time(nullptr)), &outcome,
                                            &error);
    // Done before the result is looked at, so that replies posted ahead of a failure are scanned
    // as well.
    for (const qwk::ImportOutcome::Posted &posted : outcome.areas) {
        ftn::ScanAfterPost(system, *posted.area);
    }
    for (const std::string &problem : outcome.problems) command::Complain("qwk", problem);
    const std::string summary = qwk::ImportSummary(outcome);
    if (!imported) {
        // "nothing was posted" is added only when the count is zero; otherwise the summary goes to
        // standard output beside the error, so that a script sees what did get in.
        command::Complain("qwk", (work.ok() ? error : work.error()) +
                            (outcome.posted > 0 ? "" : "; nothing was posted"));
        if (outcome.posted > 0) std::printf("%s\n", codepage::Cp437ToUtf8(summary).c_str());
        return command::kExitFailed;
    }
    std::printf("%s\n", codepage::Cp437ToUtf8(summary).c_str());
    return command::kExitDone;
}

}  // namespace

// Settles everything the two directions share (the command line, the system, the caller's record)
// before handing over, so Export and Import may rely on operands[1] being there and on a filled
// user record.
int QwkCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error)) {
        return command::UsageError("qwk", error, kUsage);
    }
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    const bool exporting = !line.operands.empty() && line.operands[0] == "export";
    const bool importing = !line.operands.empty() && line.operands[0] == "import";
    // Exactly two operands, the direction and the file. This check is what makes operands[1] valid
    // in Export and Import.
    if ((!exporting && !importing) || line.operands.size() != 2) {
        return command::UsageError("qwk", "give export or import and one file", kUsage);
    }
    if (line.Value("--user").empty()) {
        return command::UsageError("qwk", "--user is needed", kUsage);
    }
    if (importing && line.Has("--areas")) {
        return command::UsageError("qwk", "--areas is for export", kUsage);
    }
    const std::optional<config::System> system = command::LoadSystemFor("qwk", line.system);
    if (!system) return command::kExitUsage;
    PexUserRecord user{};
    std::shared_ptr<config::UserDb> db = config::UserDb::Open(*system, &error);
    // The caller's name is typed in UTF-8 and converted to code page 437 for the lookup. Either
    // step that fails leaves its message in error.
    if (db == nullptr ||
        !call::FillUserRecord(*system, codepage::Utf8ToCp437(line.Value("--user")), &user, &error)) {
        command::Complain("qwk", error);
        return command::kExitFailed;
    }
    // db is owned here and lent by reference, so it stays open until the export or import has
    // returned.
    return exporting ? Export(*system, user, *db, line) : Import(*system, user, *db, line);
}

}  // namespace cli
