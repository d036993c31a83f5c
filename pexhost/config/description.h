// description.h - loading a system from its description file, "system.ini" at the system root.
//
// The file is an INI text a sysop edits (format: docs/system.md). Loading checks every key and
// value; any fault gives one message naming the file, the line and what is wrong, and the
// system is not loaded. Loading never changes a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pexhost/config/system.h"

namespace config {

inline constexpr const char *kDescriptionFile = "system.ini";

// The caller's menu of a system whose description has no [menu] (and the one `init --empty`
// writes into its description): the lister with the area index, the lister, writing a message
// and to the sysop, the two selectors, the search and goodbye. Each entry as its line's key and
// value.
inline constexpr std::pair<char, const char *> kBuiltInMenu[] = {
    {'A', "Message areas and new mail | index pellix"},
    {'L', "Read mail in the current area | plugin pellix"},
    {'W', "Write a new message | post"},
    {'M', "Write to the sysop | comment"},
    {'C', "Change the message area | plugin dovepick"},
    {'G', "Change the message group | plugin wrenpick"},
    {'S', "Search the current area, its hits tagged in the list | search pellix"},
    {'Q', "Goodbye | goodbye"},
};

struct LoadResult {
    std::optional<System> system;
    std::vector<std::string> errors; // "system.ini:12: unknown key 'colour'"
};

// Loads root/system.ini.
LoadResult LoadSystem(const std::filesystem::path &root);

// Parses a description text as if it were root/system.ini (for tests and fuzzing).
LoadResult ParseSystem(const std::filesystem::path &root, const std::string &text);

}  // namespace config
