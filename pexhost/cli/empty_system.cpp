// empty_system.cpp - the files of an empty system: its description, its sysop, the plug-ins'
// files and screens with the board's name in place of the demo's (see empty_system.h).
//
// The board's name stands in known places of the plug-ins' files. Each place is found by the
// structure of its file, not by the demo's text: a key of a plug-in's INI file, a line of a text
// resource file (or the field between its first two colour markers), the header on row 1 of a
// text screen; what stands there becomes the place's template with its placeholder {board} for
// the board's name, cut to fit the place. A place that is not found is an error, so that the
// demo's name can never be left on a board of its own unseen.
#include "pexhost/cli/empty_system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <vector>

#include "pexhost/cli/file_copy.h"
#include "pexhost/common/text.h"
#include "pexhost/config/atomic_file.h"
#include "pexhost/config/description.h"
#include "pexhost/config/ini_edit.h"
#include "pexhost/config/shipped_plugins.h"
#include "pexhost/config/system.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPlaceholder = "{board}";
constexpr char kListerMarker = '\xF8';  // the lister's header fields lie between two of these
constexpr std::string_view kScreenRow1 = "\x1b[1;";

// How a place is found in its file.
enum class Where {
    IniKey,        // the value of the key `at` of a plug-in's INI file ("KEY = value")
    Line,          // the whole line number `at` of a text resource file
    MarkedField,   // the field between the first two markers of line number `at`
    ScreenHeader,  // the pieces on row 1 of a text screen before its last one (its title)
};

struct Place {
    const char *file;  // below D/
    Where where;
    const char *at;
    std::string_view text;  // the template, with kPlaceholder for the board's name
    size_t width;           // the most characters the filled template may take; 0: any
};

// The selectors' headers start at column 15 (65 characters); the lister's header field is 67
// columns wide (its colour markers take none); a screen's header ends before its title.
constexpr Place kPlaces[] = {
    {"PB/PEX/DOVEPICK.INI", Where::IniKey, "HEADER", "{board}  -  choose a message area", 65},
    {"PB/PEX/WRENPICK.INI", Where::IniKey, "HEADER", "{board}  -  choose a message group", 65},
    {"PB/PEX/PELLIX/LISTER.INI", Where::MarkedField, "1", " {board}", 67},
    {"PB/PEX/PELLIX/PRINTER.INI", Where::Line, "2", "==== {board} printout ====", 0},
    {"PB/TXTFILES/__FIND.ANS", Where::ScreenHeader, "", "{board}", 0},
    {"PB/TXTFILES/__MLHELP.ANS", Where::ScreenHeader, "", "{board}", 0},
    {"PB/TXTFILES/__NOMSG.ANS", Where::ScreenHeader, "", "{board}", 0},
    {"PB/TXTFILES/__ORDER.ANS", Where::ScreenHeader, "", "{board}", 0},
    {"PB/TXTFILES/__SEARCH.ANS", Where::ScreenHeader, "", "{board}", 0},
};

// The template with the board's name, the name cut so that the text takes at most `width`
// characters (0: any), and padded to `width` when `pad`.
std::string Filled(std::string_view text, const std::string &name, size_t width, bool pad) {
    const size_t at = text.find(kPlaceholder);
    const size_t rest = text.size() - kPlaceholder.size();
    const size_t room = width == 0 ? name.size() : width > rest ? width - rest : 0;
    std::string filled = std::string(text.substr(0, at)) + name.substr(0, room) +
                         std::string(text.substr(at + kPlaceholder.size()));
    if (pad && filled.size() < width) filled.append(width - filled.size(), ' ');
    return filled;
}

// The lines of a text, each with its line end.
std::vector<std::string> LinesOf(const std::string &bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\n', at);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(at, next - at));
        at = next;
    }
    return lines;
}

// The line without its line end (LF or CR LF).
std::string_view Body(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The byte range [begin, end) of the place in a file's bytes; false when it is not there.
bool FindIniKey(const std::string &bytes, std::string_view key, size_t *begin, size_t *end) {
    size_t at = 0;
    for (const std::string &line : LinesOf(bytes)) {
        const std::string_view body = Body(line);
        const size_t equals = body.find('=');
        if (equals != std::string_view::npos &&
            common::EqualNoCase(common::Trim(body.substr(0, equals)), key)) {
            *begin = at;
            *end = at + body.size();
            return true;
        }
        at += line.size();
    }
    return false;
}

bool FindLine(const std::string &bytes, size_t number, size_t *begin, size_t *end) {
    const std::vector<std::string> lines = LinesOf(bytes);
    if (number == 0 || number > lines.size()) return false;
    size_t at = 0;
    for (size_t i = 0; i + 1 < number; ++i) at += lines[i].size();
    *begin = at;
    *end = at + Body(lines[number - 1]).size();
    return true;
}

bool FindMarkedField(const std::string &bytes, size_t number, size_t *begin, size_t *end) {
    size_t line_begin = 0, line_end = 0;
    if (!FindLine(bytes, number, &line_begin, &line_end)) return false;
    const std::string_view line = std::string_view(bytes).substr(line_begin, line_end - line_begin);
    const size_t first = line.find(kListerMarker);
    const size_t second =
        first == std::string_view::npos ? first : line.find(kListerMarker, first + 1);
    if (second == std::string_view::npos) return false;
    *begin = line_begin + first + 1;
    *end = line_begin + second;
    return true;
}

// Row 1's header: from the move to row 1, column 2, and its colour, to the move of row 1's
// last piece (the screen's title); *title_column is the title's column.
bool FindScreenHeader(const std::string &bytes, size_t *begin, size_t *end, int *title_column) {
    const std::string first = std::string(kScreenRow1) + "2H";
    const size_t header = bytes.find(first);
    const size_t colour = header == std::string::npos ? header : bytes.find('m', header);
    if (colour == std::string::npos) return false;
    size_t title = std::string::npos;
    for (size_t at = bytes.find(kScreenRow1, header + 1); at != std::string::npos;
         at = bytes.find(kScreenRow1, at + 1)) {
        title = at;
    }
    if (title == std::string::npos || title < colour) return false;
    *begin = colour + 1;
    *end = title;
    *title_column = std::atoi(bytes.c_str() + title + kScreenRow1.size());
    return *title_column > 2;
}

// The board's name in the lister's header field: its colour markers stand in no name.
std::string WithoutMarkers(std::string name) {
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '^' || c == '~' || c == kListerMarker; },
        ' ');
    return name;
}

