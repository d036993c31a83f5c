// caller_menu.cpp - drawing the caller's menu and running its entries (see caller_menu.h).
#include "pexhost/call/caller_menu.h"

#include "pexhost/board/area_index.h"
#include "pexhost/board/board.h"
#include "pexhost/call/caller.h"
#include "pexhost/loader/loader.h"
#include "pexhost/menu/menu.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/services/editors.h"
#include "pexhost/terminal/output.h"

namespace call {
namespace {

using config::MenuEntry;

constexpr int kKeyAttribute = 0x0E;    // yellow
constexpr int kTextAttribute = 0x07;
constexpr int kPromptAttribute = 0x0B;  // light cyan

bool RunsPlugin(const MenuEntry &entry) {
    return entry.action == MenuEntry::Action::Index || entry.action == MenuEntry::Action::Plugin ||
           entry.action == MenuEntry::Action::Search;
}

// Whether a plug-in of that name is in the plug-in directory.
bool Installed(const services::Host &host, const std::string &name) {
    return loader::Runnable(host, name);
}

// Whether the entry can run here: its plug-in installed (and the search, for the lister's).
bool Usable(const services::Host &host, const MenuEntry &entry) {
    if (!RunsPlugin(entry)) return true;
    return Installed(host, entry.name) &&
           (entry.action != MenuEntry::Action::Search || Installed(host, PEX_SEARCH_PLUGIN));
}

// The lister in the caller's current area, its search run first: the search's hits are tagged
// in the lister's own tag list, where M walks them.
loader::Outcome SearchInLister(services::Host &host, const MenuEntry &entry) {
    std::vector<std::string> arguments = {std::to_string(host.user.current_area),
                                          PEX_LISTER_SEARCH_FIRST};
    arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
    return loader::RunPlugin(host, entry.name, arguments);
}

// A message the caller writes from the menu: its line ("Message 3 saved in General.") stays
// until he has read it, then the menu is drawn again.
void AfterPost(services::Host &host, bool saved) {
    if (saved && !host.session->end_requested) services::WaitEnter(host);
}

void Say(services::Host &host, std::string_view text) { services::SendText(host, text); }

// The plug-in of an entry ran (or could not): the caller is told of a refusal, his record is
// saved.
void AfterPlugin(services::Host &host, loader::Outcome outcome) {
    call::SaveCaller(host);
    if (outcome == loader::Outcome::Ran || host.session->end_requested) return;
    Say(host, outcome == loader::Outcome::Crashed
                  ? "\nThat ended with a fault; the sysop will find it in the log.\n"
                  : "\nThat is not available now.\n");
    services::WaitEnter(host);
}

// Runs one entry; false when it was goodbye.
bool RunEntry(services::Host &host, const MenuEntry &entry) {
    switch (entry.action) {
        case MenuEntry::Action::Index:
            AfterPlugin(host, board::BrowseAreas(host, entry.name, entry.arguments));
            return true;
        case MenuEntry::Action::Plugin:
            AfterPlugin(host, loader::RunPlugin(host, entry.name, entry.arguments));
            return true;
        case MenuEntry::Action::Search:
            AfterPlugin(host, SearchInLister(host, entry));
            return true;
        case MenuEntry::Action::Post:
            if (const int area = board::ChooseArea(host, board::IndexFor::Writing); area != 0) {
                Say(host, "\x1b[2J\x1b[H");
                AfterPost(host, menu::WriteMessage(host, area));
            }
            SaveCaller(host);  // the area chosen is his current one now
            return true;
        case MenuEntry::Action::Comment:
            Say(host, "\x1b[2J\x1b[H");
            AfterPost(host, menu::WriteToSysop(host, entry.area));
            return true;
        case MenuEntry::Action::Scan:
            Say(host, "\x1b[2J\x1b[H");
            board::ShowMailScan(host);
            return true;
        case MenuEntry::Action::Screen:
            Say(host, "\x1b[2J\x1b[H");
            menu::ShowScreen(host, entry.name.c_str());
            services::WaitEnter(host);
            return true;
        case MenuEntry::Action::Goodbye:
            break;
    }
    Say(host, "\n\nThank you for calling " + host.system->name + ". Goodbye!\n");
    return false;
}

}  // namespace

std::vector<MenuEntry> MenuEntries(const services::Host &host) {
    std::vector<MenuEntry> entries;
    for (const MenuEntry &entry : host.system->menu) {
        if (Usable(host, entry)) entries.push_back(entry);
    }
    return entries;
}

std::string DrawMenu(terminal::OutputState &state, const config::System &system,
                     const std::vector<MenuEntry> &entries) {
    std::string out = menu::ScreenFrame(state, system.name, system.menu_title);
    for (const MenuEntry &entry : entries) {
        terminal::PrintText(state, "    ", out);
        terminal::SetColor(state, kKeyAttribute, out);
        terminal::PrintText(state, std::string(1, entry.key), out);
        terminal::SetColor(state, kTextAttribute, out);
        terminal::PrintText(state, "  " + entry.text + "\n", out);
    }
    terminal::SetColor(state, kPromptAttribute, out);
    terminal::PrintText(state, "\n  Your choice: ", out);
    terminal::SetColor(state, kTextAttribute, out);
    return out;
}

void RunCallerMenu(services::Host &host, session::NodeLock &node_lock, session::NodeCall call) {
    const std::vector<MenuEntry> entries = MenuEntries(host);
    std::string keys;
    for (const MenuEntry &entry : entries) keys += entry.key;
    while (!host.session->end_requested) {
        session::Send(*host.session, DrawMenu(host.session->output, *host.system, entries));
        const int key = services::WaitKeys(host, keys);
        if (key == 0) break;
        const MenuEntry &chosen = entries[keys.find(static_cast<char>(key))];
        Say(host, std::string(1, chosen.key) + "\n");
        call.plugin = RunsPlugin(chosen) ? chosen.name : "";
        node_lock.Describe(call);
        const bool goes_on = RunEntry(host, chosen);
        call.plugin.clear();
        node_lock.Describe(call);
        if (!goes_on) break;
    }
}

}  // namespace call
