// users.h - the users of a fixture system: its users.db written from entries or from the text
// of an old users.ini, a user as the host left him after a run, and passwords.
//
//   harness::WriteUsers(fixture, {{.name = harness::kSysop, .level = 255},
//                                 {.name = "Ann Able", .level = 20}});
//   harness::SetPassword(fixture, 2, "tide-table 7");
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/users.h"
#include "tests/harness/harness.h"

namespace harness {

struct UserEntry {
    std::string name;
    std::string alias;
    int level = 10;
    std::string flags;  // access flag letters, "AB"
    uint32_t flag_word = 0;
    int area = 1;
    int group = 0;
};

// The text of a users.ini (the store's old form) with these users as [user 1], [user 2], ...
// in their order.
std::string UsersIni(const std::vector<UserEntry> &users);

// The fixture's users.db made anew from the text of a users.ini, as the host takes an old
// store over (the test fails when it cannot).
void WriteUsersText(const Fixture &fixture, const std::string &users_ini);
// The same from entries, numbered from 1 in their order.
void WriteUsers(const Fixture &fixture, const std::vector<UserEntry> &users);

// The fixture's user store as the host opens it (the test fails when it cannot).
std::optional<config::UserStore> OpenUsers(const Fixture &fixture);

// A number the host wrote back for the user of that name ("area", "group"); -1 when there is
// no such user.
int SavedUserValue(const Fixture &fixture, const std::string &name, const std::string &key);

// Every user of the store at `root` (its users.db) as text, one line a user with every field,
// to see that a refused change changed nothing.
std::string UserRows(const std::filesystem::path &root);

// Gives a user of the fixture's store a password (the test fails when it cannot).
void SetPassword(const Fixture &fixture, int id, const std::string &password);
// A user of the fixture's store as the host reads it; an empty User when there is none.
config::User StoredUser(const Fixture &fixture, int id);

}  // namespace harness
