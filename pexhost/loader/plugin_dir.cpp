// plugin_dir.cpp - the plug-in directory lookup.
#include "pexhost/loader/plugin_dir.h"

#include <algorithm>
#include <vector>

namespace loader {
namespace {

// Finds a plug-in's file in the plug-in directory from a name given with or without its extension.
// FindPlugin turns away a name holding a path separator, rebuilds the rest as base name plus
// extension, gathers the regular files that match without regard to letter case, and picks one.
// Until one is picked the result stays not found with a refusal text, so the early returns need
// set nothing more.
constexpr std::string_view kExtension = ".PEX";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        return upper(x) == upper(y);
    });
}

bool EndsWithExtension(std::string_view name) {
    // The size test is strict, so a name that is only ".PEX" keeps it as its base and is looked up
    // as ".PEX.PEX".
    return name.size() > kExtension.size() &&
           SameIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

}  // namespace

std::string PluginBaseName(std::string_view name) {
    return std::string(EndsWithExtension(name) ? name.substr(0, name.size() - kExtension.size())
                                               : name);
}

PluginLookup FindPlugin(const dosfs::DriveMap &drives, std::string_view plugin_dir,
                        std::string_view name) {
    PluginLookup lookup;
    if (name.find_first_of("\\/:") != std::string_view::npos) {
        lookup.refusal = "name with a path separator";
        return lookup;
    }
    lookup.refusal = "not installed";
    const std::string base = PluginBaseName(name);
    if (base.empty()) return lookup;
    const std::string wanted = base + std::string(kExtension);
    const auto directory = dosfs::Resolve(drives, plugin_dir, dosfs::Need::Existing);
    if (!directory || directory->host_path.empty()) return lookup;

    std::vector<std::filesystem::path> matches;
    std::error_code error;
    // A directory that cannot be opened yields an end iterator through `error`: the loop finds
    // nothing and the answer stays "not installed".
    for (const auto &entry : std::filesystem::directory_iterator(directory->host_path, error)) {
        const std::string file = entry.path().filename().string();
        if (SameIgnoringCase(file, wanted) && entry.is_regular_file(error)) {
            matches.push_back(entry.path());
        }
    }
    if (matches.empty()) return lookup;
    std::sort(matches.begin(), matches.end());
    // Only the base is compared exactly. Asked for "Test", TEST.PEX sorts before Test.PEX, yet
    // Test.PEX is chosen.
    auto chosen = std::find_if(matches.begin(), matches.end(), [&](const auto &path) {
        const std::string file = path.filename().string();
        return file.compare(0, base.size(), base) == 0;
    });
    if (chosen == matches.end()) chosen = matches.begin();
    lookup.found = true;
    lookup.path = *chosen;
    lookup.file = chosen->filename().string();
    lookup.refusal.clear();
    return lookup;
}

}  // namespace loader
