// user_rules.h - the rules of a caller's name, apart from where users are kept: how names are
// cleaned and compared, the folded key the store finds them by, and what a name may not be.
//
// Names are CP437. Two names are the same when their folded keys are: blanks made normal (every
// run of them one space, of either kind: the space and CP437 0xFF, the no-break space a caller's
// U+00A0 becomes; none at the ends), each byte in upper case as CP437 has it
// (codepage::Cp437Upper, the one case table). So "Hollis  Pemberton", or "All" with a no-break
// space after it, is the name it looks like on every screen.
// The store keeps each name's key beside it and finds users only by key, so that every
// comparison of names follows these rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pexhost/config/system.h"

namespace config {

inline constexpr size_t kMaxUserName = 35;

struct User;

// The name as the store keeps it: every run of blanks one space, none at its ends (tabs there
// too; a tab inside is a control character, which no name holds).
std::string CleanName(std::string_view name);

// What a name is compared by: CleanName, then every byte in CP437 upper case.
std::string FoldedName(std::string_view name);

// Whether two names are the same name, as FoldedName compares them.
bool SameName(std::string_view a, std::string_view b);

// The names no caller may take for a system: the board's (kBoardNames, but not a sysop's own
// name) and the description's reserved names.
std::vector<std::string> ReservedNames(const System &system);

// Why `user` may not be in the store of a system whose sysop is `sysop` and whose reserved names
// are `reserved`, judged on the user alone (the names others hold are the store's to check);
// empty when he may.
std::string NameRefusal(const User &user, const std::string &sysop,
                        const std::vector<std::string> &reserved);

}  // namespace config
