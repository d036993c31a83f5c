// run_options.cpp - parsing the options of `pexhost run`.
#include "pexhost/cli/run_options.h"

#include <cerrno>
#include <cstdlib>

#include "pexhost/config/system.h"

namespace cli {
namespace {


// Reads a whole decimal number from low to high, both included; *value is left alone on failure.
// The pointer check refuses trailing text: "12x" stops at the x, one short of the end. strtoll
// itself skips leading blanks and takes a sign, so " +5" passes as 5.
bool ParseInteger(const std::string &text, int64_t low, int64_t high, int64_t *value) {
    // strtoll would read an empty text as 0 with end at the end of the text, which the check below
    // would accept.
    if (text.empty()) return false;
    char *end = nullptr;
    // strtoll sets errno to ERANGE on overflow but never clears it, so an old error would make a
    // good number look bad.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

// RunCommand prints this on standard output for --help, and on standard error below the message
// when parsing fails. Limits that come from the config constants are named in the error messages,
// not here.
const char *const kRunUsage =
    "usage: pexhost run [--system DIR] [--user NAME] [--node N] [--remote] [--cp437]\n"
    "                   [--no-screen-changes] [--line-speed BPS] [--record FILE]\n"
    "                   [--area-index]\n"
    "                   [--keys FILE [--screen FILE] [--attrs FILE] [--trace FILE]\n"
    "                   [--epoch SECONDS]] PLUGIN [ARGS...]\n"
    "       pexhost run [--system DIR] [--node N] --remote [--cp437] [...] [PLUGIN [ARGS...]]\n"
    "\n"
    "Runs the plug-in PLUGIN (any case, with or without .PEX) from the system's plug-in\n"
    "directory for a caller at this terminal; ARGS are its arguments. On a remote line the\n"
    "run is a caller's call: the lowest free node, his login and mail scan, then PLUGIN, or\n"
    "the caller's menu when no PLUGIN is named.\n"
    "\n"
    "  --system DIR      the system directory (default $PEXHOST_SYSTEM, else the current one)\n"
    "  --user NAME       the caller (default the sysop)\n"
    "  --node N          the node number (default 1, on a remote line the lowest free one);\n"
    "                    one run at a time holds a node\n"
    "  --remote          the terminal is a remote caller's line (bytes as they come, carrier\n"
    "                    while it stays open); on a real line the caller logs in first\n"
    "  --cp437           the caller's terminal speaks CP437 (default UTF-8)\n"
    "  --no-screen-changes  send a remote caller every drawing step, not only what changed\n"
    "                    on his screen (for a terminal that differs from an 80 x 24 ANSI one)\n"
    "  --line-speed BPS  pace this run's output at BPS bits a second, as a modem (0: not\n"
    "                    paced; default the system's line_speed for remote callers)\n"
    "  --record FILE     a copy of every byte sent to the caller's terminal\n"
    "  --area-index      the caller's mail scan, then the area index: the area chosen there\n"
    "                    becomes the current one and PLUGIN runs; the index again when it\n"
    "                    ends, until the caller leaves it\n"
    "  --keys FILE       headless: play this key script on a virtual clock instead of a\n"
    "                    keyboard, into an 80 x 24 screen model\n"
    "  --screen FILE     headless: the screen's text at each snap and at the end\n"
    "  --attrs FILE      headless: the screen's PC attributes at each snap and at the end\n"
    "  --trace FILE      headless: the host's events, one a line\n"
    "  --epoch SECONDS   headless: where the virtual clock starts (default now)\n"
    "\n"
    "At a terminal, Ctrl-C asks the plug-in to end; a second Ctrl-C ends the host. The exit\n"
    "status is 0 when the plug-in ran, 1 when it could not run (why goes to standard error),\n"
    "crashed or its node is in use, 2 for a fault of the command line, system or key script.\n";

// Reads options up to the first word that is not one, then takes the plug-in and its arguments,
// and last checks what depends on several options together. *error must be empty on entry, because
// the loop takes any text in it as a failure. An option given twice keeps its last value. On
// false, *options may be partly filled.
bool ParseRunOptions(const std::vector<std::string> &words, RunOptions *options,
                     std::string *error) {
    // Shared by the loop and value_of, which steps it on when an option's value is the next word.
    size_t i = 0;
    // Matches one option in either form, "--node=5" or "--node 5". True means the word was this
    // option, not that its value is good: a missing value also gives true, with *error set, so
    // that the chain below stops there and does not go on to call the option unknown.
    auto value_of = [&](const std::string &word, const std::string &option,
                        std::string *value) -> bool {
        // The "=" is part of the comparison, so a longer name such as "--nodes" does not match
        // "--node". For "--node=5" the first 7 characters are compared and the value is "5";
        // "--node=" gives an empty value.
        if (word.size() > option.size() && word.compare(0, option.size() + 1, option + "=") == 0) {
            *value = word.substr(option.size() + 1);
            return true;
        }
        if (word != option) return false;
        if (i + 1 >= words.size()) {
            *error = option + " needs a value";
            value->clear();
            return true;
        }
        *value = words[++i];
        // The next word is taken whatever it looks like: in "--node --remote" the value is
        // "--remote", which then fails as a number.
        return true;
    };
    for (; i < words.size(); ++i) {
        const std::string &word = words[i];
        std::string value;
        // Ends the options, so that a plug-in whose name starts with a dash can still be named.
        if (word == "--") {
            ++i;
            break;
        }
        // The first word without a dash is the plug-in. Everything after it belongs to the
        // plug-in: in "--node 2 DOOR --remote" the --remote is an argument of DOOR, not an option
        // of the run.
        if (word.empty() || word[0] != '-') break;
        // Returns at once, without the checks below, so help needs no plug-in and the system
        // directory is not filled in. A bad option before it still wins, as each pass ends on an
        // error.
        if (word == "--help" || word == "-h") {
            options->help = true;
            return true;
        } else if (word == "--remote") {
            options->remote = true;
        } else if (word == "--cp437") {
            options->cp437 = true;
        } else if (word == "--area-index") {
            options->area_index = true;
        } else if (word == "--no-screen-changes") {
            options->no_screen_changes = true;
        } else if (value_of(word, "--system", &value)) {
            options->system = value;
        } else if (value_of(word, "--user", &value)) {
            options->user = value;
        } else if (value_of(word, "--keys", &value)) {
            options->keys = value;
        } else if (value_of(word, "--screen", &value)) {
            options->screen = value;
        } else if (value_of(word, "--attrs", &value)) {
            options->attrs = value;
        } else if (value_of(word, "--record", &value)) {
            options->record = value;
        } else if (value_of(word, "--trace", &value)) {
            options->trace = value;
        } else if (value_of(word, "--node", &value)) {
            int64_t node = 0;
            // The test for an empty error keeps the "needs a value" message of value_of from being
            // replaced by the one about the range. The same holds for --line-speed and --epoch.
            if (error->empty() && !ParseInteger(value, 1, config::kMostNodes, &node)) {
                *error = "--node needs a number from 1 to " + std::to_string(config::kMostNodes);
            }
            options->node = static_cast<int>(node);
            // Lets RunOnRemoteLine tell "--node 1" from no --node at all: the first holds the call
            // to node 1, the second lets it try all nodes of the system.
            options->node_given = true;
        } else if (value_of(word, "--line-speed", &value)) {
            int64_t speed = 0;
            // 0 is a value of its own (not paced), so the range has a gap: speeds from 1 up to
            // just below kSlowestLine are refused.
            if (error->empty() &&
                (!ParseInteger(value, 0, config::kFastestLine, &speed) ||
                 (speed != 0 && speed < config::kSlowestLine))) {
                *error = "--line-speed needs 0 or bits a second from " +
                         std::to_string(config::kSlowestLine) + " to " +
                         std::to_string(config::kFastestLine);
            }
            options->line_speed = static_cast<int>(speed);
        } else if (value_of(word, "--epoch", &value)) {
            int64_t epoch = 0;
            // The upper bound is 2 to the 40th, 1,099,511,627,776 seconds, far beyond any real
            // date but well inside 64 bits.
            if (error->empty() && !ParseInteger(value, 0, int64_t{1} << 40, &epoch)) {
                *error = "--epoch needs seconds since 1970";
            }
            options->epoch = epoch;
        } else {
            *error = "unknown option " + word;
        }
        // One check for all the branches above. The values stored after a failed parse, such as
        // node 0, do not matter because the caller gets false.
        if (!error->empty()) return false;
    }
    // Only a real remote line can do without a plug-in, as the caller then gets his menu. A key
    // script or the area index always needs one to run.
    const bool menu_allowed = options->remote && options->keys.empty() && !options->area_index;
    if (i >= words.size() && !menu_allowed) {
        *error = "the plug-in to run is missing";
        return false;
    }
    if (i < words.size()) {
        options->plugin = words[i];
        options->arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  words.end());
    }
    // epoch is tested for being given, not for its value, so "--epoch 0" without --keys is refused
    // as well. --record is not in the list because it works at a terminal too.
    if (options->keys.empty() && (!options->screen.empty() || !options->attrs.empty() ||
                                  !options->trace.empty() || options->epoch)) {
        *error = "--screen, --attrs, --trace and --epoch belong to a headless run (--keys)";
        return false;
    }
    // An explicit --system wins over the environment, and an environment variable that is set but
    // empty counts as not set.
    if (options->system.empty()) {
        const char *from_environment = std::getenv("PEXHOST_SYSTEM");
        options->system = from_environment != nullptr && *from_environment != '\0'
                              ? std::filesystem::path(from_environment)
                              : std::filesystem::current_path();
    }
    return true;
}

}  // namespace cli
