// users.cpp - the user store: users.ini read, checked, changed and written (format:
// docs/system.md "The user store").
//
// Data model: the file holds one "[user N]" section per user. Every change (Add, Change, Remove,
// SetPassword, SetCurrent) is one locked read-modify-write: take the exclusive flock of
// "users.ini.lock" (atomic_file.h), read the file as it is now, apply only this change, write
// "users.ini.tmp", flush it, rename it over the store, release the lock. So two nodes that
// change the store at once never lose each other's change, and a crash leaves the old or the
// new file. The store in memory is the file as last read or written. Passwords are hashed
// (argon2id) before the lock is taken and never kept or written in the clear. Names are CP437;
// case is ignored as CP437 has it.
#include "pexhost/config/users.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>

#include "pexhost/codepage/cp437.h"
#include "pexhost/config/atomic_file.h"
#include "pexhost/config/ini.h"

namespace config {
namespace {

constexpr size_t kMaxName = 35;
constexpr const char *kHashPrefix = "$argon2id$";
// The cost of every hash this store writes, and of the stand-in work of a login without one.
constexpr unsigned long long kHashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kHashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The same bytes, ignoring CP437 letter case.
bool SameSpelling(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (codepage::Cp437Upper(static_cast<uint8_t>(a[i])) !=
            codepage::Cp437Upper(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// One name to a caller's eye: the same ignoring letter case, once their blanks are made
// normal (NormalName).
bool SameName(std::string_view a, std::string_view b) {
    return SameSpelling(NormalName(a), NormalName(b));
}

bool HasControlByte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    return false;
}

// ---- the file ------------------------------------------------------------------------------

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
    if (EqualNoCase(e.key, "name") || EqualNoCase(e.key, "alias")) {
        if (e.value.size() > kMaxName) return "'" + e.key + "' is longer than 35 characters";
        (EqualNoCase(e.key, "name") ? u.name : u.alias) = e.value;
    } else if (EqualNoCase(e.key, "password")) {
        if (!e.value.empty() && e.value.rfind(kHashPrefix, 0) != 0)
            return "'password' is not an argon2id hash";
        u.password_hash = e.value;
    } else if (EqualNoCase(e.key, "level")) {
        if (!number(32767)) return bad + "is not a level from 0 to 32767";
        u.level = static_cast<int>(n);
    } else if (EqualNoCase(e.key, "flags")) {
        bool ok = false;
        u.flags = ParseFlags(e.value, &ok);
        if (!ok) return bad + "is not a set of flags A to Z and 1 to 6";
    } else if (EqualNoCase(e.key, "flag_word")) {
        if (!number(0xFFFFFFFFll)) return bad + "is not a number from 0 to 4294967295";
        u.flag_word = static_cast<uint32_t>(n);
    } else if (EqualNoCase(e.key, "area") || EqualNoCase(e.key, "group")) {
        if (!number(65535)) return bad + "is not a number from 0 to 65535";
        (EqualNoCase(e.key, "area") ? u.current_area : u.current_group) = static_cast<int>(n);
    } else {
        return "unknown key '" + e.key + "'";
    }
    return "";
}

// The first user whose name or alias is `text` (ignoring case), else the first whose name or
// alias is one name with it (SameName, for a store written before names were made normal);
// nullptr when none is.
const User *Holder(const std::vector<User> &users, const std::string &text) {
    if (NormalName(text).empty()) return nullptr;
    for (const User &u : users)
        if (SameSpelling(u.name, text) || (!u.alias.empty() && SameSpelling(u.alias, text)))
            return &u;
    for (const User &u : users)
        if (SameName(u.name, text) || (!u.alias.empty() && SameName(u.alias, text))) return &u;
    return nullptr;
}

// A name or alias the store would not write now (blanks of the other kind, more than one in a
// row, or at an end): a store written before names were made normal holds it.
bool OddName(const std::string &name) { return name != NormalName(name); }

// A whole store text into users; false and "users.ini:LINE: what" at the first fault.
bool ParseStore(const std::string &text, const std::string &label, std::vector<User> *users,
                std::string *error) {
    auto fail = [&](int line, const std::string &what) {
        *error = label + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    IniText ini = ParseIni(text);
    if (!ini.problems.empty()) return fail(ini.problems[0].line, ini.problems[0].what);
    if (!ini.sections[0].entries.empty())
        return fail(ini.sections[0].entries[0].line, "a key before the first [user N]");
    std::vector<User> out;
    for (size_t i = 1; i < ini.sections.size(); ++i) {
        const IniSection &s = ini.sections[i];
        int64_t id = 0;
        if (s.name.size() < 5 || !EqualNoCase(s.name.substr(0, 5), "user ") ||
            !ParseNumber(Trimmed(s.name.substr(5)), 0x7FFFFFFF, &id) || id == 0)
            return fail(s.line, "expected [user N] with N from 1, not [" + s.name + "]");
        User u;
        u.id = static_cast<int>(id);
        std::map<std::string, int> given;
        for (const IniEntry &e : s.entries) {
            std::string key = e.key;
            for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!given.emplace(key, e.line).second)
                return fail(e.line, "'" + e.key + "' given twice");
            std::string what = TakeUserKey(e, u);
            if (!what.empty()) return fail(e.line, what);
        }
        if (u.name.empty()) return fail(s.line, "[" + s.name + "] has no name");
        for (const User &other : out)
            if (other.id == u.id)
                return fail(s.line, "user " + std::to_string(u.id) + " is given twice");
        // Spelled alike, as a store written before names were made normal allowed them: such a
        // store still loads (CheckLogin refuses the odd names in it).
        for (const std::string *text : {&u.name, &u.alias})
            for (const User &other : out)
                if (!text->empty() &&
                    (SameSpelling(other.name, *text) || SameSpelling(other.alias, *text)))
                    return fail(s.line, "the name '" + *text + "' is already taken by user " +
                                            std::to_string(other.id));
        if (SameSpelling(u.name, u.alias)) return fail(s.line, "the alias equals the name");
        out.push_back(std::move(u));
    }
    *users = std::move(out);
    return true;
}

// Text values are always quoted, so that blanks at their ends and quotes survive.
std::string FormatStore(const std::vector<User> &users) {
    std::string text =
        "; the user store of this system, written by pexhost; do not edit while callers are on\n";
    for (const User &u : users) {
        text += "\n[user " + std::to_string(u.id) + "]\n";
        text += "name = \"" + u.name + "\"\n";
        text += "alias = \"" + u.alias + "\"\n";
        text += "password = \"" + u.password_hash + "\"\n";
        text += "level = " + std::to_string(u.level) + "\n";
        text += "flags = " + FormatFlags(u.flags) + "\n";
        text += "flag_word = " + std::to_string(u.flag_word) + "\n";
        text += "area = " + std::to_string(u.current_area) + "\n";
        text += "group = " + std::to_string(u.current_group) + "\n";
    }
    return text;
}

// A missing file is an empty store.
bool ReadStore(const std::filesystem::path &path, std::vector<User> *users, std::string *error) {
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, &text, &missing)) {
        if (missing) {
            users->clear();
            return true;
        }
        *error = path.string() + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    return ParseStore(text, path.filename().string(), users, error);
}

using Change = std::function<bool(std::vector<User> &, std::string *)>;

// Under the lock: the file as it is now, this change, the file written; *users becomes it.
bool Update(const std::filesystem::path &path, const Change &change, std::vector<User> *users,
            std::string *error) {
    std::string ignored;
    std::string *why = error ? error : &ignored;
    FileLock lock(path);
    if (!lock.held(why)) return false;
    std::vector<User> now;
    if (!ReadStore(path, &now, why) || !change(now, why)) return false;
    std::filesystem::path temp = path;
    temp += ".tmp";
    if (!ReplaceFile(path, temp, FormatStore(now), 0600, why)) return false;
    if (users) *users = std::move(now);
    return true;
}

bool Hash(const std::string &password, std::string *hash, std::string *error) {
    if (password.empty()) {
        hash->clear();
        return true;
    }
    char out[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 ||
        crypto_pwhash_str(out, password.data(), password.size(), kHashOpsLimit, kHashMemLimit) !=
            0) {
        if (error) *error = "the password cannot be hashed (out of memory)";
        return false;
    }
    *hash = out;
    sodium_memzero(out, sizeof out);
    return true;
}

// Why u may not be added to users, or be what a user of the store becomes; empty when it may.
std::string Refusal(const std::vector<User> &users, const User &u, const std::string &sysop,
                    const std::vector<std::string> &reserved) {
    if (u.id < 1) return "a user's number is from 1";
    if (u.name.empty()) return "a user needs a name";
    if (u.name.size() > kMaxName) return "the name is longer than 35 characters";
    if (u.alias.size() > kMaxName) return "the alias is longer than 35 characters";
    if (HasControlByte(u.name) || HasControlByte(u.alias))
        return "names must not hold control characters";
    if (u.level < 0 || u.level > 32767) return "the level must be from 0 to 32767";
    if (u.current_area < 0 || u.current_area > 65535 || u.current_group < 0 ||
        u.current_group > 65535)
        return "the current area and group must be from 0 to 65535";
    if (SameName(u.name, sysop) && u.name != sysop)
        return "the name '" + u.name + "' belongs to the sysop";
    if (SameName(u.alias, sysop)) return "the alias '" + u.alias + "' belongs to the sysop";
    for (const std::string *text : {&u.name, &u.alias}) {
        if (text == &u.name && u.name == sysop) continue;
        for (const std::string &name : reserved)
            if (SameName(*text, name)) return "the name '" + *text + "' is reserved for the board";
    }
    if (SameName(u.name, u.alias)) return "the alias equals the name";
    for (const std::string *text : {&u.name, &u.alias})
        if (const User *holder = Holder(users, *text))
            return "'" + *text + "' is already taken by user " + std::to_string(holder->id);
    for (const User &other : users)
        if (other.id == u.id) return "user " + std::to_string(u.id) + " exists already";
    return "";
}

// The user `id` of the store being updated; null, and *why saying so, when there is none.
User *ById(std::vector<User> &users, int id, std::string *why) {
    for (User &u : users)
        if (u.id == id) return &u;
    *why = "there is no user " + std::to_string(id);
    return nullptr;
}

}  // namespace

std::optional<UserStore> UserStore::Open(const System &system, std::string *error) {
    std::string ignored;
    UserStore store;
    store.path_ =
        system.users_file.is_absolute() ? system.users_file : system.root / system.users_file;
    store.sysop_ = system.sysop;
    for (std::string_view name : kBoardNames)
        if (!SameName(name, system.sysop)) store.reserved_.emplace_back(name);
    for (const std::string &name : system.reserved_names)
        if (!SameName(name, system.sysop)) store.reserved_.push_back(name);
    if (!ReadStore(store.path_, &store.users_, error ? error : &ignored)) return std::nullopt;
    return store;
}

const User *UserStore::Find(const std::string &name_or_alias) const {
    return Holder(users_, name_or_alias);
}

const User *UserStore::FindById(int id) const {
    for (const User &u : users_)
        if (u.id == id) return &u;
    return nullptr;
}

bool UserStore::Add(User user, const std::string &password, std::string *error,
                    User *stored) {
    user.name = NormalName(user.name);
    user.alias = NormalName(user.alias);
    if (!Hash(password, &user.password_hash, error)) return false;
    return Update(
        path_,
        [&](std::vector<User> &users, std::string *why) {
            if (user.id == 0) {
                int highest = 0;
                for (const User &u : users) highest = std::max(highest, u.id);
                user.id = highest + 1;
            }
            std::string refusal = Refusal(users, user, sysop_, reserved_);
            if (!refusal.empty()) {
                *why = refusal;
                return false;
            }
            users.push_back(user);
            if (stored != nullptr) *stored = user;
            return true;
        },
        &users_, error);
}

bool UserStore::Change(int id, const UserChanges &changes, std::string *error, User *before,
                       User *after) {
    return Update(
        path_,
        [&](std::vector<User> &users, std::string *why) {
            User *u = ById(users, id, why);
            if (!u) return false;
            User changed = *u;
            if (changes.name) changed.name = NormalName(*changes.name);
            if (changes.alias) changed.alias = NormalName(*changes.alias);
            if (changes.level) changed.level = *changes.level;
            if (changes.flags) changed.flags = *changes.flags;
            if (SameName(u->name, sysop_) && changed.name != u->name) {
                *why = "the sysop's name is the one system.ini gives";
                return false;
            }
            std::vector<User> others;
            for (const User &other : users)
                if (other.id != id) others.push_back(other);
            const std::string refusal = Refusal(others, changed, sysop_, reserved_);
            if (!refusal.empty()) {
                *why = refusal;
                return false;
            }
            if (before) *before = *u;
            if (after) *after = changed;
            *u = std::move(changed);
            return true;
        },
        &users_, error);
}

bool UserStore::Remove(int id, std::string *error, User *removed) {
    return Update(
        path_,
        [&](std::vector<User> &users, std::string *why) {
            User *u = ById(users, id, why);
            if (!u) return false;
            if (SameName(u->name, sysop_)) {
                *why = "the sysop cannot be removed";
                return false;
            }
            if (removed) *removed = *u;
            users.erase(users.begin() + (u - users.data()));
            return true;
        },
        &users_, error);
}

bool UserStore::SetPassword(int id, const std::string &password, std::string *error) {
    std::string hash;
    if (!Hash(password, &hash, error)) return false;
    return Update(
        path_,
        [&](std::vector<User> &users, std::string *why) {
            User *u = ById(users, id, why);
            if (!u) return false;
            u->password_hash = hash;
            return true;
        },
        &users_, error);
}

bool UserStore::CheckPassword(int id, const std::string &password) const {
    const User *u = FindById(id);
    if (!u || u->password_hash.empty() || sodium_init() < 0) return false;
    const char *hash = u->password_hash.c_str();
    return crypto_pwhash_str_verify(hash, password.data(), password.size()) == 0;
}

bool UserStore::Reserved(const std::string &name) const {
    for (const std::string &board : reserved_)
        if (SameName(name, board)) return true;
    return false;
}

bool UserStore::Available(const std::string &name) const {
    User user;
    user.name = NormalName(name);
    user.id = 1;
    for (const User &u : users_) user.id = std::max(user.id, u.id + 1);
    return Refusal(users_, user, sysop_, reserved_).empty() && !SameName(user.name, sysop_);
}

LoginCheck UserStore::CheckLogin(const std::string &name_or_alias,
                                 const std::string &password) const {
    LoginCheck check;
    check.user = Find(name_or_alias);
    const bool has_hash = check.user != nullptr && !check.user->password_hash.empty();
    bool matches = false;
    if (sodium_init() >= 0) {
        if (has_hash) {
            matches = crypto_pwhash_str_verify(check.user->password_hash.c_str(), password.data(),
                                               password.size()) == 0;
        } else {
            // The work a check of a hash written by this store costs, with nothing to match.
            unsigned char salt[crypto_pwhash_SALTBYTES];
            unsigned char out[32];
            randombytes_buf(salt, sizeof salt);
            [[maybe_unused]] const int ignored =
                crypto_pwhash(out, sizeof out, password.data(), password.size(), salt,
                              kHashOpsLimit, kHashMemLimit, crypto_pwhash_ALG_ARGON2ID13);
            sodium_memzero(out, sizeof out);
        }
    }
    using Result = LoginCheck::Result;
    if (check.user == nullptr) {
        check.result = Result::NoSuchUser;
    } else if (Reserved(check.user->name) || Reserved(check.user->alias)) {
        check.result = Result::ReservedName;
    } else if (OddName(check.user->name) || OddName(check.user->alias)) {
        check.result = Result::OddName;
    } else if (!has_hash) {
        check.result = Result::NoPassword;
    } else {
        check.result = matches ? Result::Accepted : Result::WrongPassword;
    }
    return check;
}

bool UserStore::SetCurrent(int id, int area, int group, std::string *error) {
    return Update(
        path_,
        [&](std::vector<User> &users, std::string *why) {
            User *u = ById(users, id, why);
            if (!u) return false;
            if (area < 0 || area > 65535 || group < 0 || group > 65535) {
                *why = "the current area and group must be from 0 to 65535";
                return false;
            }
            u->current_area = area;
            u->current_group = group;
            return true;
        },
        &users_, error);
}

bool UserStore::Save(std::string *error) const {
    // What the file holds now is what is written: every change was saved when it was made, and
    // another node's changes since this store was read must not be undone.
    return Update(
        path_, [](std::vector<User> &, std::string *) { return true; }, nullptr, error);
}

}  // namespace config
