// command_line.h - what the commands (serve, init, areas, messages, post, user, jam, ...)
// share: their option parser, the system they work on, their exit statuses and messages.
//
// Options are "--name value", "--name=value" or a flag "--name"; every command knows --help
// and --system DIR (default $PEXHOST_SYSTEM, else the current directory). Words that are no
// option are the command's operands, in order; "--" ends the options.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/config/system.h"

namespace command {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // the command ran and could not do (all of) it
inline constexpr int kExitUsage = 2;   // a fault of the command line or of the system

struct OptionSpec {
    const char *name;  // "--area"
    bool takes_value;
};

struct CommandLine {
    std::vector<std::string> operands;
    std::map<std::string, std::string> values;  // "--area" -> "3"
    std::set<std::string> flags;                // "--private"
    std::filesystem::path system;               // --system, $PEXHOST_SYSTEM, else "."
    bool help = false;

    bool Has(const std::string &option) const {
        return values.count(option) != 0 || flags.count(option) != 0;
    }
    std::string Value(const std::string &option) const {
        const auto found = values.find(option);
        return found == values.end() ? std::string() : found->second;
    }
};

bool ParseCommandLine(const std::vector<std::string> &words,
                      const std::vector<OptionSpec> &options, CommandLine *line,
                      std::string *error);

// One message on standard error: "pexhost COMMAND: message".
void Complain(const std::string &command, const std::string &message);
// The usage error: the message, then the usage text; kExitUsage.
int UsageError(const std::string &command, const std::string &message, const char *usage);

// Loads the system; nullopt after every problem of its description was written to stderr.
std::optional<config::System> LoadSystemFor(const std::string &command,
                                            const std::filesystem::path &root);

// A UTF-8 text padded with blanks to width characters (a longer one is kept whole).
std::string PadRight(const std::string &utf8, size_t width);
std::string PadLeft(const std::string &utf8, size_t width);

// Whether a text holds a control byte (below 0x20, or 0x7F). Names, subjects and the other
// texts a sysop gives are refused with one: it would act on the terminals of the callers shown
// it, or end a line of a file.
bool HoldsControlByte(std::string_view text);

// A decimal number from low to high; false when the text is not one.
bool ParseNumber(const std::string &text, long low, long high, long *value);

}  // namespace command
