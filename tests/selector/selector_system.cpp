// selector_system.cpp - the selectors' fixture systems (see selector_system.h).
#include "tests/selector/selector_system.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/harness/users.h"

namespace selector_test {

namespace {

// Builds a host system on disk for the selector tests, runs a plug-in in it and reads the results
// back. Group and area sections pile up as text in the fixture object, and each addition rewrites
// the whole system.ini, so a test can add them in any order before Run. The caller's record is
// rewritten the same way from caller_. After a run, the screen helpers read the list from a
// snapshot, and the Saved functions read what the user record then holds.
constexpr const char *kPluginDir = "D:\\PB\\PEX\\";

struct IniKey {
    std::string key;
    std::string value;
};

// Colours come from kIni, the same values the tests compare screen attributes with, so a change
// there moves both sides together.
std::vector<IniKey> IniKeys() {
    return {{"HEADERC", std::to_string(kIni.headerc)},
            {"SEPLINE", std::to_string(kIni.sepline)},
            {"NUMBER", std::to_string(kIni.number)},
            {"NAME", std::to_string(kIni.name)},
            {"NUMBERB", std::to_string(kIni.numberb)},
            {"NAMEBAR", std::to_string(kIni.namebar)},
            {"BOTKEYS", std::to_string(kIni.botkeys)},
            {"KEYDESC", std::to_string(kIni.keydesc)},
            {"HEADER", "Pick one"},
            {"SPACE", "Space"},
            {"SELGROUP", "Select by number"},
            {"CURSORS", "Arrows"},
            {"SCROLLIT", "Scroll"},
            {"ENTER", "Enter"},
            {"CHOOSEIT", "Choose"},
            {"ABORT", "Abort"},
            {"ALLGROUP", "All groups"}};
}

}  // namespace

// Names in left_out must match a key exactly; one that matches nothing has no effect. With
// {"SPACE"} the text keeps every line but SPACE=Space.
std::string IniText(const std::vector<std::string> &left_out) {
    std::string text = "[Selector]\n";
    for (const IniKey &key : IniKeys()) {
        if (std::find(left_out.begin(), left_out.end(), key.key) != left_out.end()) continue;
        text += key.key + "=" + key.value + "\n";
    }
    return text;
}

// The list fills screen rows 3 to 22, twenty entries a page, with the numbers starting in column
// 7.
std::vector<long> ListedNumbers(const harness::Screen &screen) {
    return harness::NumbersDown(screen, 7, 3, 22);
}

// Column 1 is enough to find the bar, as the lit row carries the numberb colour from its first
// column.
int BarRow(const harness::Screen &screen, int numberb) {
    return harness::RowWithAttribute(screen, 1, numberb, 3, 22);
}

SelectorSystem::SelectorSystem() {
    fixture_.InstallPlugin("DOVEPICK.PEX");
    fixture_.InstallPlugin("WRENPICK.PEX");
    Ini("DOVEPICK.INI", IniText());
    Ini("WRENPICK.INI", IniText());
    // Both files are written here so that a test which adds no areas and sets no caller can still
    // run.
    WriteSystemIni();
    WriteUsersIni();
}

void SelectorSystem::WriteSystemIni() {
    // Groups go before areas whatever order the test added them in.
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() + groups_ini_ + areas_ini_);
}

void SelectorSystem::WriteUsersIni() {
    harness::WriteUsers(fixture_, {{.name = harness::kSysop, .level = 255},
                                                           {.name = kCaller,
                                                            .level = caller_.level,
                                                            .flags = caller_.flags,
                                                            .area = caller_.area,
                                                            .group = caller_.group}});
}

void SelectorSystem::AddArea(const Area &area) {
    std::ostringstream text;
    text << "\n[area " << area.number << "]\nname = " << area.name << "\njam = msgbase/a"
         << area.number << "\n";
    // Empty or zero fields write no line, so a test can't spell out a level of 0 here.
    if (!area.groups.empty()) text << "groups = " << area.groups << "\n";
    if (area.read_level != 0) text << "read_level = " << area.read_level << "\n";
    if (!area.read_flags.empty()) text << "read_flags = " << area.read_flags << "\n";
    areas_ini_ += text.str();
    WriteSystemIni();
}

void SelectorSystem::AddAreas(int first, int last, const std::string &groups) {
    for (int number = first; number <= last; ++number) {
        std::ostringstream text;
        text << "\n[area " << number << "]\nname = Area " << number << "\njam = msgbase/a"
             << number << "\n";
        if (!groups.empty()) text << "groups = " << groups << "\n";
        areas_ini_ += text.str();
    }
    // Written once after the loop, so adding 3000 areas costs one rewrite, not 3000.
    WriteSystemIni();
}

void SelectorSystem::AddGroup(const Group &group) {
    std::ostringstream text;
    text << "\n[group " << group.number << "]\nname = " << group.name << "\n";
    if (group.level != 0) text << "level = " << group.level << "\n";
    if (!group.flags.empty()) text << "flags = " << group.flags << "\n";
    groups_ini_ += text.str();
    WriteSystemIni();
}

void SelectorSystem::SetCaller(const Caller &caller) {
    // Replaces the whole caller: fields the test leaves out go back to their defaults rather than
    // keeping earlier values.
    caller_ = caller;
    WriteUsersIni();
}

void SelectorSystem::Ini(const std::string &file, const std::string &text) {
    fixture_.WriteFile(kPluginDir + file, text);
}

void SelectorSystem::RemoveIni(const std::string &file) {
    // A file that is already gone is no error.
    std::filesystem::remove(fixture_.HostPath(kPluginDir + file));
}

harness::RunResult SelectorSystem::Run(const std::vector<std::string> &command,
                                       const std::string &keys, bool remote) {
    harness::RunOptions options;
    options.command = command;
    options.keys = keys;
    // Must name the same user that WriteUsersIni writes and the Saved functions look up.
    options.host_options = {"--user", kCaller};
    if (remote) options.host_options.push_back("--remote");
    return fixture_.Run(options);
}

int SelectorSystem::SavedArea() const { return harness::SavedUserValue(fixture_, kCaller, "area"); }
int SelectorSystem::SavedGroup() const {
    return harness::SavedUserValue(fixture_, kCaller, "group");
}

}  // namespace selector_test
