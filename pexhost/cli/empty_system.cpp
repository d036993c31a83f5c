// empty_system.cpp - the files of an empty system: its description, its sysop, the plug-ins'
// files and screens with the board's name in place of the demo's (see empty_system.h).
//
// The demo's name stands in known places of known files; each place is one exact text of the
// demo's file and the text the board's name makes of it. A place that is no longer found is an
// error, so that the demo's name can never be left on a board of its own unseen.
#include "pexhost/cli/empty_system.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "pexhost/cli/file_copy.h"
#include "pexhost/config/atomic_file.h"
#include "pexhost/config/description.h"
#include "pexhost/config/ini_edit.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The demo's name in the selectors' headers, which hold at most 65 characters.
constexpr size_t kSelectorHeader = 65;
constexpr const char *kDemoName = "Saltmarsh Relay BBS";
// Columns 1 to 67 of the lister's header row (its colour markers take none): a blank, then the
// demo's name and place, where the board gets its name.
constexpr size_t kListerHeader = 67;
// Row 1 of the demo's text screens from column 2: its name and place in their colours.
constexpr const char *kScreenHeader =
    "\x1b[1;2H\x1b[0;1;37;44mSaltmarsh Relay BBS\x1b[1;21H\x1b[0;1;36;44m  \xFA  "
    "\x1b[1;26H\x1b[0;1;37;44mBrackenhaven by the sea";
constexpr const char *kScreenName = "\x1b[1;2H\x1b[0;1;37;44m";  // the name alone, white on blue

struct Place {
    const char *file;  // below D/
    std::string demo;  // the exact text of the demo's file
    std::string board; // what the board's name makes of it
};

// "Saltmarsh Relay BBS  -  choose a message area" with the board's name, cut to fit.
std::string SelectorHeader(const std::string &name, const std::string &rest) {
    const size_t room = kSelectorHeader - rest.size();
    return "HEADER = " + name.substr(0, room) + rest;
}

std::string ListerHeader(std::string name) {
    // The lister's colour markers must not stand in a name.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '^' || c == '~' || c == '\xF8'; },
        ' ');
    name = name.substr(0, kListerHeader - 1);
    return "\xF8 " + name + std::string(kListerHeader - 1 - name.size(), ' ') + "\xF8";
}

std::vector<Place> Places(const std::string &name) {
    const std::string area_rest = "  -  choose a message area";
    const std::string group_rest = "  -  choose a message group";
    return {
        {"PB/PEX/DOVEPICK.INI", "HEADER = " + std::string(kDemoName) + area_rest,
         SelectorHeader(name, area_rest)},
        {"PB/PEX/WRENPICK.INI", "HEADER = " + std::string(kDemoName) + group_rest,
         SelectorHeader(name, group_rest)},
        {"PB/PEX/PELLIX/LISTER.INI",
         "\xF8 Saltmarsh Relay BBS^  \xFA  Brackenhaven by the sea" + std::string(19, ' ') +
             "\xF8",
         ListerHeader(name)},
        {"PB/PEX/PELLIX/PRINTER.INI", "==== Saltmarsh Relay printout ====",
         "==== " + name + " printout ===="},
        {"PB/TXTFILES/__FIND.ANS", kScreenHeader, kScreenName + name},
        {"PB/TXTFILES/__MLHELP.ANS", kScreenHeader, kScreenName + name},
        {"PB/TXTFILES/__NOMSG.ANS", kScreenHeader, kScreenName + name},
        {"PB/TXTFILES/__ORDER.ANS", kScreenHeader, kScreenName + name},
        {"PB/TXTFILES/__SEARCH.ANS", kScreenHeader, kScreenName + name},
    };
}

