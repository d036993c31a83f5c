// menu.cpp - the menu function table and its dispatch.
#include "pexhost/menu/menu.h"

#include <array>
#include <string>

#include "pexhost/session/trace.h"

namespace menu {
namespace {

struct MenuEntry {
    int number;
    void (*function)(services::Host &host, const char *data);
};

// The size must equal the number of rows: a spare entry would have number 0 and a null function,
// which Dispatch would then call for number 0.
constexpr std::array<MenuEntry, 5> kMenuFunctions = {{
    {PEX_MENU_SHOW_SCREEN, ShowScreen},
    {PEX_MENU_HOST_DEFINED, HostDefinedFunction},
    {PEX_MENU_POST_MESSAGE, PostMessageFunction},
    {PEX_MENU_DOWNLOAD, DownloadFunction},
    {PEX_MENU_RUN_PLUGIN, RunPluginFunction},
}};

// Takes no host, so it asks for the current one. The trace event is written before the lookup, so
// unknown numbers are traced too and a function's own events follow its menu line.
void Dispatch(int number, const char *data) {
    services::Host &host = services::CurrentHost();
    services::TraceEvent(host, "menu " + std::to_string(number) + " " + session::TraceQuote(data));
    for (const auto &entry : kMenuFunctions) {
        if (entry.number == number) {
            entry.function(host, data);
            return;
        }
    }
    services::LogLine(host, 0, LogName(number) + " is not known");
}

}  // namespace

void InstallMenuFunctions(services::Host &host) { host.menu = Dispatch; }

std::string LogName(int number) { return "Menu function " + std::to_string(number); }

}  // namespace menu
