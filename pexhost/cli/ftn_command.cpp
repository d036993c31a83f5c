// ftn_command.cpp - `pexhost ftn`: the board's tosser and scanner (ftn/toss.h, ftn/scan.h), its
// uplinks in system.ini ([uplink N], edited in place as `pexhost areas` edits areas) and a
// binkd.conf for its settings.
//
// An uplink's password is a secret: never shown or logged; `ftn uplink` lists whether one is
// set, and it reaches only system.ini (which others on the machine must not be able to read)
// and the binkd.conf that `ftn config binkd` writes for its owner alone. `--password -` reads
// it from standard input, where no process list shows it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/cli/description_edit.h"
#include "pexhost/cli/password_input.h"
#include "pexhost/config/atomic_file.h"
#include "pexhost/ftn/binkd_config.h"
#include "pexhost/ftn/scan.h"
#include "pexhost/ftn/toss.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Printed whole for --help and handed to UsageError for wrong use. Nothing here is derived from
// the option tables, so an option added to them needs its line here too.
constexpr const char *kUsage =
    "usage: pexhost ftn toss [--system DIR] [--quiet] [FILE...]\n"
    "       pexhost ftn scan [--system DIR] [--quiet]\n"
    "       pexhost ftn uplink [--system DIR]\n"
    "       pexhost ftn uplink add|set [--system DIR] ADDRESS [UPLINK OPTIONS]\n"
    "       pexhost ftn uplink remove [--system DIR] ADDRESS\n"
    "       pexhost ftn config binkd [--system DIR] [--output FILE] [--replace]\n"
    "\n"
    "toss    tosses the packets and bundles given, else those in the inbound folder, into\n"
    "        the areas by their tags (duplicates and unknown tags into the areas [ftn]\n"
    "        names); what comes from no uplink, with a wrong password or damaged is set\n"
    "        aside in inbound/bad\n"
    "scan    sends what callers wrote in echomail and netmail areas since the last scan to\n"
    "        the uplinks, as packets in binkd's outbound folder, and marks it sent\n"
    "uplink  lists the uplinks; add, set and remove change their [uplink N] in system.ini\n"
    "config binkd  writes a binkd.conf for these settings (default: binkd.conf in the\n"
    "        system); it holds the uplinks' passwords and only its owner may read it\n"
    "\n"
    "uplink options:\n"
    "  --password TEXT   the packets' password, at most 8 characters (\"\" for none);\n"
    "                    '-' reads it from standard input\n"
    "  --areas LIST      the echo tags it carries, separated by commas, or *\n"
    "  --host HOST:PORT  where binkd reaches it (- for nowhere, * to look it up)\n"
    "\n"
    "Each step is logged (the system's log and standard output; --quiet: the log only), then\n"
    "what was done. Exit status 1 when something could not be done; it stays for the next run.\n";

// The one table behind parsing, the options that add and set allow, and the keys written into
// [uplink N]. No key is marked as text, so the values reach system.ini without conversion to
// CP437. GivenPassword and EditUplink look for the key "password" by this spelling.
const std::vector<KeyOption> kUplinkKeys = {
    {"--password", "password", false},
    {"--areas", "areas", false},
    {"--host", "host", false},
};
// Must stay below kUplinkKeys: both are built at program start, in the order they stand in this
// file, and this one reads the other. It holds the options of all the actions together;
// OnlyOptions narrows them for each.
const std::vector<command::OptionSpec> kOptions =
    KeyOptionSpecs(kUplinkKeys, {{"--quiet", false}, {"--output", true}, {"--replace", false}});

// The system and its network settings; false after every problem was told.
bool Load(const command::CommandLine &line, std::optional<config::System> *system,
          ftn::Settings *settings) {
    *system = command::LoadSystemFor("ftn", line.system);
    // Nothing is printed here, as LoadSystemFor has been given the command's name for its own
    // message.
    if (!*system) return false;
    std::vector<std::string> errors;
    // The errors are printed one to a line before the summary, as ReportNotMade does for a system
    // that does not load.
    if (ftn::LoadSettings(**system, settings, &errors)) return true;
    for (const std::string &error : errors) std::fprintf(stderr, "%s\n", error.c_str());
    command::Complain("ftn", "the network settings of " + line.system.string() + " are faulty");
    return false;
}

