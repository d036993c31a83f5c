// run_plugin.cpp - menu function 60: runs a plug-in, the words after its name as arguments,
// while the plug-in that asked waits.
#include <sstream>
#include <string>
#include <vector>

#include "pexhost/loader/loader.h"
#include "pexhost/menu/menu.h"

namespace menu {

void RunPluginFunction(services::Host &host, const char *data) {
    std::istringstream words{std::string(data)};
    std::string name;
    if (!(words >> name)) {
        services::LogLine(host, 0, LogName(PEX_MENU_RUN_PLUGIN) + " without a plug-in name");
        return;
    }
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) arguments.push_back(word);
    loader::RunPlugin(host, name, arguments);
}

}  // namespace menu
