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

#include "pexhost/config/shipped_plugins.h"
#include "pexhost/config/system.h"

namespace config {

inline constexpr const char *kDescriptionFile = "system.ini";

// The caller's menu of a system whose description has no [menu] (and the one `init --empty`
// writes into its description): the shipped plug-ins' lines in the list's order
// (shipped_plugins.txt: the lister with the area index, the lister, the two selectors, the
// search), then the host's own: writing a message, writing to the sysop, goodbye. Each entry as
// its line's key and value.
std::vector<ShippedMenuLine> BuiltInMenu();

struct LoadResult {
    std::optional<System> system;
    std::vector<std::string> errors; // "system.ini:12: unknown key 'colour'"
};

// Loads root/system.ini.
LoadResult LoadSystem(const std::filesystem::path &root);

// Parses a description text as if it were root/system.ini (for tests and fuzzing).
LoadResult ParseSystem(const std::filesystem::path &root, const std::string &text);

}  // namespace config
