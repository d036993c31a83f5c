// user_rules.cpp - names cleaned, folded and judged (see user_rules.h).
#include "pexhost/config/user_rules.h"

#include "pexhost/codepage/cp437.h"
#include "pexhost/common/text.h"
#include "pexhost/config/users.h"

namespace config {
namespace {

// A name's blanks: the space and CP437 0xFF (the no-break space a caller's U+00A0 becomes);
// at its ends tabs go too.
constexpr std::string_view kNameBlanks = " \xFF";
// Tabs are trimmed at the ends only. One inside a name is no blank to IsBlank, so CleanName keeps
// it and HasControlByte then has the name refused.
constexpr std::string_view kEndBlanks = " \t\xFF";

bool IsBlank(char c) { return kNameBlanks.find(c) != std::string_view::npos; }

bool HasControlByte(std::string_view s) {
    // The cast matters where char is signed: the CP437 letter 0x81 would be -127 there, below 32,
    // and every accented name would be refused.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    return false;
}

}  // namespace

std::string CleanName(std::string_view name) {
    const std::string_view trimmed = common::Trim(name, kEndBlanks);
    std::string clean;
    // A blank is written as one space when the byte before it is no blank, and dropped otherwise.
    // "A", space, 0xFF, "B" gives "A B": the space follows "A" and is written, the 0xFF follows a
    // blank and is not. Looking at i - 1 is in range because trimming took at least every byte
    // IsBlank knows off the front.
    for (size_t i = 0; i < trimmed.size(); ++i) {
        if (!IsBlank(trimmed[i])) {
            clean += trimmed[i];
        } else if (!IsBlank(trimmed[i - 1])) {  // a trimmed name begins with no blank
            clean += ' ';
        }
    }
    return clean;
}

std::string FoldedName(std::string_view name) {
    std::string folded = CleanName(name);
    for (char &c : folded) c = static_cast<char>(codepage::Cp437Upper(static_cast<uint8_t>(c)));
    return folded;
}

bool SameName(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

// The sysop's name is left out of both lists, since NameRefusal and UserStore::Reserved refuse
// whatever is returned here and CheckLogin would otherwise turn the sysop away.
std::vector<std::string> ReservedNames(const System &system) {
    std::vector<std::string> reserved;
    for (std::string_view name : kBoardNames)
        if (!SameName(name, system.sysop)) reserved.emplace_back(name);
    for (const std::string &name : system.reserved_names)
        if (!SameName(name, system.sysop)) reserved.push_back(name);
    return reserved;
}

// The first rule broken gives the reason. The names must have been through CleanName already,
// because length and emptiness are judged on the bytes as given; in CP437 a byte is a character,
// so 35 bytes pass and 36 do not.
std::string NameRefusal(const User &u, const std::string &sysop,
                        const std::vector<std::string> &reserved) {
    if (u.id < 1) return "a user's number is from 1";
    if (u.name.empty()) return "a user needs a name";
    if (u.name.size() > kMaxUserName) return "the name is longer than 35 characters";
    if (u.alias.size() > kMaxUserName) return "the alias is longer than 35 characters";
    if (HasControlByte(u.name) || HasControlByte(u.alias))
        return "names must not hold control characters";
    if (u.level < 0 || u.level > 32767) return "the level must be from 0 to 32767";
    if (u.current_area < 0 || u.current_area > 65535 || u.current_group < 0 ||
        u.current_group > 65535)
        return "the current area and group must be from 0 to 65535";
    // Only the exact spelling gets through: with a sysop "Ann", the name "Ann" passes and "ANN" is
    // refused. Whether a row already holds the name is checked by the store, not here.
    if (SameName(u.name, sysop) && u.name != sysop)
        return "the name '" + u.name + "' belongs to the sysop";
    if (!u.alias.empty() && SameName(u.alias, sysop))
        return "the alias '" + u.alias + "' belongs to the sysop";
    for (const std::string *text : {&u.name, &u.alias}) {
        if (text == &u.name && u.name == sysop) continue;
        for (const std::string &name : reserved)
            if (SameName(*text, name)) return "the name '" + *text + "' is reserved for the board";
    }
    // An empty alias passes, as a cleaned name that got this far folds to something.
    if (SameName(u.name, u.alias)) return "the alias equals the name";
    return "";
}

}  // namespace config