// Runs a toss or a scan under the run lock, then the scans posts asked for meanwhile.
int Run(const command::CommandLine &line, bool toss) {
    // Declared before the log, which keeps a pointer to the system inside, so the system outlives
    // it.
    std::optional<config::System> system;
    ftn::Settings settings;
    if (!Load(line, &system, &settings)) return command::kExitUsage;
    const ftn::Log log{&*system, !line.Has("--quiet")};
    // Lives to the end of the function, so the toss and all the scans after it run under one hold
    // of the lock.
    ftn::RunLock lock;
    std::string error;
    if (!ftn::TakeRunLock(settings, true, &lock, &error)) {
        command::Complain("ftn", error);
        return command::kExitFailed;
    }
    bool failed = false;
    if (toss) {
        // The first operand is the word "toss" itself, which FtnCommand has checked, so skipping
        // one is always possible. With no files named the list is empty, which per the usage text
        // means the inbound folder.
        std::vector<fs::path> files(line.operands.begin() + 1, line.operands.end());
        ftn::TossResult result;
        ftn::Toss(*system, settings, log, files, &result);
        log.Line("toss: " + ftn::TossSummary(result));
        failed = result.failed;
    }
    // For `ftn scan` the first pass runs without asking TakeScanWanted; for `ftn toss` even the
    // first pass needs a request. After each pass `scan` is false, so the loop goes on only while
    // TakeScanWanted says yes. A request that comes in during a scan is thus served by another
    // pass before the lock is let go.
    for (bool scan = !toss; scan || ftn::TakeScanWanted(settings); scan = false) {
        ftn::ScanResult result;
        ftn::Scan(*system, settings, log, &result);
        log.Line("scan: " + ftn::ScanSummary(result));
        // A failure sticks: a toss that failed still gives exit status 1 when the scans after it
        // succeed.
        failed = failed || result.failed;
    }
    return failed ? command::kExitFailed : command::kExitDone;
}

// ---- uplinks ------------------------------------------------------------------------------

void ListUplinks(const ftn::Settings &settings) {
    std::printf("%s\n", (command::PadRight("UPLINK", 20) + "  " + command::PadRight("PASSWORD", 8) +
                         "  " + command::PadRight("HOST", 24) + "  AREAS")
                            .c_str());
    for (const ftn::Uplink &u : settings.uplinks) {
        // An uplink may have both the "*" and tags: "*" with the tag NEWS is shown as "*,NEWS",
        // the tags NEWS and CHAT alone as "NEWS,CHAT", and neither as "-".
        std::string areas = u.all_areas ? "*" : "";
        for (const std::string &tag : u.areas) areas += (areas.empty() ? "" : ",") + tag;
        // Only "set" or "none" is printed for the password, never the value or its length.
        std::printf("%s\n", (command::PadRight(msgbase::FormatAddress5D(u.address), 20) + "  " +
                             command::PadRight(u.password.empty() ? "none" : "set", 8) + "  " +
                             command::PadRight(u.host, 24) + "  " + (areas.empty() ? "-" : areas))
                                .c_str());
    }
}

// The [uplink N] of an address in the system as it stands; 0 when there is none.
int UplinkNumber(const config::System &system, const msgbase::Address &address) {
    // Read afresh from the system passed in, so that inside an update the number belongs to the
    // description being edited and not to one loaded earlier.
    ftn::Settings settings;
    std::vector<std::string> errors;
    if (!ftn::LoadSettings(system, &settings, &errors)) return 0;
    const ftn::Uplink *u = ftn::UplinkOf(settings, address);
    return u == nullptr ? 0 : u->number;
}

// False with *error when system.ini may be read by every user: it is to hold a password.
bool PrivateEnough(const fs::path &root, std::string *error) {
    // Only the read bit for others is looked at; a system.ini that its group may read passes.
    struct stat info {};
    if (::stat((root / "system.ini").c_str(), &info) != 0 || (info.st_mode & S_IROTH) == 0)
        return true;
    *error = "system.ini may be read by every user of this machine and would hold the "
             "uplink's password: `chmod o-r system.ini` first";
    return false;
}

