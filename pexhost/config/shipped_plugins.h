// shipped_plugins.h - the plug-ins the host ships, as shipped_plugins.txt lists them (the build
// makes the table from it): what `pexhost init` installs, the files of theirs it copies from the
// demo, and the default caller's menu.
#pragma once

#include <string>
#include <vector>

namespace config {

struct ShippedMenuLine {
    char key;
    std::string entry;  // "TEXT | ACTION", as a [menu] line of system.ini has it
};

struct ShippedPlugin {
    std::string target;                   // the build target, also its plug-in name
    std::string file;                     // the file it is installed as: "PELLIX.PEX"
    std::vector<std::string> aliases;     // the same plug-in installed again: "__SEARCH.PEX"
    std::vector<std::string> demo_files;  // its files below the demo's source (folders whole)
    std::vector<ShippedMenuLine> menu;    // its lines of the default caller's menu
};

// In the list's order.
const std::vector<ShippedPlugin> &ShippedPlugins();

// The demo's files that every plug-in reads (below the demo's source).
const std::vector<std::string> &SharedPluginFiles();

}  // namespace config
