// shipped_plugins.cpp - the table the build made from shipped_plugins.txt (see
// shipped_plugins.h).
#include "pexhost/config/shipped_plugins.h"

namespace config {

const std::vector<ShippedPlugin> &ShippedPlugins() {
    static const std::vector<ShippedPlugin> plugins = {
#include "pexhost/config/shipped_plugins.inc"
    };
    return plugins;
}

const std::vector<std::string> &SharedPluginFiles() {
    static const std::vector<std::string> files = {
#include "pexhost/config/shipped_shared_files.inc"
    };
    return files;
}

}  // namespace config
