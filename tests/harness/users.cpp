// users.cpp - the users of a fixture system (see users.h).
#include "tests/harness/users.h"

#include <gtest/gtest.h>

#include <sstream>

#include "pexhost/config/user_db.h"

namespace harness {
namespace {

// The system as the store sees it: the fixture's root, the default users.db, the sysop.
config::System StoreSystem(const Fixture &fixture) {
    // Only the root and the sysop are set here and no configuration is loaded, so the paths and
    // the store follow the defaults of config::System for the rest.
    config::System system;
    system.root = fixture.root();
    system.sysop = kSysop;
    return system;
}

}  // namespace

// The section number comes from the place in the vector, so the second entry becomes [user 2].
// Values go in unescaped: a line feed in a name would start a new line of the ini.
std::string UsersIni(const std::vector<UserEntry> &users) {
    std::ostringstream text;
    int id = 1;
    for (const UserEntry &user : users) {
        if (id > 1) text << "\n";
        text << "[user " << id++ << "]\nname = " << user.name << "\nalias = " << user.alias
             << "\nlevel = " << user.level << "\nflags = " << user.flags
             << "\nflag_word = " << user.flag_word << "\narea = " << user.area
             << "\ngroup = " << user.group << "\n";
    }
    return text.str();
}

void WriteUsersText(const Fixture &fixture, const std::string &users_ini) {
    const config::System system = StoreSystem(fixture);
    const std::filesystem::path db = config::UserDbPath(system);
    // SQLite's side files must go with the database, or a leftover log could be taken for the new
    // one's. A file that does not exist is no error to remove().
    for (const char *end : {"", "-wal", "-shm"}) {
        std::filesystem::path file = db;
        // += appends to the file name itself (users.db-wal), where /= would make a path below it.
        file += end;
        std::filesystem::remove(file);
    }
    const std::filesystem::path old = config::OldUsersPath(system);
    fixture.WriteHostFile(old.filename(), users_ini);
    std::string error;
    // Opening is what takes the old text over, so the database must be gone and the ini written
    // before this. The temporary store is destroyed at the end of the condition.
    if (!config::UserStore::Open(system, &error)) ADD_FAILURE() << error;
    std::filesystem::path kept = old;
    kept += ".imported";
    std::filesystem::remove(kept);
}

void WriteUsers(const Fixture &fixture, const std::vector<UserEntry> &users) {
    WriteUsersText(fixture, UsersIni(users));
}

std::optional<config::UserStore> OpenUsers(const Fixture &fixture) {
    std::string error;
    std::optional<config::UserStore> store = config::UserStore::Open(StoreSystem(fixture), &error);
    // ADD_FAILURE lets the test run on, so callers get an empty optional and must check it.
    if (!store) ADD_FAILURE() << "the user store cannot be opened: " << error;
    return store;
}

int SavedUserValue(const Fixture &fixture, const std::string &name, const std::string &key) {
    const std::optional<config::UserStore> store = OpenUsers(fixture);
    // A store that did not open also ends in -1, with the failure already noted by OpenUsers.
    const std::optional<config::User> user = store ? store->Find(name) : std::nullopt;
    if (!user) return -1;
    if (key == "area") return user->current_area;
    if (key == "group") return user->current_group;
    ADD_FAILURE() << "no saved value '" << key << "'";
    return -1;
}

std::string UserRows(const std::filesystem::path &root) {
    config::System system;
    system.root = root;
    system.sysop = kSysop;
    std::string error, rows;
    const std::optional<config::UserStore> store = config::UserStore::Open(system, &error);
    // ForEach runs only on an open store, so error holds the message of whichever step failed.
    const bool listed = store && store->ForEach(
                                     [&](const config::User &u) {
                                         // The password hash is part of the row, so a changed
                                         // password shows too; a row ends like "20 0 0 1 0" for
                                         // level, flags, flag word, area and group.
                                         rows += std::to_string(u.id) + " " + u.name + " / " +
                                                 u.alias + " / " + u.password_hash + " " +
                                                 std::to_string(u.level) + " " +
                                                 std::to_string(u.flags) + " " +
                                                 std::to_string(u.flag_word) + " " +
                                                 std::to_string(u.current_area) + " " +
                                                 std::to_string(u.current_group) + "\n";
                                     },
                                     &error);
    if (!listed) ADD_FAILURE() << "the user store cannot be listed: " << error;
    return rows;
}

void SetPassword(const Fixture &fixture, int id, const std::string &password) {
    std::optional<config::UserStore> store = OpenUsers(fixture);
    std::string error;
    // A store that did not open was reported by OpenUsers and is not reported twice.
    if (store && !store->SetPassword(id, password, &error)) ADD_FAILURE() << error;
}

config::User StoredUser(const Fixture &fixture, int id) {
    const std::optional<config::UserStore> store = OpenUsers(fixture);
    const std::optional<config::User> user = store ? store->FindById(id) : std::nullopt;
    return user.value_or(config::User{});
}

}  // namespace harness
