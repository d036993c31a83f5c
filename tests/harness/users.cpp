// users.cpp - the users of a fixture system (see users.h).
#include "tests/harness/users.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace harness {
namespace {

// The store as the host opens it for the fixture's system.
std::optional<config::UserStore> OpenStore(const Fixture &fixture) {
    config::System system;
    system.root = fixture.root();
    system.users_file = fixture.root() / "users.ini";
    system.sysop = kSysop;
    std::string error;
    std::optional<config::UserStore> store = config::UserStore::Open(system, &error);
    // A failed open already fails the test here; callers only have to cope with the empty result.
    if (!store) ADD_FAILURE() << "the user store cannot be opened: " << error;
    return store;
}

}  // namespace

std::string UsersIni(const std::vector<UserEntry> &users) {
    std::ostringstream text;
    int id = 1;
    for (const UserEntry &user : users) {
        // Numbering follows the order of the entries, so the second one is [user 2] and has id 2
        // in SetPassword and StoredUser. The blank line goes between sections, not before the
        // first.
        if (id > 1) text << "\n";
        text << "[user " << id++ << "]\nname = " << user.name << "\nalias = " << user.alias
             << "\nlevel = " << user.level << "\nflags = " << user.flags
             << "\nflag_word = " << user.flag_word << "\narea = " << user.area
             << "\ngroup = " << user.group << "\n";
    }
    return text.str();
}

// users.ini as the host writes it back: "key = value", texts possibly in double quotes.
int SavedUserValue(const Fixture &fixture, const std::string &name, const std::string &key) {
    std::istringstream in(ReadWhole(fixture.root() / "users.ini"));
    bool in_user = false;
    for (std::string line; std::getline(in, line);) {
        // A new section forgets the last match, so its keys cannot be taken for those of the user
        // before.
        if (line.rfind("[user", 0) == 0) in_user = false;
        const size_t equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        const std::string entry = line.substr(0, equals);
        std::string value = line.substr(equals + 3);
        // Without its quotes a saved "Ann Able" equals the plain name the test passes.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (entry == "name") in_user = value == name;
        // Counts only below the matching name line: after name = "Ann Able", area = 5 gives 5 for
        // "area". The value has to start with a number, or stoi throws.
        if (in_user && entry == key) return std::stoi(value);
    }
    return -1;
}

void SetPassword(const Fixture &fixture, int id, const std::string &password) {
    std::optional<config::UserStore> store = OpenStore(fixture);
    std::string error;
    if (store && !store->SetPassword(id, password, &error)) ADD_FAILURE() << error;
}

config::User StoredUser(const Fixture &fixture, int id) {
    const std::optional<config::UserStore> store = OpenStore(fixture);
    const config::User *user = store ? store->FindById(id) : nullptr;
    // Returned by value, because the store ends with this function.
    return user != nullptr ? *user : config::User{};
}

}  // namespace harness
