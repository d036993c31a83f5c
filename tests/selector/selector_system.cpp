// selector_system.cpp - the selectors' fixture systems (see selector_system.h).
#include "tests/selector/selector_system.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace selector_test {

namespace {

constexpr const char *kPluginDir = "D:\\PB\\PEX\\";

struct IniKey {
    std::string key;
    std::string value;
};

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

std::string IniText(const std::vector<std::string> &left_out) {
    std::string text = "[Selector]\n";
    for (const IniKey &key : IniKeys()) {
        if (std::find(left_out.begin(), left_out.end(), key.key) != left_out.end()) continue;
        text += key.key + "=" + key.value + "\n";
    }
    return text;
}

std::vector<std::string> Cells(const std::string &row) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size();) {
        const unsigned char lead = static_cast<unsigned char>(row[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        cells.push_back(row.substr(i, length));
        i += length;
    }
    while (cells.size() < 80) cells.push_back(" ");
    return cells;
}

std::string Columns(const std::string &row, int first, int last) {
    const std::vector<std::string> cells = Cells(row);
    std::string text;
    for (int column = first; column <= last; ++column) {
        text += cells[static_cast<size_t>(column - 1)];
    }
    return text;
}

std::vector<long> ListedNumbers(const harness::Screen &screen) {
    std::vector<long> numbers;
    for (int row = 3; row <= 22; ++row) {
        const std::string field = Columns(screen.Row(row), 7, 12);
        if (field[0] < '0' || field[0] > '9') break;
        numbers.push_back(std::stol(field));
    }
    return numbers;
}

int BarRow(const harness::Screen &screen, int numberb) {
    for (int row = 3; row <= 22; ++row) {
        if (screen.Attribute(1, row) == numberb) return row;
    }
    return 0;
}

std::vector<long> Range(long first, long last) {
    std::vector<long> numbers;
    for (long n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

SelectorSystem::SelectorSystem() {
    fixture_.InstallPlugin("DOVEPICK.PEX");
    fixture_.InstallPlugin("WRENPICK.PEX");
    Ini("DOVEPICK.INI", IniText());
    Ini("WRENPICK.INI", IniText());
    WriteSystemIni();
    WriteUsersIni();
}

void SelectorSystem::WriteSystemIni() {
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() + groups_ini_ + areas_ini_);
}

void SelectorSystem::WriteUsersIni() {
    std::ostringstream text;
    text << "[user 1]\nname = Sam Sysop\nalias =\npassword =\nlevel = 255\nflags =\n"
            "flag_word = 0\narea = 1\ngroup = 0\n\n"
         << "[user 2]\nname = " << kCaller << "\nalias =\npassword =\nlevel = " << caller_.level
         << "\nflags = " << caller_.flags << "\nflag_word = 0\narea = " << caller_.area
         << "\ngroup = " << caller_.group << "\n";
    fixture_.WriteHostFile("users.ini", text.str());
}

void SelectorSystem::AddArea(const Area &area) {
    std::ostringstream text;
    text << "\n[area " << area.number << "]\nname = " << area.name << "\njam = msgbase/a"
         << area.number << "\n";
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
    caller_ = caller;
    WriteUsersIni();
}

void SelectorSystem::Ini(const std::string &file, const std::string &text) {
    fixture_.WriteFile(kPluginDir + file, text);
}

void SelectorSystem::RemoveIni(const std::string &file) {
    std::filesystem::remove(fixture_.HostPath(kPluginDir + file));
}

harness::RunResult SelectorSystem::Run(const std::vector<std::string> &command,
                                       const std::string &keys, bool remote) {
    harness::RunOptions options;
    options.command = command;
    options.keys = keys;
    options.host_options = {"--user", kCaller};
    if (remote) options.host_options.push_back("--remote");
    return fixture_.Run(options);
}

// users.ini as the host writes it back: "key = value", texts possibly in double quotes.
int SelectorSystem::SavedValue(const std::string &key) const {
    std::istringstream in(harness::ReadWhole(fixture_.root() / "users.ini"));
    bool in_caller = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[user", 0) == 0) in_caller = false;
        const size_t equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        std::string value = line.substr(equals + 3);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (name == "name") in_caller = value == kCaller;
        if (in_caller && name == key) return std::stoi(value);
    }
    return -1;
}

int SelectorSystem::SavedArea() const { return SavedValue("area"); }
int SelectorSystem::SavedGroup() const { return SavedValue("group"); }

}  // namespace selector_test
