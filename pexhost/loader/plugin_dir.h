// plugin_dir.h - finding a plug-in by name in the system's plug-in directory.
//
// A name is looked up as a plug-in directory entry NAME.PEX, ignoring letter case, with or
// without the extension given. A name holding a path separator (\ / :) is refused: a plug-in
// runs only from the plug-in directory. Where several entries differ only in case, the one
// whose name is spelled as asked wins, else the first in sorted order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "pexhost/dosfs/dosfs.h"

namespace loader {

struct PluginLookup {
    bool found = false;
    std::filesystem::path path;  // the file
    std::string file;            // its name as it stands in the directory, "PEXTEST.PEX"
    std::string refusal;         // why not: "not installed", "name with a path separator"
};

// The name without its ".PEX" (any case), as plug-ins and host actions are named.
std::string PluginBaseName(std::string_view name);

PluginLookup FindPlugin(const dosfs::DriveMap &drives, std::string_view plugin_dir,
                        std::string_view name);

}  // namespace loader
