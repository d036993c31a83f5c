// users.h - the users of a fixture system: users.ini written from entries, what the host wrote
// back into it after a run, and the user store opened as the host opens it (for passwords and
// stored records).
//
//   fixture.WriteHostFile("users.ini", harness::UsersIni({{.name = harness::kSysop, .level = 255},
//                                                         {.name = "Ann Able", .level = 20}}));
//   harness::SetPassword(fixture, 2, "tide-table 7");
#pragma once

#include <cstdint>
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

// users.ini with these users as [user 1], [user 2], ... in their order.
std::string UsersIni(const std::vector<UserEntry> &users);

// A number the host wrote back for the user of that name (as written) in users.ini ("area",
// "group"); -1 when there is none.
int SavedUserValue(const Fixture &fixture, const std::string &name, const std::string &key);

// Gives a user of the fixture's store a password (the test fails when it cannot).
void SetPassword(const Fixture &fixture, int id, const std::string &password);
// A user of the fixture's store as the host reads it; an empty User when there is none.
config::User StoredUser(const Fixture &fixture, int id);

}  // namespace harness
