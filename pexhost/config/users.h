// users.h - the host's user store: who may call, with which level and flags, where each caller
// was last (current area and group), and when he called.
//
// The users are rows of users.db (user_db.h), read and written one at a time: a call reads its
// caller's row and writes it back, and no process loads the whole store. Names and aliases are
// unique across both fields as the rules compare them (user_rules.h); the sysop's name belongs
// to the sysop only, and the board's names (kBoardNames, the description's reserved names) to
// nobody. Passwords are kept as argon2id hashes (libsodium). Each change is one transaction
// that checks its rules against the rows as they are at that moment, so that several processes
// (nodes) may change the store at once and none undoes another's change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/password_turns.h"
#include "pexhost/config/system.h"

namespace config {

class UserDb;

struct User {
    int id = 0;             // from 1, stable
    std::string name;       // at most 35 characters (CP437)
    std::string alias;      // may be empty; at most 35 characters
    std::string password_hash; // argon2id string, empty = no password set
    int level = 0;
    uint32_t flags = 0;     // access flags
    uint32_t flag_word = 0; // the user record's flag word
    int current_area = 1;
    int current_group = 0;
    int64_t first_call = 0; // Unix seconds of his first and last login; 0: never
    int64_t last_call = 0;
    int64_t calls = 0;      // logins
};

// The outcome of a login, with the user it names (none when no user has the name).
struct LoginCheck {
    // NoTurn: the time given ran out before a turn of the system's password checks came
    // (password_turns.h); nothing was checked.
    enum class Result { Accepted, NoSuchUser, NoPassword, WrongPassword, ReservedName, NoTurn };
    Result result = Result::NoSuchUser;
    std::optional<User> user;
    std::string problem;  // why the check went ahead without a turn; empty when it had one
};

// What UserStore::Change changes: the fields given, nothing else.
struct UserChanges {
    std::optional<std::string> name;
    std::optional<std::string> alias;  // empty: none
    std::optional<int> level;
    std::optional<uint32_t> flags;
};

class UserStore {
public:
    // Opens the store of a system (made, or taken over from users.ini, when missing); none,
    // and one line in *error, when it cannot be used. *note (when given) says what a take-over
    // did, for the log.
    static std::optional<UserStore> Open(const System &system, std::string *error,
                                         std::string *note = nullptr);

    // By name or alias, ignoring letter case as CP437 has it; none when nobody holds it.
    std::optional<User> Find(const std::string &name_or_alias) const;
    std::optional<User> FindById(int id) const;
    // Every user in number order, one at a time; false (and *error) when the store fails.
    bool ForEach(const std::function<void(const User &)> &each, std::string *error) const;

    // Adds a user; refuses a taken name or alias, the sysop's name for anyone but the sysop,
    // and names that are empty, too long or hold control bytes (blanks at their ends are
    // removed). A user.id of 0 takes the next free number. The password may be empty (no login
    // possible). *stored, when given, is the user as saved (his number, the names cleaned). Its
    // hash waits at most `wait_ms` for a turn of the system's password checks.
    bool Add(User user, const std::string &password, std::string *error,
             User *stored = nullptr, int64_t wait_ms = kWaitForTurn);
    // Changes the user's name, alias, level or flags, by the rules of Add: the user as changed
    // is checked against every other one. The sysop keeps his name, which the description
    // gives. *before and *after, when given, are the user as he was and as saved.
    bool Change(int id, const UserChanges &changes, std::string *error, User *before = nullptr,
                User *after = nullptr);
    // Removes the user; the sysop cannot be removed. *removed, when given, is the user as he
    // was.
    bool Remove(int id, std::string *error, User *removed = nullptr);
    // The user's new password (empty: none, no login possible).
    bool SetPassword(int id, const std::string &password, std::string *error);
    // A login by name or alias: the same work whatever the outcome (one argon2id computation,
    // against a throwaway salt where there is no hash to check), so that the time it takes
    // tells nothing of which names exist. A user who holds a name reserved for the board (from
    // a store written before the name was reserved) is refused. The computation waits at most
    // `wait_ms` for a turn of the system's password checks (NoTurn when none came).
    LoginCheck CheckLogin(const std::string &name_or_alias, const std::string &password,
                          int64_t wait_ms = kWaitForTurn) const;
    // A name no caller may take: the board's names and the sysop's (for anyone but the sysop).
    bool Reserved(const std::string &name) const;
    // True when a new caller may register as `name` now: no user holds it as name or alias,
    // it is neither the sysop's nor the board's, and it is a name (1 to 35 characters, no
    // control characters, blanks at its ends not counted). Add decides again in its
    // transaction.
    bool Available(const std::string &name) const;
    // A login of the user at `now`: his calls counted, his first and last call kept.
    bool CountCall(int id, int64_t now, std::string *error);
    // Stores where the caller was when a run ended; nothing is written when it is where the
    // store has him already.
    bool SetCurrent(int id, int area, int group, std::string *error);

    // The database, for the records kept beside the users (failed logins, the callers' log).
    UserDb &database() const { return *db_; }

private:
    // Hashes a password once a turn of the system's password checks is had; false, with
    // *error, when none came within `wait_ms` or the hash cannot be made.
    bool Hash(const std::string &password, std::string *hash, std::string *error,
              int64_t wait_ms) const;

    std::shared_ptr<UserDb> db_;
    std::string sysop_;
    std::vector<std::string> reserved_;  // the board's names, the sysop's not among them
    std::filesystem::path root_;         // where the system's password checks take turns
    int password_checks_ = 1;
};

}  // namespace config