// Puts the board's name into one place of the copied drive; false with *error.
bool PutName(const fs::path &drive, const Place &place, const std::string &name,
             std::string *error) {
    const fs::path file = drive / place.file;
    std::string bytes;
    if (!config::ReadWholeFile(file, &bytes, nullptr)) {
        *error = "cannot read " + file.string();
        return false;
    }
    size_t begin = 0, end = 0;
    int title_column = 0;
    bool found = false;
    std::string text;
    switch (place.where) {
        case Where::IniKey:
            found = FindIniKey(bytes, place.at, &begin, &end);
            text = std::string(place.at) + " = " + Filled(place.text, name, place.width, false);
            break;
        case Where::Line:
            found = FindLine(bytes, std::stoul(place.at), &begin, &end);
            text = Filled(place.text, name, place.width, false);
            break;
        case Where::MarkedField:
            found = FindMarkedField(bytes, std::stoul(place.at), &begin, &end);
            text = Filled(place.text, WithoutMarkers(name), place.width, true);
            break;
        case Where::ScreenHeader:
            found = FindScreenHeader(bytes, &begin, &end, &title_column);
            // The name from column 2 ends a blank before the title.
            text = Filled(place.text, name, static_cast<size_t>(title_column - 3), false);
            break;
    }
    if (!found) {
        *error = file.string() + " no longer has the place of the board's name";
        return false;
    }
    bytes.replace(begin, end - begin, text);
    fs::path temp = file;
    temp += ".tmp";
    return config::ReplaceFile(file, temp, bytes, config::kNewFileMode, error);
}

// A reply template of one area or group: a number before ".TPL".
bool NumberedTemplate(const fs::path &file) {
    const std::string stem = file.stem().string();
    return common::EqualNoCase(file.extension().string(), ".TPL") && !stem.empty() &&
           std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Copies one of the plug-ins' demo files (or folders) into the board's folder, with the host's
// modes (file_copy.h); a file copied already (one of a folder named whole) is left as it is.
bool CopyDemoFile(const fs::path &demo, const fs::path &dir, const std::string &path,
                  std::string *error) {
    std::error_code failure;
    const fs::path from = demo / path;
    const fs::path to = dir / path;
    fs::create_directories(to.parent_path(), failure);
    if (failure) {
        *error = "cannot copy " + from.string() + ": " + failure.message();
        return false;
    }
    if (fs::is_directory(from, failure)) return CopyTree(from, to, error);
    if (fs::exists(to, failure)) return true;
    if (!CopyFile(from, to, kCopiedFileMode, error)) {
        *error = "cannot copy " + from.string() + ": " + *error;
        return false;
    }
    return true;
}

std::string Line(const std::string &key, const std::string &value) {
    return key + " = " + config::IniValueText(value) + "\n";
}

}  // namespace

std::string DefaultBoardName(const std::string &sysop) { return sysop + "'s BBS"; }

std::string DefaultBbsId(const std::string &name) {
    std::string id;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::isalnum(byte) && id.size() < config::kLongestBbsId) {
            id += static_cast<char>(std::toupper(byte));
        }
    }
    return id.empty() ? "BBS" : id;
}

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
    for (const config::ShippedMenuLine &line : config::BuiltInMenu()) {
        text += line.key;
        text += " = ";
        text += line.entry;
        text += '\n';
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
    text +=
        "\n"
        "[qwk]\n"
        "; Offline mail: callers' readers know the board by this id (its packets are named\n"
        "; after it), so keep it when the board is renamed.\n" +
        Line("bbs_id", DefaultBbsId(board.name));
    return text;
}

config::User EmptySystemSysop(const Board &board) {
    config::User sysop;
    sysop.id = 1;
    sysop.name = board.sysop;
    sysop.level = 255;
    return sysop;
}

bool CopyBoardFiles(const fs::path &demo, const fs::path &dir, const std::string &name,
                    std::string *error) {
    std::vector<std::string> paths = config::SharedPluginFiles();
    for (const config::ShippedPlugin &plugin : config::ShippedPlugins())
        paths.insert(paths.end(), plugin.demo_files.begin(), plugin.demo_files.end());
    for (const std::string &path : paths)
        if (!CopyDemoFile(demo, dir, path, error)) return false;
    std::error_code failure;
    const fs::path drive = dir / "D";
    std::vector<fs::path> templates;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(drive, failure))
        if (entry.is_regular_file() && NumberedTemplate(entry.path()))
            templates.push_back(entry.path());
    for (const fs::path &file : templates) fs::remove(file, failure);
    for (const Place &place : kPlaces)
        if (!PutName(drive, place, name, error)) return false;
    return true;
}

}  // namespace cli
