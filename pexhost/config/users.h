// users.h - the host's user store: who may call, with which level and flags, and where each
// caller was last (current area and group).
//
// The store is a text file at the system root (System::users_file). Names and aliases are
// unique across both fields, ignoring letter case; the sysop's name belongs to the sysop only,
// and the board's names (kBoardNames, the description's reserved names) to nobody. Names are
// stored, looked up and compared as NormalName makes them (system.h: blanks of either kind one
// space, none at the ends), so that no caller takes a name that looks like another's.
// Passwords are kept as argon2id hashes (libsodium). Every save writes a new file and renames
// it over the old one, so a crash never leaves a half-written store. Several processes (nodes)
// may share the store: each change is saved at once under an exclusive lock, applied to the
// file as it is at that moment, so no node's change undoes another's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/system.h"

namespace config {

// The outcome of a login, with the user it names (null when no user has the name).
struct LoginCheck {
    enum class Result { Accepted, NoSuchUser, NoPassword, WrongPassword, ReservedName, OddName };
    Result result = Result::NoSuchUser;
    const struct User *user = nullptr;
};

struct User;

// What UserStore::Change changes: the fields given, nothing else.
struct UserChanges {
    std::optional<std::string> name;
    std::optional<std::string> alias;  // empty: none
    std::optional<int> level;
    std::optional<uint32_t> flags;
};

struct User {
    int id = 0;             // from 1, stable
    std::string name;       // at most 35 characters
    std::string alias;      // may be empty; at most 35 characters
    std::string password_hash; // argon2id string, empty = no password set
    int level = 0;
    uint32_t flags = 0;     // access flags
    uint32_t flag_word = 0; // the user record's flag word
    int current_area = 1;
    int current_group = 0;
};

class UserStore {
public:
    // Opens the store of a system; a missing file is an empty store, a malformed one is refused
    // with "users.ini:LINE: what is wrong".
    static std::optional<UserStore> Open(const System &system, std::string *error);

    const std::vector<User> &users() const { return users_; }
    // By name or alias, ignoring letter case.
    const User *Find(const std::string &name_or_alias) const;
    const User *FindById(int id) const;

    // Adds a user and saves the store; refuses a taken name or alias, the sysop's name for
    // anyone but the sysop, and names that are empty, too long or hold control bytes (made
    // normal first: NormalName). A user.id of 0 takes the next free number. The password may be
    // empty (no login possible). *stored, when given, is the user as saved (its number, the
    // names without their blanks).
    bool Add(User user, const std::string &password, std::string *error,
             User *stored = nullptr);
    // Changes the user's name, alias, level or flags and saves the store, by the rules of Add:
    // the user as changed is checked against every other one. The sysop keeps his name, which
    // the description gives. *before and *after, when given, are the user as he was and as
    // saved.
    bool Change(int id, const UserChanges &changes, std::string *error, User *before = nullptr,
                User *after = nullptr);
    // Removes the user and saves the store; the sysop cannot be removed. *removed, when given,
    // is the user as he was.
    bool Remove(int id, std::string *error, User *removed = nullptr);
    // Saves the store with the user's new password (empty: none, no login possible).
    bool SetPassword(int id, const std::string &password, std::string *error);
    bool CheckPassword(int id, const std::string &password) const;
    // A login by name or alias: the same work whatever the outcome (one argon2id computation,
    // against a throwaway salt where there is no hash to check), so that the time it takes
    // tells nothing of which names exist. A user who holds a name reserved for the board (from
    // a store written before the name was reserved), or a name or alias that is not normal (from
    // a store written before names were made normal: a look-alike of another), is refused.
    LoginCheck CheckLogin(const std::string &name_or_alias, const std::string &password) const;
    // A name no caller may take: the board's names and the sysop's (for anyone but the sysop).
    bool Reserved(const std::string &name) const;
    // True when a new caller may register as `name` now: no user holds it as name or alias,
    // it is neither the sysop's nor the board's, and it is a name (1 to 35 characters, no
    // control characters, made normal first). Add decides again under the lock.
    bool Available(const std::string &name) const;
    // Stores where the caller was when a run ended, and saves the store.
    bool SetCurrent(int id, int area, int group, std::string *error);

    // Writes the store file again atomically, as it is on disk now (creating an empty one when
    // there is none); the changes above are already saved when they return.
    bool Save(std::string *error) const;

private:
    std::filesystem::path path_;
    std::string sysop_;
    std::vector<std::string> reserved_;  // the board's names, the sysop's not among them
    std::vector<User> users_;
};

}  // namespace config