// A reply template of one area or group: a number before ".TPL".
bool NumberedTemplate(const fs::path &file) {
    std::string stem = file.stem().string();
    std::string extension = file.extension().string();
    for (char &c : extension) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return extension == ".TPL" && !stem.empty() &&
           std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PutName(const fs::path &drive, const Place &place, std::string *error) {
    const fs::path file = drive / place.file;
    std::string bytes;
    if (!config::ReadWholeFile(file, &bytes, nullptr)) {
        *error = "cannot read " + file.string();
        return false;
    }
    const size_t at = bytes.find(place.demo);
    if (at == std::string::npos) {
        *error = file.string() + " no longer holds the demo's name where the board's goes";
        return false;
    }
    bytes.replace(at, place.demo.size(), place.board);
    fs::path temp = file;
    temp += ".tmp";
    return config::ReplaceFile(file, temp, bytes, config::kNewFileMode, error);
}

std::string Line(const std::string &key, const std::string &value) {
    return key + " = " + config::IniValueText(value) + "\n";
}

}  // namespace

std::string DefaultBoardName(const std::string &sysop) { return sysop + "'s BBS"; }

std::string EmptySystemIni(const Board &board) {
    std::string text =
        "; system.ini - the description of this system (format: docs/system.md).\n"
        ";\n"
        "; Made by `pexhost init --empty`. `pexhost areas` and `pexhost groups` add, change and\n"
        "; remove areas and groups here, keeping what else is written, comments too. The host\n"
        "; writes MESSAGES.PB and MGROUPS.PB from this file at every start.\n"
        "\n"
        "[system]\n";
    text += Line("name", board.name) + Line("sysop", board.sysop) +
            Line("address", board.address);
    if (!board.origin.empty()) text += Line("origin", board.origin);
    text +=
        "; system_dir, plugin_dir, screen_dir and work_dir keep their defaults:\n"
        "; D:\\PB\\, D:\\PB\\PEX\\, D:\\PB\\TXTFILES\\ and C:\\ (the node's own drive).\n"
        "\n"
        "[menu]\n"
        "; What a telnet caller chooses from after the login: KEY = TEXT | ACTION [NAME\n"
        "; [ARGUMENTS]]. The search is shown once its plug-in (__SEARCH.PEX) is installed.\n";
    for (const auto &[key, value] : config::kBuiltInMenu) {
        text += std::string(1, key) + " = " + value + "\n";
    }
    text +=
        "\n"
        "[drives]\n"
        "; Every node has a C: of its own (the plug-ins write fixed names such as\n"
        "; C:\\TAGMAILS.TXT there); D: is the BBS itself and is shared by all nodes.\n"
        "C = nodes/%n/C\n"
        "D = D\n"
        "\n"
        "[terminal]\n"
        "; Colours of the control bytes 3, 6 and 7 in printed text: yellow, light cyan, white.\n"
        "color3 = 14\n"
        "color6 = 11\n"
        "color7 = 15\n"
        "\n"
        "[devices]\n"
        "; Printing from the console lands in this file of the system directory.\n"
        "PRN = printer.txt\n"
        "\n"
        "; ---- message groups ---------------------------------------------------------------\n"
        "\n"
        "[group 1]\n"
        "name = Main\n"
        "\n"
        "; ---- message areas ----------------------------------------------------------------\n"
        "\n"
        "[area 1]\n"
        "name = General\n"
        "kind = local\n"
        "jam = msgbase/general\n"
        "groups = 1\n"
        "\n"
        "[area 2]\n"
        "; Mail between this board and others; each caller sees what is written to him.\n"
        "name = Netmail\n"
        "kind = netmail\n"
        "jam = msgbase/netmail\n"
        "groups = 1\n";
    return text;
}

config::User EmptySystemSysop(const Board &board) {
    config::User sysop;
    sysop.id = 1;
    sysop.name = board.sysop;
    sysop.level = 255;
    return sysop;
}

bool CopyBoardFiles(const fs::path &demo_drive, const fs::path &dir, const std::string &name,
                    std::string *error) {
    std::error_code failure;
    const fs::path drive = dir / "D";
    if (!CopyTree(demo_drive, drive, error)) return false;
    std::vector<fs::path> templates;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(drive, failure))
        if (entry.is_regular_file() && NumberedTemplate(entry.path()))
            templates.push_back(entry.path());
    for (const fs::path &file : templates) fs::remove(file, failure);
    for (const Place &place : Places(name))
        if (!PutName(drive, place, error)) return false;
    return true;
}

}  // namespace cli
