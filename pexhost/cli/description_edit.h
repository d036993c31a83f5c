// description_edit.h - the sysop's changes of the description's areas and groups from the
// command line (`pexhost areas add|set|remove`, `pexhost groups add|set|remove`): which option
// sets which key of a section, how the values given are taken, and what the sysop is told when
// a change is not made. The change itself is description_update.h's.
//
// Values are written as given, for the description's loader to judge (its message is the
// refusal); names and tags are UTF-8 on the command line and CP437 in the file; a value holding
// a control byte is refused (it would end the line, or act on callers' terminals). An empty
// value removes the key, so that its default holds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pexhost/command/command_line.h"
#include "pexhost/config/description_update.h"
#include "pexhost/config/ini_edit.h"

namespace cli {

struct KeyOption {
    const char *option;  // "--read-level"
    const char *key;     // "read_level"
    bool text;           // a text callers are shown: UTF-8 into CP437
};

using Entries = std::vector<std::pair<std::string, std::string>>;  // key, value

// The command-line options of the keys, and the `more` ones of the command.
std::vector<command::OptionSpec> KeyOptionSpecs(const std::vector<KeyOption> &keys,
                                       std::vector<command::OptionSpec> more);

// The entries the options of `line` give, in the table's order; false with *error for a value
// holding a control byte.
bool GivenEntries(const command::CommandLine &line, const std::vector<KeyOption> &keys,
                  Entries *entries, std::string *error);

// Sets every entry in the section; an empty value removes the key.
void ApplyEntries(config::IniDocument &document, const config::SectionId &section,
                  const Entries &entries);

// False with *error when `line` has an option outside `allowed` (--system is always allowed);
// `command` names what was asked for ("areas add").
bool OnlyOptions(const command::CommandLine &line, const std::string &command,
                 const std::vector<std::string> &allowed, std::string *error);

// A section number operand: a whole number from 1 (the loader judges the upper end).
bool SectionNumber(const std::string &text, int *number);

// Tells the sysop why an update was not made, on standard error; the exit status (2 when the
// system does not load as it stands, 1 otherwise).
int ReportNotMade(const std::string &command, const std::filesystem::path &root,
                  const config::UpdateResult &result);

}  // namespace cli
