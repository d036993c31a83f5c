// ini.h - the INI text reader shared by the description file, the user store and the host's
// INI value service for plug-ins.
//
// Data model: a text is a list of sections, each a list of key/value entries, all with the line
// they stand on (from 1). Entries before the first section line belong to an unnamed section.
// Rules:
//   - "[name]" starts a section; blanks inside the brackets around the name are removed.
//   - a line whose first non-blank byte is ';' or '#' is a comment; so is an empty line.
//   - "key = value": the key is what stands before the first '='; blanks (space, tab) around
//     the '=' and at both ends of the line are removed. A value that starts and ends with a
//     double quote keeps exactly what is between them (so it may keep blanks at its ends).
//   - every other byte is kept as it is (plug-in INI files are CP437 and may hold ANSI escape
//     sequences, whose ';' is not a comment).
//   - line ends are LF or CR LF; a Ctrl-Z ends the text, as in DOS text files.
// The reader itself knows no keys: what is allowed is the business of each user of it. Lines
// that are neither a section, a comment nor an entry are listed as problems.
#pragma once

#include "pexhost/common/text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

struct IniEntry {
    int line = 0;
    std::string key;  // as written (compare with EqualNoCase)
    std::string value;
};

struct IniSection {
    int line = 0;      // the line of "[name]"; 0 for the unnamed section before the first one
    std::string name;  // as written, blanks at its ends removed
    std::vector<IniEntry> entries;
};

struct IniProblem {
    int line = 0;
    std::string what;  // "expected '[section]' or 'key = value'"
};

struct IniText {
    std::vector<IniSection> sections;  // sections[0] is the unnamed one, possibly empty
    std::vector<IniProblem> problems;
};

IniText ParseIni(std::string_view text);

// One line of an INI text (without its line end) as the reader takes it.
struct IniLine {
    enum class Kind { Empty, Section, Entry, Bad };  // Empty: blank or a comment
    Kind kind = Kind::Empty;
    std::string_view name;   // the section's name or the entry's key
    std::string_view value;  // the entry's value, its quotes removed
};
IniLine ClassifyIniLine(std::string_view line);

// The value of the first entry, in file order and in any section, whose key equals key ignoring
// case; nullopt when there is none.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view key);

// What the host's INI value service hands a plug-in: true when the key is found. The value,
// cut to size - 1 bytes, and its terminator are written into buffer; a key that is not found
// leaves an empty string there, so that a buffer reused for several keys never shows the value
// of an earlier key. With size <= 0 nothing is written.
bool CopyIniValue(std::string_view text, std::string_view key, char *buffer, int size);

}  // namespace config
