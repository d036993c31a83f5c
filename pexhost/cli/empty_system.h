// empty_system.h - what `pexhost init --empty` makes: a working board of the sysop's own, with
// nothing of the demo's board in it.
//
// It holds the shipped plug-ins' files and screens (those config/shipped_plugins.h names of the
// demo's D/ folder, without the reply templates the demo has for its own areas and groups,
// NUMBER.TPL; DEFAULT.TPL and COMREPLY.TPL stay),
// with the board's name where the demo's stands (the selectors' headers, the lister's header
// row, the printout's heading, row 1 of the text screens); a system.ini of [system], [drives],
// [terminal] and [devices] as the demo has them, with the board's names and address, one
// group "Main" and two areas in it, 1 "General" (local) and 2 "Netmail"; their empty JAM
// bases; a user store with the sysop alone; the plug-ins. init_command.cpp does the steps.
#pragma once

#include <filesystem>
#include <string>

#include "pexhost/config/users.h"

namespace cli {

struct Board {
    std::string name;     // CP437, as system.ini holds them
    std::string sysop;
    std::string address;  // "zone:net/node[.point]"
    std::string origin;   // empty: the board's name
};

// The defaults of the options of `init --empty`.
inline constexpr const char *kEmptyBoardAddress = "99:99/99";  // of no network
std::string DefaultBoardName(const std::string &sysop);
// The board's id for offline mail: the letters and digits of its name, upper case, the first 8
// of them ("BBS" when it has none).
std::string DefaultBbsId(const std::string &name);

// The description of the empty system.
std::string EmptySystemIni(const Board &board);

// The sysop as the empty system's user store holds him (the password is the store's to set).
config::User EmptySystemSysop(const Board &board);

// Copies the shipped plug-ins' files from the demo's source (`demo`) into dir without the
// demo's own NUMBER.TPL templates, and puts the board's name where the demo's stands; false
// with *error.
bool CopyBoardFiles(const std::filesystem::path &demo, const std::filesystem::path &dir,
                    const std::string &name, std::string *error);

}  // namespace cli
