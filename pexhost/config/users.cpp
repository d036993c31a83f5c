// users.cpp - the user store's operations: each judged by the rules (user_rules.h) against the
// rows as they are inside its own transaction, then written (user_rows.h).
//
// Passwords are hashed (argon2id) before a transaction begins, so that no other process waits
// for a hash, and are never kept or written in the clear. Names are CP437.
#include "pexhost/config/users.h"

#include <sodium.h>

#include "pexhost/config/offline_rows.h"
#include "pexhost/config/user_db.h"
#include "pexhost/config/user_rows.h"
#include "pexhost/config/user_rules.h"

namespace config {
namespace {

// The cost of every hash this store writes, and of the stand-in work of a login without one.
constexpr unsigned long long kHashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
// A stored argon2id string carries its own cost, and verifying reads it from there, so hashes
// written under other limits still verify after a change of these two.
constexpr size_t kHashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Why u may not be in the store beside its other users; empty when he may. Inside a
// transaction, so that no other process takes a name between this check and the write.
std::string Refusal(UserDb &db, const User &u, const std::string &sysop,
                    const std::vector<std::string> &reserved, int replaces) {
    // `replaces` is the number of the row being changed, or 0 for a new user. The rules that need
    // only the user come first and spare the lookups when they already refuse.
    std::string refusal = NameRefusal(u, sysop, reserved);
    if (!refusal.empty()) return refusal;
    for (const std::string *text : {&u.name, &u.alias}) {
        bool failed = false;
        // Leaving out `replaces` lets a user keep his own name, or swap his name and alias,
        // without colliding with himself. An empty alias has an empty key and finds nobody.
        const std::optional<User> holder = UserByName(db, *text, replaces, &failed);
        if (failed) return db.Failure();
        if (holder) return "'" + *text + "' is already taken by user " + std::to_string(holder->id);
    }
    // Only a new user can bring a number that is in use; a changed one keeps the number of his own
    // row.
    if (replaces == 0 && UserById(db, u.id))
        return "user " + std::to_string(u.id) + " exists already";
    return "";
}

// The user `id` inside a transaction; none, and *why saying so, when there is none.
std::optional<User> Existing(UserDb &db, int id, std::string *why) {
    std::optional<User> user = UserById(db, id);
    if (!user) *why = "there is no user " + std::to_string(id);
    return user;
}

// Writes a changed row; false with the database's reason.
bool Written(UserDb &db, const User &user, std::string *why) {
    if (UpdateUser(db, user)) return true;
    *why = db.Failure();
    return false;
}

}  // namespace

std::optional<UserStore> UserStore::Open(const System &system, std::string *error,
                                         std::string *note) {
    // The sysop's name, the reserved names and the number of password checks are copied here once,
    // so a store already open goes on judging by the description it was opened with.
    UserStore store;
    store.db_ = UserDb::Open(system, error, note);
    if (store.db_ == nullptr) return std::nullopt;
    store.sysop_ = system.sysop;
    store.reserved_ = ReservedNames(system);
    store.root_ = system.root;
    store.password_checks_ = system.password_checks;
    return store;
}

bool UserStore::Hash(const std::string &password, std::string *hash, std::string *error,
                     int64_t wait_ms) const {
    // No password means an empty hash, which CheckLogin answers with NoPassword. There is nothing
    // to compute, so no turn is waited for.
    if (password.empty()) {
        hash->clear();
        return true;
    }
    // The turn is a local held to the end of the function, so that the costly hash below runs
    // within it.
    const PasswordTurn turn(root_, password_checks_, wait_ms);
    if (!turn.taken()) {
        if (error) *error = "no turn of the password checks came in time";
        return false;
    }
    char out[crypto_pwhash_STRBYTES];
    // sodium_init returns 1 when the library was set up before, so only a negative value is a
    // failure.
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

std::optional<User> UserStore::Find(const std::string &name_or_alias) const {
    return UserByName(*db_, name_or_alias);
}

std::optional<User> UserStore::FindById(int id) const { return UserById(*db_, id); }

bool UserStore::ForEach(const std::function<void(const User &)> &each, std::string *error) const {
    if (EachUser(*db_, each)) return true;
    if (error != nullptr) *error = db_->Failure();
    return false;
}

bool UserStore::Add(User user, const std::string &password, std::string *error, User *stored,
                    int64_t wait_ms) {
    // Cleaning comes before Refusal, so that the rules judge the very bytes that InsertUser
    // stores.
    user.name = CleanName(user.name);
    user.alias = CleanName(user.alias);
    if (!Hash(password, &user.password_hash, error, wait_ms)) return false;
    return db_->Write(
        [&](std::string *why) {
            // The number is picked inside the write transaction, so two processes adding users at
            // once can't both get the same one. `user` is captured by reference, so the number
            // chosen is the one checked, inserted and handed back.
            if (user.id == 0 && !NextUserId(*db_, &user.id)) return false;
            *why = Refusal(*db_, user, sysop_, reserved_, 0);
            if (!why->empty()) return false;
            if (!InsertUser(*db_, user)) return false;
            // This is filled before the commit, so it counts only when Add returns true.
            if (stored != nullptr) *stored = user;
            return true;
        },
        error);
}

bool UserStore::Change(int id, const UserChanges &changes, std::string *error, User *before,
                       User *after) {
    return db_->Write(
        [&](std::string *why) {
            const std::optional<User> u = Existing(*db_, id, why);
            if (!u) return false;
            // The changes go into a copy; *u stays as it was read, for the comparison with the
            // sysop's name and for *before.
            User changed = *u;
            if (changes.name) changed.name = CleanName(*changes.name);
            if (changes.alias) changed.alias = CleanName(*changes.alias);
            if (changes.level) changed.level = *changes.level;
            if (changes.flags) changed.flags = *changes.flags;
            // The old name is compared folded, the new one byte for byte: the sysop can't even
            // change the case of his name, while a change that gives the same spelling again, or
            // no name, goes on.
            if (SameName(u->name, sysop_) && changed.name != u->name) {
                *why = "the sysop's name is the one system.ini gives";
                return false;
            }
            *why = Refusal(*db_, changed, sysop_, reserved_, id);
            // The row is written only when no rule refuses, and a false from either side rolls the
            // transaction back.
            if (!why->empty() || !Written(*db_, changed, why)) return false;
            if (before) *before = *u;
            if (after) *after = changed;
            return true;
        },
        error);
}

bool UserStore::Remove(int id, std::string *error, User *removed) {
    return db_->Write(
        [&](std::string *why) {
            const std::optional<User> u = Existing(*db_, id, why);
            if (!u) return false;
            if (SameName(u->name, sysop_)) {
                *why = "the sysop cannot be removed";
                return false;
            }
            // Both deletions are in one transaction, so if the second fails the user stays as
            // well. Rows left behind under his number could otherwise fall to a later user, as
            // NextUserId gives out the highest number again once it is free.
            if (!DeleteUser(*db_, id) || !DeleteOfflineRows(*db_, id)) return false;
            if (removed) *removed = *u;
            return true;
        },
        error);
}

bool UserStore::SetPassword(int id, const std::string &password, std::string *error) {
    std::string hash;
    if (!Hash(password, &hash, error, kWaitForTurn)) return false;
    const bool set = db_->Write(
        [&](std::string *why) {
            // The row is read again inside the transaction because UpdateUser writes every field:
            // a level or name that another process changed while the hash was being computed is
            // kept.
            std::optional<User> u = Existing(*db_, id, why);
            if (!u) return false;
            u->password_hash = hash;
            return Written(*db_, *u, why);
        },
        error);
    // The hash is wiped whether or not the write succeeded; for an empty password the size is 0
    // and nothing is touched.
    sodium_memzero(hash.data(), hash.size());
    return set;
}

// Only reserved_ is searched, and ReservedNames kept the sysop's name out of it, so the sysop
// passes this check at his login.
bool UserStore::Reserved(const std::string &name) const {
    for (const std::string &board : reserved_)
        if (SameName(name, board)) return true;
    return false;
}

bool UserStore::Available(const std::string &name) const {
    User user;
    user.name = CleanName(name);
    // Any number from 1 on would do: it only gets the record past the rule on numbers, which would
    // refuse the default 0, and is never looked up. The other defaults of User are within their
    // ranges.
    user.id = 1;
    // NameRefusal lets the sysop's exact spelling through, so his name has to be ruled out
    // separately here.
    return NameRefusal(user, sysop_, reserved_).empty() && !SameName(user.name, sysop_) &&
           !UserByName(*db_, user.name);
}

LoginCheck UserStore::CheckLogin(const std::string &name_or_alias, const std::string &password,
                                 int64_t wait_ms) const {
    LoginCheck check;
    check.user = Find(name_or_alias);
    const bool has_hash = check.user && !check.user->password_hash.empty();
    bool matches = false;
    // The turn is taken before it matters whether the user exists, so an unknown name waits just
    // as a known one does. On NoTurn check.user is already filled in, though no password was
    // looked at.
    const PasswordTurn turn(root_, password_checks_, wait_ms);
    if (!turn.taken()) {
        check.result = LoginCheck::Result::NoTurn;
        return check;
    }
    check.problem = turn.problem();
    if (sodium_init() >= 0) {
        if (has_hash) {
            // Zero means a match. If libsodium can't be set up, this is skipped and `matches`
            // stays false, so the login ends as WrongPassword and is not accepted.
            matches = crypto_pwhash_str_verify(check.user->password_hash.c_str(), password.data(),
                                               password.size()) == 0;
        } else {
            // The work a check of a hash written by this store costs, with nothing to match.
            unsigned char salt[crypto_pwhash_SALTBYTES];
            unsigned char out[32];
            randombytes_buf(salt, sizeof salt);
            // The result is thrown away: only the time and memory spent count, and `matches` stays
            // false whatever comes out.
            [[maybe_unused]] const int ignored =
                crypto_pwhash(out, sizeof out, password.data(), password.size(), salt,
                              kHashOpsLimit, kHashMemLimit, crypto_pwhash_ALG_ARGON2ID13);
            sodium_memzero(out, sizeof out);
        }
    }
    using Result = LoginCheck::Result;
    // The outcome is chosen only after the computation, so none of these cases returns early. The
    // order decides which reason wins: a user with a reserved name gets ReservedName even when his
    // password is right.
    if (!check.user) {
        check.result = Result::NoSuchUser;
    } else if (Reserved(check.user->name) || Reserved(check.user->alias)) {
        check.result = Result::ReservedName;
    } else if (!has_hash) {
        check.result = Result::NoPassword;
    } else {
        check.result = matches ? Result::Accepted : Result::WrongPassword;
    }
    return check;
}

bool UserStore::CountCall(int id, int64_t now, std::string *error) {
    return db_->Write(
        [&](std::string *why) {
            std::optional<User> u = Existing(*db_, id, why);
            if (!u) return false;
            // 0 stands for never, so only the first login sets first_call. Logins at 1000 and 2000
            // leave first_call 1000, last_call 2000 and calls 2.
            if (u->first_call == 0) u->first_call = now;
            u->last_call = now;
            // The count is read and raised in one write transaction, so two nodes taking calls of
            // the same user at once both get counted.
            ++u->calls;
            return UpdateCalls(*db_, *u);
        },
        error);
}

bool UserStore::SetCurrent(int id, int area, int group, std::string *error) {
    // UpdateCurrent writes without going through NameRefusal, so the same limits are checked here.
    if (area < 0 || area > 65535 || group < 0 || group > 65535) {
        if (error) *error = "the current area and group must be from 0 to 65535";
        return false;
    }
    // This look outside a transaction spares the wait for other writers when nothing has changed.
    // A missing user falls through to Write, where Existing gives the reason.
    const std::optional<User> now = UserById(*db_, id);
    if (now && now->current_area == area && now->current_group == group) return true;
    return db_->Write(
        [&](std::string *why) {
            std::optional<User> u = Existing(*db_, id, why);
            if (!u) return false;
            u->current_area = area;
            u->current_group = group;
            return UpdateCurrent(*db_, *u);
        },
        error);
}

}  // namespace config