// The password of --password, from standard input when it is '-'.
bool GivenPassword(Entries *given, std::string *error) {
    for (auto &[key, value] : *given) {
        // The dash means standard input for the password alone; `--host -` stays as it is and
        // means nowhere.
        if (key != "password" || value != "-") continue;
        // Reads one line into the entry itself, in place of the "-"; the rest of the input is left
        // unread.
        if (!std::getline(std::cin, value)) {
            *error = "no password on standard input";
            return false;
        }
        // getline drops the LF only, so the CR of a line ended by CR LF would become part of the
        // password.
        if (!value.empty() && value.back() == '\r') value.pop_back();
        // An empty line is taken for a mistake, since an empty value would remove the password;
        // removing it has to be asked for with "" on the command line.
        if (value.empty()) {
            *error = "an empty password from standard input (--password \"\" sets none)";
            return false;
        }
    }
    return true;
}

// Adds, changes or removes one uplink. Whatever can be judged from the command line is checked
// first; whether the uplink exists is decided only inside the change callback, against the system
// that UpdateDescription hands it.
int EditUplink(const command::CommandLine &line) {
    const std::string action = line.operands[1];
    std::vector<std::string> allowed;
    // For remove the list stays empty, so it accepts no option but --system.
    if (action != "remove")
        for (const KeyOption &key : kUplinkKeys) allowed.push_back(key.option);
    Entries given;
    std::string error;
    msgbase::Address address;
    if (!OnlyOptions(line, "ftn uplink " + action, allowed, &error))
        return command::UsageError("ftn", error, kUsage);
    // The operands are "uplink", the action and the address. The address is written into the
    // section just as it was typed, so one with a blank in it is refused here.
    if (line.operands.size() != 3 || !msgbase::ParseAddress(line.operands[2], &address) ||
        line.operands[2].find(' ') != std::string::npos)
        return command::UsageError(
            "ftn", "uplink " + action + " needs one address ZONE:NET/NODE[.POINT]", kUsage);
    // The order matters: GivenEntries collects the options, then GivenPassword replaces a "-"
    // among them, so everything below sees the real password.
    if (!GivenEntries(line, kUplinkKeys, &given, &error) || !GivenPassword(&given, &error)) {
        command::Complain("ftn", error);
        return command::kExitFailed;
    }
    // An option given as "" counts as a change, since it removes its key; only a call with no
    // uplink option at all is turned away. For add the address alone is enough.
    if (action == "set" && given.empty())
        return command::UsageError("ftn", "uplink set needs something to change", kUsage);
    // Clearing the password puts no secret into the file, so an empty value does not call for the
    // check of the file's mode.
    const bool password = std::any_of(given.begin(), given.end(), [](const auto &entry) {
        return entry.first == "password" && !entry.second.empty();
    });
    if (password && !PrivateEnough(line.system, &error)) {
        command::Complain("ftn", error);
        return command::kExitFailed;
    }
    int number = 0;
    config::DescriptionUpdate update;
    update.check = ftn::CheckSettings;
    // Captures by reference, which holds because UpdateDescription is called further down in this
    // same function. Returning false with *why refuses the change.
    update.change = [&](const config::System &now, config::IniDocument &document,
                        std::string *why) {
        // For add a number other than 0 means the address is taken; for set and remove it names
        // the section to edit.
        number = UplinkNumber(now, address);
        if (action == "add") {
            if (number != 0) {
                *why = "uplink " + line.operands[2] + " is there already";
                return false;
            }
            // number is 0 here, so the search finds the highest [uplink N] in use and the new one
            // comes after it: with 1 and 4 present the new section is 5, and with none it is 1.
            // Gaps are not filled.
            for (const config::KeptSection &kept : now.kept)
                if (kept.word == "uplink") number = std::max(number, kept.number);
            number += 1;
            Entries entries = {{"address", line.operands[2]}};
            // A new section has no key to remove, so options given as "" are left out.
            for (const auto &[key, value] : given)
                if (!value.empty()) entries.emplace_back(key, value);
            document.AddSection({"uplink", number}, entries);
            return true;
        }
        if (number == 0) {
            *why = "there is no uplink " + line.operands[2];
            return false;
        }
        if (action == "remove") return document.RemoveSection({"uplink", number});
        // Keys whose options were not given stay as they are; an empty value removes its key.
        ApplyEntries(document, {"uplink", number}, given);
        return true;
    };
    const config::UpdateResult result = config::UpdateDescription(line.system, update);
    // Comes after the update because the callback reads these values while it runs, and before the
    // outcome is looked at, so that they are wiped on failure too.
    for (auto &[key, value] : given) Wipe(&value);
    if (result.outcome != config::UpdateResult::Outcome::Done)
        return ReportNotMade("ftn", line.system, result);
    std::printf("uplink %s %s\n", line.operands[2].c_str(),
                action == "add" ? "added" : action == "set" ? "changed" : "removed");
    return command::kExitDone;
}

