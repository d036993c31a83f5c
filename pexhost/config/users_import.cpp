// users_import.cpp - users.ini parsed, checked and inserted (see users_import.h).
//
// The file holds one "[user N]" section per user, keys name, alias, password (an argon2id hash
// or empty), level, flags, flag_word, area, group. It is refused whole at its first fault, so
// that a take-over never leaves part of a store behind.
#include "pexhost/config/users_import.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <unordered_map>

#include "pexhost/common/text.h"
#include "pexhost/config/atomic_file.h"
#include "pexhost/config/ini.h"
#include "pexhost/config/user_rows.h"
#include "pexhost/config/user_rules.h"

namespace config {
namespace {

constexpr const char *kHashPrefix = "$argon2id$";

bool ParseNumber(const std::string &text, int64_t high, int64_t *out) {
    int64_t value = 0;
    const char *end = text.data() + text.size();
    auto [next, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || next != end || ec != std::errc() || value < 0 || value > high) return false;
    *out = value;
    return true;
}

// Checks one entry of a [user N] section and stores it; an error text when it is wrong.
std::string TakeUserKey(const IniEntry &e, User &u) {
    int64_t n = 0;
    auto number = [&](int64_t high) { return ParseNumber(e.value, high, &n); };
    const std::string bad = "'" + e.key + "' = '" + e.value + "' ";
    if (common::EqualNoCase(e.key, "name") || common::EqualNoCase(e.key, "alias")) {
        if (e.value.size() > kMaxUserName) return "'" + e.key + "' is longer than 35 characters";
        (common::EqualNoCase(e.key, "name") ? u.name : u.alias) = e.value;
    } else if (common::EqualNoCase(e.key, "password")) {
        if (!e.value.empty() && e.value.rfind(kHashPrefix, 0) != 0)
            return "'password' is not an argon2id hash";
        u.password_hash = e.value;
    } else if (common::EqualNoCase(e.key, "level")) {
        if (!number(32767)) return bad + "is not a level from 0 to 32767";
        u.level = static_cast<int>(n);
    } else if (common::EqualNoCase(e.key, "flags")) {
        bool ok = false;
        u.flags = ParseFlags(e.value, &ok);
        if (!ok) return bad + "is not a set of flags A to Z and 1 to 6";
    } else if (common::EqualNoCase(e.key, "flag_word")) {
        if (!number(0xFFFFFFFFll)) return bad + "is not a number from 0 to 4294967295";
        u.flag_word = static_cast<uint32_t>(n);
    } else if (common::EqualNoCase(e.key, "area") || common::EqualNoCase(e.key, "group")) {
        if (!number(65535)) return bad + "is not a number from 0 to 65535";
        (common::EqualNoCase(e.key, "area") ? u.current_area : u.current_group) =
            static_cast<int>(n);
    } else {
        return "unknown key '" + e.key + "'";
    }
    return "";
}

// One [user N] section into *u; an error text when it is wrong, and *line its line.
std::string TakeSection(const IniSection &s, User *u, int *line) {
    *line = s.line;
    int64_t id = 0;
    if (s.name.size() < 5 || !common::EqualNoCase(s.name.substr(0, 5), "user ") ||
        !ParseNumber(CleanName(s.name.substr(5)), 0x7FFFFFFF, &id) || id == 0)
        return "expected [user N] with N from 1, not [" + s.name + "]";
    u->id = static_cast<int>(id);
    std::map<std::string, int> given;
    for (const IniEntry &e : s.entries) {
        *line = e.line;
        if (!given.emplace(common::AsciiLower(e.key), e.line).second)
            return "'" + e.key + "' given twice";
        const std::string what = TakeUserKey(e, *u);
        if (!what.empty()) return what;
        *line = s.line;
    }
    if (u->name.empty()) return "[" + s.name + "] has no name";
    if (SameName(u->name, u->alias)) return "the alias equals the name";
    return "";
}

}  // namespace

bool ImportUsersIni(UserDb &db, const std::filesystem::path &path, int *imported,
                    std::string *error) {
    *imported = -1;
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, &text, &missing)) {
        if (missing) return true;
        *error = path.string() + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    const std::string label = path.filename().string();
    auto fail = [&](int line, const std::string &what) {
        *error = label + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    IniText ini = ParseIni(text);
    if (!ini.problems.empty()) return fail(ini.problems[0].line, ini.problems[0].what);
    if (!ini.sections[0].entries.empty())
        return fail(ini.sections[0].entries[0].line, "a key before the first [user N]");
    std::unordered_map<int, int> lines;           // user number -> its section's line
    std::unordered_map<std::string, int> holders;  // folded name or alias -> user number
    for (size_t i = 1; i < ini.sections.size(); ++i) {
        const IniSection &s = ini.sections[i];
        User u;
        int line = 0;
        const std::string what = TakeSection(s, &u, &line);
        if (!what.empty()) return fail(line, what);
        if (!lines.emplace(u.id, s.line).second)
            return fail(s.line, "user " + std::to_string(u.id) + " is given twice");
        for (const std::string *name : {&u.name, &u.alias}) {
            if (name->empty()) continue;
            const auto [held, fresh] = holders.emplace(FoldedName(*name), u.id);
            if (!fresh)
                return fail(s.line, "the name '" + *name + "' is already taken by user " +
                                        std::to_string(held->second));
        }
        if (!InsertUser(db, u)) return fail(s.line, db.Failure());
    }
    *imported = static_cast<int>(lines.size());
    return true;
}

}  // namespace config