int Uplinks(const command::CommandLine &line) {
    if (line.operands.size() >= 2) {
        const std::string &action = line.operands[1];
        // Goes off before the check of the options below, since add and set take options that the
        // plain list refuses.
        if (action == "add" || action == "set" || action == "remove") return EditUplink(line);
        return command::UsageError("ftn", "say uplink add, set or remove, or uplink to list them",
                                   kUsage);
    }
    std::string error;
    // With nothing allowed, only --system passes, so an uplink option given without add or set is
    // an error and not silently ignored.
    if (!OnlyOptions(line, "ftn uplink", {}, &error))
        return command::UsageError("ftn", error, kUsage);
    std::optional<config::System> system;
    ftn::Settings settings;
    if (!Load(line, &system, &settings)) return command::kExitUsage;
    ListUplinks(settings);
    return command::kExitDone;
}

// ---- binkd.conf ---------------------------------------------------------------------------

int ConfigBinkd(const command::CommandLine &line) {
    std::string error;
    if (line.operands.size() != 2 || line.operands[1] != "binkd")
        return command::UsageError("ftn", "say config binkd", kUsage);
    if (!OnlyOptions(line, "ftn config binkd", {"--output", "--replace"}, &error))
        return command::UsageError("ftn", error, kUsage);
    std::optional<config::System> system;
    ftn::Settings settings;
    if (!Load(line, &system, &settings)) return command::kExitUsage;
    const fs::path file = line.Has("--output") ? fs::path(line.Value("--output"))
                                               : system->root / "binkd.conf";
    std::error_code failure;
    // Checked before any folder is made, so a refusal leaves the system's folders as they were.
    if (fs::exists(file, failure) && !line.Has("--replace")) {
        command::Complain("ftn", file.string() + " exists; --replace replaces it");
        return command::kExitFailed;
    }
    // binkd refuses a configuration whose folders are not there.
    for (const fs::path &dir : {settings.inbound / "insecure", settings.inbound / "partial",
                                settings.outbound}) {
        // Folders that exist already are no error, so the command can be run again with --replace.
        fs::create_directories(dir, failure);
        if (failure) {
            command::Complain("ftn", dir.string() + ": cannot be made: " + failure.message());
            return command::kExitFailed;
        }
    }
    // The new text goes through a file beside the target, for instance binkd.conf.tmp, whose name
    // is built from the --output path when one is given.
    fs::path temp = file;
    temp += ".tmp";
    std::string text = ftn::BinkdConfig(*system, settings);
    // The mode 0600 is stated here because the text holds passwords; the modes used for other
    // files leave the group's access to the umask.
    const bool written = config::ReplaceFile(file, temp, text, 0600, &error);
    // Wiped before the result is looked at, so both ways out leave the text cleared.
    Wipe(&text);
    if (!written) {
        command::Complain("ftn", error);
        return command::kExitFailed;
    }
    std::printf("wrote %s for %zu uplinks; it holds their passwords, so only its owner may read "
                "it\n",
                file.string().c_str(), settings.uplinks.size());
    return command::kExitDone;
}

} // namespace

int FtnCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error))
        return command::UsageError("ftn", error, kUsage);
    // Comes before any look at the operands, so --help works without an action and next to a wrong
    // one.
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    // No operand gives an empty action, which matches none of the cases and ends in the usage
    // error at the bottom.
    const std::string action = line.operands.empty() ? "" : line.operands[0];
    if (action == "toss" || action == "scan") {
        // The parser accepted the options of every action, so `ftn toss --replace` gets this far
        // and is refused here.
        if (!OnlyOptions(line, "ftn " + action, {"--quiet"}, &error))
            return command::UsageError("ftn", error, kUsage);
        // Operands after toss are files to toss; a scan has no use for them, so they are refused
        // and not ignored.
        if (action == "scan" && line.operands.size() > 1)
            return command::UsageError("ftn", "scan takes no files", kUsage);
        return Run(line, action == "toss");
    }
    if (action == "uplink") return Uplinks(line);
    if (action == "config") return ConfigBinkd(line);
    return command::UsageError("ftn", "say toss, scan, uplink or config binkd", kUsage);
}

} // namespace cli
