// The user store in users.db: who may be added, passwords, every field kept, the database
// made, taken over from users.ini or refused, its modes, and many processes changing it at once
// (killed in the middle of a change too).
#include "pexhost/config/users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>

#include "pexhost/config/offline_rows.h"
#include "pexhost/config/user_db.h"
#include "pexhost/config/user_rules.h"

namespace config {
namespace {

namespace fs = std::filesystem;

// Exercises the user store through its public calls and then looks at what is really in the
// database, mostly through a second store opened on the same folder. Each test has its own system
// folder with a sysop and two reserved names; UserStore::Open there makes users.db, takes over a
// users.ini or refuses. The first tests cover the rules for names, changes, removal and logins,
// the later ones file modes, take-over, foreign databases and schema steps. Where processes
// compete or are killed, the child opens its store after the fork and leaves by _exit or a signal,
// never through the fixture.
class Users : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
        system_.root = fs::path(testing::TempDir()) /
                       (std::string("users_") + t->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(system_.root);
        fs::create_directories(system_.root);
        system_.sysop = "Sam Sysop";
        system_.reserved_names = {"Moderator", "Fido Support"};
    }
    void TearDown() override { fs::remove_all(system_.root); }

    fs::path Path(const char *name) const { return system_.root / name; }
    // The store is moved out to the caller. If opening failed, the error text is recorded first
    // and value() then throws, so the test ends there instead of going on without a store.
    UserStore Open() {
        std::string error;
        std::optional<UserStore> store = UserStore::Open(system_, &error);
        EXPECT_TRUE(store) << error;
        return std::move(store.value());
    }
    // Starts the store afresh: no database, no old file.
    void Forget() {
        // The log and the shared-memory file go with the database they belong to; a log left
        // behind must not meet a new users.db. Removing a file that is not there is no error.
        for (const char *name : {"users.db", "users.db-wal", "users.db-shm", "users.ini"})
            fs::remove(Path(name));
    }
    void WriteIni(const std::string &text) {
        std::ofstream(Path("users.ini"), std::ios::binary) << text;
    }
    static std::string Bytes(const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every user as a line of every field, in number order.
    std::string Rows() {
        // The rows come from a store opened here, so they show what has reached the database and
        // not what a test's own store may remember. The times of the first and last call are not
        // in the line; EveryFieldIsKept checks those.
        std::string rows, error;
        EXPECT_TRUE(Open().ForEach(
            [&](const User &u) {
                rows += std::to_string(u.id) + "|" + u.name + "|" + u.alias + "|" +
                        u.password_hash + "|" + std::to_string(u.level) + "|" +
                        FormatFlags(u.flags) + "|" + std::to_string(u.flag_word) + "|" +
                        std::to_string(u.current_area) + "|" + std::to_string(u.current_group) +
                        "|" + std::to_string(u.calls) + "\n";
            },
            &error))
            << error;
        return rows;
    }
    // One line per user makes the line ends the number of users. That holds because a name with a
    // control character, a line end among them, is refused.
    size_t Count() {
        const std::string rows = Rows();
        return static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n'));
    }
    // Everything but the name and alias keeps its default, and the store gives the number when the
    // user is added.
    static User Named(const std::string &name, const std::string &alias = "") {
        User u;
        u.name = name;
        u.alias = alias;
        return u;
    }

    System system_;
};

TEST_F(Users, AMissingStoreIsMadeEmptyWithTheSchemaAndNothingHalfMade) {
    UserStore store = Open();
    EXPECT_EQ(Count(), 0u);
    EXPECT_TRUE(fs::exists(Path("users.db")));
    EXPECT_FALSE(fs::exists(Path("users.db.new")));
    // The version in the file is what a later opening goes by: a lower one is stepped up, a higher
    // one refused. A change of schema has to change this number too.
    Query version(store.database(), "PRAGMA user_version");
    ASSERT_TRUE(version.Next());
    EXPECT_EQ(version.Int(0), 2);
    // WAL mode is a property of the database file, so connections opened later get it as well.
    // Other tests here count on the users.db-wal file that comes with it.
    Query journal(store.database(), "PRAGMA journal_mode");
    ASSERT_TRUE(journal.Next());
    EXPECT_EQ(journal.Text(0), "wal");
}

TEST_F(Users, AddRules) {
    struct Case {
        std::string name, alias;
        bool added;
        const char *why;  // part of the refusal
    };
    const Case cases[] = {
        {"Bob Baker", "", true, ""},
        {"Bob Baker", "Bobby", true, ""},
        {std::string(35, 'b'), std::string(35, 'c'), true, ""},
        {"Sam Sysop", "", true, ""},      // the sysop himself
        {"  Bob Baker  ", "", true, ""},  // blanks at the ends are removed
        {"", "", false, "needs a name"},
        {"   ", "", false, "needs a name"},
        {std::string(36, 'b'), "", false, "longer than 35"},
        {"Bob", std::string(36, 'c'), false, "longer than 35"},
        {"alice ABLE", "", false, "already taken by user 1"},
        {"ACE", "", false, "already taken by user 1"},
        {"Bob", "Alice Able", false, "already taken"},
        {"Bob", "ace", false, "already taken"},
        {"SAM SYSOP", "", false, "belongs to the sysop"},
        {"Bob", "sam sysop", false, "belongs to the sysop"},
        {"Sam Sysop", "Sam Sysop", false, "belongs to the sysop"},
        {"Bob", "BOB", false, "the alias equals the name"},
        {"Bob\nlevel = 32767", "", false, "control characters"},
        {"Bob", "x\ty", false, "control characters"},
        {"J\x99RG", "", false, "already taken"},  // CP437 letter case: "Jörg" is user 2
        // The board's names and the description's reserved names are nobody's.
        {"All", "", false, "'All' is reserved for the board"},
        {"Bob", "all", false, "reserved for the board"},
        {"SYSOP", "", false, "reserved for the board"},
        {"Bob", "Sysop", false, "reserved for the board"},
        {"fido support", "", false, "reserved for the board"},
        {"Bob", "MODERATOR", false, "reserved for the board"},
        {"Allan", "Sysops", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " / " + c.alias);
        // Each case starts from the same two users, Alice as 1 and J\x94rg as 2. An accepted user
        // is therefore always number 3, and a refusal must leave a count of 2.
        Forget();
        UserStore store = Open();
        std::string error;
        ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
        ASSERT_TRUE(store.Add(Named("J\x94rg"), "", &error)) << error;
        EXPECT_EQ(store.Add(Named(c.name, c.alias), "", &error), c.added) << error;
        if (!c.added) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            EXPECT_EQ(Count(), 2u);
            continue;
        }
        // The refused rows have left the loop by now, so front() does not meet an empty name. The
        // row with blanks around it is the one whose stored name differs from the given one.
        const std::string name = c.name.front() == ' ' ? "Bob Baker" : c.name;
        UserStore again = Open();
        // Where the row has an alias the user is looked up by it, which shows that the alias was
        // stored and leads to the same user as the name.
        const std::optional<User> u = again.Find(c.alias.empty() ? name : c.alias);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->id, 3);
        EXPECT_EQ(u->name, name);
    }
}

TEST_F(Users, ChangeRules) {
    struct Case {
        const char *what;
        int id;
        UserChanges changes;
        const char *why;  // part of the refusal; empty: changed
    };
    // A field that is not set stays as it is, while an alias set to "" is removed. The user's own
    // row must not count as taken, or Alice could not change the letter case of her name; yet her
    // name and alias may not become equal, so "ace" is refused as her name.
    const Case cases[] = {
        {"a new name", 2, {.name = "Bob Baker"}, ""},
        {"his own name in other letter case", 2, {.name = "ALICE able"}, ""},
        {"his alias as his name", 2, {.name = "ace"}, "the alias equals the name"},
        {"another's name", 2, {.name = "jim jones"}, "already taken by user 3"},
        {"another's alias", 2, {.alias = "JJ"}, "already taken by user 3"},
        {"the alias removed", 2, {.alias = ""}, ""},
        {"the sysop's name", 2, {.name = "sam sysop"}, "belongs to the sysop"},
        {"the sysop's name as alias", 3, {.alias = "Sam Sysop"}, "belongs to the sysop"},
        {"a board's name", 2, {.alias = "All"}, "reserved for the board"},
        {"a reserved name", 3, {.name = "Moderator"}, "reserved for the board"},
        {"a control byte", 3, {.name = "Jim\x1b[2J"}, "control characters"},
        {"too long", 3, {.alias = std::string(36, 'j')}, "longer than 35"},
        {"a level out of range", 3, {.level = 40000}, "from 0 to 32767"},
        {"the sysop renamed", 1, {.name = "Sam Smith"}, "the one system.ini gives"},
        {"the sysop's level and alias", 1, {.alias = "Boss", .level = 255}, ""},
        {"no such user", 9, {.level = 1}, "there is no user 9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        UserStore store = Open();
        std::string error;
        // The order of adding fixes the numbers the table uses: the sysop is 1, Alice 2 and Jim 3.
        ASSERT_TRUE(store.Add(Named("Sam Sysop"), "", &error)) << error;
        ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
        ASSERT_TRUE(store.Add(Named("Jim Jones", "JJ"), "", &error)) << error;
        const std::string before = Rows();
        User was, now;
        // The store hands back the user as he was and as he is now. The checks below need the
        // first to know what the fields left out of the change should still hold.
        const bool changed = store.Change(c.id, c.changes, &error, &was, &now);
        EXPECT_EQ(changed, std::string(c.why).empty()) << error;
        if (!changed) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            // A refusal must leave all the rows alike, not just the one asked for, so the whole
            // listing is compared.
            EXPECT_EQ(Rows(), before);
            continue;
        }
        EXPECT_EQ(was.id, c.id);
        const UserStore reread = Open();
        const std::optional<User> stored = reread.FindById(c.id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name, now.name);
        // A field in the change must hold the new value, any other the old one. For {.alias = ""}
        // that means an empty alias and the name and level as before.
        EXPECT_EQ(stored->name, c.changes.name.value_or(was.name));
        EXPECT_EQ(stored->alias, c.changes.alias.value_or(was.alias));
        EXPECT_EQ(stored->level, c.changes.level.value_or(was.level));
    }
}

TEST_F(Users, RemoveTakesAnyoneButTheSysop) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Sam Sysop"), "", &error)) << error;
    ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
    ASSERT_TRUE(store.Add(Named("Jim Jones"), "", &error)) << error;
    User removed;
    ASSERT_TRUE(store.Remove(2, &error, &removed)) << error;
    EXPECT_EQ(removed.name, "Alice Able");
    UserStore again = Open();
    EXPECT_FALSE(again.Find("ace"));
    ASSERT_TRUE(again.Find("Jim Jones"));
    EXPECT_EQ(again.Find("Jim Jones")->id, 3) << "the others keep their numbers";
    // Removing a user frees his alias along with his name, so "Ace" can now be somebody's name.
    EXPECT_TRUE(again.Add(Named("Ace"), "", &error)) << "the name is free again: " << error;

    const std::string before = Rows();
    EXPECT_FALSE(again.Remove(1, &error));
    EXPECT_NE(error.find("the sysop cannot be removed"), std::string::npos) << error;
    // The user just added as "Ace" did not get the freed number 2, so there is still no user 2. A
    // number is not handed to someone else while a higher one exists.
    EXPECT_FALSE(again.Remove(2, &error));
    EXPECT_NE(error.find("there is no user 2"), std::string::npos) << error;
    EXPECT_EQ(Rows(), before);
}

TEST_F(Users, ASysopNamedSysopKeepsHisName) {
    system_.sysop = "Sysop";
    UserStore store = Open();
    std::string error;
    // The sysop's name is tested before the board's names: for him "Sysop" is his own, and for
    // anyone else the refusal says that it belongs to the sysop, not that it is reserved.
    EXPECT_TRUE(store.Add(Named("Sysop", "Boss"), "", &error)) << error;
    EXPECT_FALSE(store.Add(Named("Bob", "SYSOP"), "", &error));
    EXPECT_NE(error.find("belongs to the sysop"), std::string::npos) << error;
    EXPECT_FALSE(store.Add(Named("All"), "", &error));
}

TEST_F(Users, LoginChecksDoTheSameWorkForEveryOutcome) {
    // A store written before "Sysop" was reserved is taken over; its holder cannot log in.
    WriteIni("[user 1]\nname = Alice Able\n\n[user 2]\nname = Bob Baker\n"
          "\n[user 3]\nname = Carl Cole\nalias = sysop\n");
    // Opening takes over the users.ini written above. Add would refuse the alias "sysop", so a
    // take-over is how this test gets a user who holds a reserved name.
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.SetPassword(1, "open sesame", &error)) << error;
    ASSERT_TRUE(store.SetPassword(3, "carl's", &error)) << error;
    using Result = LoginCheck::Result;
    // A refused login still names the user when the name led to one, so a caller of CheckLogin
    // must go by the result and not by whether there is a user. Carl's password is right and he
    // gives his name, not his alias, but holding a reserved alias is enough to refuse him.
    const struct {
        const char *name, *password;
        Result result;
        int user;  // 0: none
    } rows[] = {
        {"alice able", "open sesame", Result::Accepted, 1},
        {"Alice Able", "open Sesame", Result::WrongPassword, 1},
        {"Alice Able", "", Result::WrongPassword, 1},
        {"Bob Baker", "", Result::NoPassword, 2},
        {"Nobody", "open sesame", Result::NoSuchUser, 0},
        {"All", "x", Result::NoSuchUser, 0},
        {"Carl Cole", "carl's", Result::ReservedName, 3},
    };
    for (const auto &row : rows) {
        const LoginCheck check = store.CheckLogin(row.name, row.password);
        EXPECT_EQ(check.result, row.result) << row.name;
        EXPECT_EQ(check.user ? check.user->id : 0, row.user) << row.name;
    }
}

TEST_F(Users, FindByNameOrAliasIgnoringCase) {
    UserStore store = Open();
    std::string error;
    User alice = Named("Alice Able", "Ace");
    alice.level = 50;
    alice.flags = ParseFlags("AC3", nullptr);
    ASSERT_TRUE(store.Add(alice, "", &error)) << error;
    ASSERT_TRUE(store.Find("ALICE able"));
    EXPECT_EQ(store.Find("aCe")->id, 1);
    EXPECT_EQ(store.Find(" alice able ")->id, 1) << "blanks at the ends do not count";
    // The whole name has to match; a first name alone finds nobody.
    EXPECT_FALSE(store.Find("Alice"));
    EXPECT_FALSE(store.Find(""));  // an empty alias is nobody's
    EXPECT_EQ(store.FindById(1)->level, 50);
    EXPECT_EQ(config::FormatFlags(store.FindById(1)->flags), "AC3");
    EXPECT_FALSE(store.FindById(2));
}

TEST_F(Users, ANewCallerMayTakeOnlyAFreeName) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
    // One yes or no covers all the rules for a new name: taken as a name or alias, the sysop's,
    // reserved, empty, holding control characters, or too long (the row of digits has 37
    // characters, the limit is 35). Blanks are made normal first, so "All " is the reserved "All",
    // while "Dora  Dune" is simply the free "Dora Dune".
    const struct {
        const char *name;
        bool available;
    } rows[] = {
        {"Dora Dune", true},       {" Dora Dune ", true},  {"alice ABLE", false},
        {"ACE", false},            {"sam sysop", false},   {"All", false},
        {"sysop", false},          {"moderator", false},   {"", false},
        {"   ", false},            {"Dora\x1b[2J", false}, {"D\x94ra", true},
        {"0123456789012345678901234567890123456", false},
        {"Sam\xFFSysop", false},  {"All ", false},       {"\xFF", false},
        {"Dora  Dune", true},
    };
    for (const auto &row : rows) EXPECT_EQ(store.Available(row.name), row.available) << row.name;
}

// CP437 0xFF is the no-break space (UTF-8 U+00A0 on a caller's terminal becomes it).
TEST(CleanName, EveryRunOfBlanksIsOneSpaceAndNoneIsAtTheEnds) {
    // The third and fourth rows show that 0xFF counts as a blank like a space, alone or mixed: "
    // \xFF \xFF" is four blanks and becomes one space. A tab goes at the ends but stays inside a
    // name, where the rule against control characters can then refuse it.
    const struct {
        std::string typed, normal;
    } rows[] = {
        {"Hollis Pemberton", "Hollis Pemberton"},
        {"Hollis  Pemberton", "Hollis Pemberton"},
        {"Hollis\xFFPemberton", "Hollis Pemberton"},
        {"Hollis \xFF \xFFPemberton", "Hollis Pemberton"},
        {"\xFF All\xFF", "All"},
        {"  Ann Able  ", "Ann Able"},
        {"\xFF\xFF ", ""},
        {"J\x94rg", "J\x94rg"},
        {"\tAnn\t", "Ann"},
        {"a\tb", "a\tb"},  // a tab is a control character, refused as one
    };
    for (const auto &row : rows) EXPECT_EQ(CleanName(row.typed), row.normal) << row.typed;
}

TEST_F(Users, NamesThatLookAlikeAreOneName) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
    // These rows share one store. The refused ones add nobody, so the order matters little and the
    // last row alone adds a user. "Alice\xFF" "Able" is written in two pieces because the A and b
    // of "Able" would otherwise be read as more hex digits of the escape.
    const struct {
        std::string name, alias;
        const char *why;  // part of the refusal; empty: added (as `stored`)
        std::string stored;
    } rows[] = {
        {"Alice  Able", "", "already taken by user 1", ""},
        {"Alice\xFF" "Able", "", "already taken by user 1", ""},
        {"Alice Able\xFF", "", "already taken by user 1", ""},
        {"Bob", "Ace\xFF", "already taken by user 1", ""},
        {"SAM\xFF\xFFSysop", "", "belongs to the sysop", ""},
        {"All\xFF", "", "reserved for the board", ""},
        {"Bob", " \xFFSysop", "reserved for the board", ""},
        {"Fido  Support", "", "reserved for the board", ""},
        {"\xFF", "", "needs a name", ""},
        {"Dora\xFF\xFF Dune ", "", "", "Dora Dune"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        User stored;
        const bool added = store.Add(Named(row.name, row.alias), "", &error, &stored);
        EXPECT_EQ(added, *row.why == '\0') << error;
        if (!added) {
            EXPECT_NE(error.find(row.why), std::string::npos) << error;
            // Available is asked about a name and knows nothing of an alias, so it can be compared
            // with Add just where the row's name is the cause of the refusal.
            if (row.alias.empty()) {
                EXPECT_FALSE(store.Available(row.name));
            }
            continue;
        }
        EXPECT_EQ(stored.name, row.stored);
        // Find makes the typed name normal in the same way as Add does. Without that, a user
        // stored as "Dora Dune" could not be found by the spelling he registered with.
        ASSERT_TRUE(store.Find("dora  DUNE\xFF"));
        EXPECT_EQ(store.Find("dora  DUNE\xFF")->id, stored.id);
    }
}

TEST_F(Users, AnOldStoreWithALookAlikeIsNotTakenOver) {
    // users.ini written before names were made normal: user 2 looks like user 1 on every screen.
    WriteIni("[user 1]\nname = \"Alice Able\"\n\n[user 2]\nname = \"Alice  Able\"\n");
    std::string error;
    EXPECT_FALSE(UserStore::Open(system_, &error));
    EXPECT_NE(error.find("users.ini:4: the name 'Alice  Able' is already taken by user 1"),
              std::string::npos)
        << error;
}

TEST_F(Users, PasswordsAreHashedAndChecked) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able"), "open sesame", &error)) << error;
    ASSERT_TRUE(store.Add(Named("Bob Baker"), "", &error)) << error;
    using Result = LoginCheck::Result;
    auto login = [&](const char *name, const char *password) {
        // Each login opens the store anew, so it sees the password as it was written to the
        // database.
        return Open().CheckLogin(name, password).result;
    };
    EXPECT_EQ(Bytes(Path("users.db")).find("open sesame"), std::string::npos);
    // The log is searched as well: the row was just written and may not have reached the main file
    // yet.
    EXPECT_EQ(Bytes(Path("users.db-wal")).find("open sesame"), std::string::npos);
    // rfind with position 0 asks whether the text starts with the given part. The stored string
    // names its own hash method at the front.
    EXPECT_EQ(store.Find("Alice Able")->password_hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(login("Alice Able", "open sesame"), Result::Accepted);
    EXPECT_EQ(login("Alice Able", "Open sesame"), Result::WrongPassword);
    EXPECT_EQ(login("Bob Baker", ""), Result::NoPassword);  // no password: no login

    // Setting an empty password takes the hash away. That does not open the account: a user
    // without one is refused whatever is typed, the old password included.
    ASSERT_TRUE(store.SetPassword(1, "", &error)) << error;
    EXPECT_EQ(login("Alice Able", "open sesame"), Result::NoPassword);
    EXPECT_FALSE(store.SetPassword(99, "x", &error));
    EXPECT_NE(error.find("no user 99"), std::string::npos);
}

TEST_F(Users, EveryFieldIsKept) {
    UserStore store = Open();
    std::string error;
    // The name and alias hold characters that mean something in an INI file or in SQL, and the
    // numbers sit at the top of their ranges. A flag word of 0xFFFFFFFF would come back negative
    // if it passed through a signed 32-bit number on the way.
    User u = Named("Bob \"the\" Baker", "B;B #1");
    u.level = 32767;
    u.flags = ParseFlags("AZ6", nullptr);
    u.flag_word = 0xFFFFFFFFu;
    u.current_area = 65535;
    u.current_group = 3;
    ASSERT_TRUE(store.Add(u, "", &error)) << error;
    // This replaces the area and group given to Add, so the values read back below are 12 and 0.
    // Group 0 is a value to be kept like any other.
    ASSERT_TRUE(store.SetCurrent(1, 12, 0, &error)) << error;
    ASSERT_TRUE(store.CountCall(1, 1'700'000'000, &error)) << error;
    // The first call sets both times, the second moves the last one alone: the first stays at
    // 1'700'000'000 and the count goes to 2.
    ASSERT_TRUE(store.CountCall(1, 1'700'000'100, &error)) << error;
    UserStore again = Open();
    const std::optional<User> back = again.FindById(1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, u.name);
    EXPECT_EQ(back->alias, u.alias);
    EXPECT_EQ(back->level, 32767);
    EXPECT_EQ(back->flags, u.flags);
    EXPECT_EQ(back->flag_word, 0xFFFFFFFFu);
    EXPECT_EQ(back->current_area, 12);
    EXPECT_EQ(back->current_group, 0);
    EXPECT_EQ(back->first_call, 1'700'000'000);
    EXPECT_EQ(back->last_call, 1'700'000'100);
    EXPECT_EQ(back->calls, 2);
    // Add took area 65535 above; 70000 lies outside the range and is refused, not cut down to fit.
    // The next line is refused because there is no user 5.
    EXPECT_FALSE(store.SetCurrent(1, 70000, 0, &error));
    EXPECT_FALSE(store.SetCurrent(5, 1, 0, &error));
}

TEST_F(Users, AMalformedOldStoreIsRefusedNamingTheLineAndNothingIsMade) {
    struct Case {
        std::string text;
        const char *where;  // "users.ini:LINE:"
    };
    const Case cases[] = {
        {"[user 1]\nname = A\nlevel = high\n", "users.ini:3:"},
        {"[user 1]\nname = A\nlevel = 40000\n", "users.ini:3:"},
        {"[user 1]\nname = A\nflags = abc\n", "users.ini:3:"},
        {"[user 1]\nname = A\narea = -1\n", "users.ini:3:"},
        {"[user 1]\nname = A\ncolour = 1\n", "users.ini:3:"},
        {"[user 1]\nname = A\nname = B\n", "users.ini:3:"},
        {"[user 1]\nname = A\npassword = secret\n", "users.ini:3:"},
        {"[user 1]\nname = A\nthis line has no equals sign\n", "users.ini:3:"},
        {"[user 1]\nname = " + std::string(36, 'x') + "\n", "users.ini:2:"},
        {"name = A\n", "users.ini:1:"},
        {"[user x]\nname = A\n", "users.ini:1:"},
        {"[user 0]\nname = A\n", "users.ini:1:"},
        {"[person 1]\nname = A\n", "users.ini:1:"},
        {"[user 1]\nalias = A\n", "users.ini:1:"},
        {"[user 1]\nname = A\n[user 1]\nname = B\n", "users.ini:3:"},
        {"[user 1]\nname = A\n[user 2]\nname = a\n", "users.ini:3:"},
        {"[user 1]\nname = A\nalias = C\n[user 2]\nname = B\nalias = c\n", "users.ini:4:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Writing replaces the file of the case before. No Forget is needed between cases, since a
        // refused take-over leaves nothing else behind.
        WriteIni(c.text);
        std::string error;
        EXPECT_FALSE(UserStore::Open(system_, &error));
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
        EXPECT_FALSE(fs::exists(Path("users.db")));
        // users.db.new is where a database would be left half made; it must be gone as well as
        // users.db, or the next opening would meet the remains of a refused one.
        EXPECT_FALSE(fs::exists(Path("users.db.new")));
        EXPECT_EQ(Bytes(Path("users.ini")), c.text);
    }
}

TEST_F(Users, TheDatabaseAndItsLogHaveTheModesOfTheOtherData) {
    // The two masks together are 027, which turns a file made as 0644 into 0640. The mask belongs
    // to the whole process, so it is put back right after the opening and before a check can leave
    // the test.
    const mode_t shell = ::umask(022 | 007);  // as the host sets it from a shell's 022
    std::optional<UserStore> store = UserStore::Open(system_, nullptr);
    ::umask(shell);
    ASSERT_TRUE(store);
    std::string error;
    ASSERT_TRUE(store->Add(Named("Alice Able"), "", &error)) << error;
    // SQLite gives the log and the shared-memory file the mode of the database they belong to.
    // They are normally removed when the last connection closes, so the store has to stay open
    // while they are looked at.
    for (const char *name : {"users.db", "users.db-wal", "users.db-shm"}) {
        struct stat st {};
        ASSERT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name << ": the group reads, others nothing";
    }
}

TEST_F(Users, AChangeTheDatabaseRefusesLeavesTheRowAndSaysSoInOneLine) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able"), "", &error)) << error;
    // The trigger makes each UPDATE of the table fail with a message chosen here, which brings
    // about a write error at a known point without filling a disk. It lives in the database, so it
    // strikes whatever connection makes the change.
    Query(store.database(),
          "CREATE TRIGGER full BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, 'disk full'); END")
        .Run();
    EXPECT_FALSE(store.SetCurrent(1, 9, 9, &error));
    EXPECT_EQ(error, "users.db: disk full");
    // Area 1 is what a new user starts with, so the refused 9 left no trace.
    EXPECT_EQ(store.FindById(1)->current_area, 1);
}

TEST_F(Users, AStaleStoreNeverUndoesAnotherChange) {
    std::string error;
    {
        UserStore setup = Open();
        ASSERT_TRUE(setup.Add(Named("Alice Able"), "", &error)) << error;
        ASSERT_TRUE(setup.Add(Named("Bob Baker"), "", &error)) << error;
    }
    // Both stores are open before either of them writes. If one kept the users in memory and wrote
    // them all back, node 2's save would put user 1 back to the area he had before node 1's.
    UserStore node1 = Open(), node2 = Open();
    ASSERT_TRUE(node1.SetCurrent(1, 5, 2, &error)) << error;
    ASSERT_TRUE(node2.SetCurrent(2, 7, 3, &error)) << error;
    ASSERT_TRUE(node2.Add(Named("Carol"), "", &error)) << error;
    EXPECT_FALSE(node1.Add(Named("carol"), "", &error));  // node 2's user is seen at once
    UserStore now = Open();
    EXPECT_EQ(now.FindById(1)->current_area, 5);
    EXPECT_EQ(now.FindById(2)->current_area, 7);
    EXPECT_EQ(now.FindById(2)->current_group, 3);
    EXPECT_TRUE(now.Find("Carol"));
}

TEST_F(Users, TwoProcessesChangingAtOnceLoseNothing) {
    std::string error;
    {
        UserStore setup = Open();
        ASSERT_TRUE(setup.Add(Named("Node One"), "", &error)) << error;
        ASSERT_TRUE(setup.Add(Named("Node Two"), "", &error)) << error;
    }
    constexpr int kRounds = 40;
    // Both processes run the same work on the same database, each under its own node number. Every
    // change mixes with the other's, and one that is refused ends the work with false, which the
    // child turns into exit code 1.
    auto work = [&](int node) {
        std::string why;
        std::optional<UserStore> store = UserStore::Open(system_, &why);
        if (!store) return false;
        for (int i = 1; i <= kRounds; ++i) {
            if (!store->SetCurrent(node, i, node, &why)) return false;
            if (!store->Add(Named("caller " + std::to_string(node) + "-" + std::to_string(i)), "",
                            &why))
                return false;
        }
        return true;
    };
    // The setup store is closed and work opens a new one, so no connection crosses the fork. The
    // parent does its share before it waits, which is what lets the two overlap.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(work(2) ? 0 : 1);
    bool parent_ok = work(1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(parent_ok);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    UserStore now = Open();
    // The two nodes plus 40 callers from each process make 82. The last round saved area 40 for
    // both nodes.
    EXPECT_EQ(Count(), 2u + 2 * kRounds);
    EXPECT_EQ(now.FindById(1)->current_area, kRounds);
    EXPECT_EQ(now.FindById(2)->current_area, kRounds);
    EXPECT_EQ(now.FindById(2)->current_group, 2);
    for (int node : {1, 2})
        for (int i = 1; i <= kRounds; ++i)
            EXPECT_TRUE(now.Find("caller " + std::to_string(node) + "-" + std::to_string(i)));
}

// Fifty nodes at once: each registers a caller (every fifth with a password, as a registration
// hashes it), renames him, saves where he was and counts his call, and every one of them tries
// to take one name; then every change is there, the name went to one of them, no name twice.
TEST_F(Users, FiftyProcessesAtOnceLoseNothing) {
    constexpr int kProcesses = 50;
    std::string error;
    // The store is a temporary and closes at the end of the statement, before the first fork.
    ASSERT_TRUE(Open().Add(Named("Sam Sysop"), "", &error)) << error;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    auto work = [&](int i) {
        ::close(start[1]);
        char go;
        // Reading gives 0 once no process holds the write end any more. Each child inherits a copy
        // and closes it first, and the parent closes its own after the last fork, so none gets
        // past this point until all fifty exist.
        if (::read(start[0], &go, 1) != 0) return 3;  // the start: the parent closes the pipe
        std::string why;
        std::optional<UserStore> store = UserStore::Open(system_, &why);
        User added;
        const std::string tag = std::to_string(i);
        // Every tenth of a percent of overlap counts here: callers 5, 10 and so on to 50 bring a
        // password, and its slow hashing makes the processes fall out of step.
        if (!store || !store->Add(Named("caller " + tag), i % 5 == 0 ? "pw " + tag : "", &why,
                                  &added))
            return 1;
        // A refusal is the expected answer for 49 of the 50, so it is kept for the exit code and
        // does not end the work.
        const bool contested = store->Add(Named("The Contested Name"), "", &why);
        if (!store->Change(added.id, {.name = "renamed " + tag, .alias = "alias " + tag}, &why) ||
            !store->SetCurrent(added.id, i, i % 7, &why) ||
            !store->CountCall(added.id, 1'700'000'000 + i, &why))
            return 1;
        // The exit code tells the parent what happened: 0 all changes made and the contested name
        // refused, 2 all made and the name taken, 1 a change refused, 3 no proper start.
        return contested ? 2 : 0;
    };
    std::vector<pid_t> children;
    for (int i = 1; i <= kProcesses; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(work(i));
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    int winners = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
        winners += WEXITSTATUS(status) == 2 ? 1 : 0;
    }
    EXPECT_EQ(winners, 1) << "one process took the name, the others were refused";

    UserStore now = Open();
    // The sysop, the one holder of the contested name and the fifty callers make 52.
    EXPECT_EQ(Count(), 2u + kProcesses);
    for (int i = 1; i <= kProcesses; ++i) {
        SCOPED_TRACE(i);
        const std::string tag = std::to_string(i);
        // A rename must free the old name; finding it still would mean that the change had left a
        // second trace of the user.
        EXPECT_FALSE(now.Find("caller " + tag));
        const std::optional<User> u = now.Find("alias " + tag);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->name, "renamed " + tag);
        EXPECT_EQ(u->current_area, i);
        EXPECT_EQ(u->current_group, i % 7);
        EXPECT_EQ(u->calls, 1);
        EXPECT_EQ(u->password_hash.empty(), i % 5 != 0);
    }
    std::set<std::string> names;
    ASSERT_TRUE(now.ForEach(
        [&](const User &u) {
            // Names and aliases go into one set, because an alias may not equal another user's
            // name either. insert reports false in second when the folded form is already there.
            EXPECT_TRUE(names.insert(FoldedName(u.name)).second) << u.name;
            if (!u.alias.empty()) {
                EXPECT_TRUE(names.insert(FoldedName(u.alias)).second) << u.alias;
            }
        },
        &error))
        << error;
}

// A process killed in the middle of a change, between its statements: the store opens, holds
// the row as it was, and takes the next change.
TEST_F(Users, AKillInTheMiddleOfAChangeLeavesTheOldRow) {
    std::string error;
    {
        UserStore setup = Open();
        ASSERT_TRUE(setup.Add(Named("Alice Able", "Ace"), "", &error)) << error;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is called between the statements of a change. It is set after the fork, so it
        // acts in the child alone, and SIGKILL cannot be caught, so no destructor gets to roll the
        // change back.
        UserDb::between_statements = [] { ::raise(SIGKILL); };
        std::optional<UserStore> store = UserStore::Open(system_, nullptr);
        if (store) store->Change(1, {.name = "Alice Baker", .level = 99}, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the hook were never reached, the child would leave through _exit and this check would
    // fail, so the test cannot pass without a kill inside the change.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped inside its transaction";
    UserStore after = Open();
    const std::optional<User> alice = after.FindById(1);
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->name, "Alice Able");
    EXPECT_EQ(alice->level, 0);
    EXPECT_TRUE(after.Find("ace"));
    // A lock still held for the dead process would make this change fail; the system lets go of a
    // process's file locks when it ends.
    EXPECT_TRUE(after.Change(1, {.name = "Alice Baker"}, &error)) << error;
    EXPECT_EQ(after.FindById(1)->name, "Alice Baker");
}

// Killed at any moment while it saves where a caller is, a process leaves the row whole: the
// area and the group it writes together are always the pair of one save.
TEST_F(Users, AKillAtAnyMomentLeavesAWholeRow) {
    std::string error;
    ASSERT_TRUE(Open().Add(Named("Alice Able"), "", &error)) << error;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<UserStore> store = UserStore::Open(system_, nullptr);
        // The area and the group get the same number in each save, so a row made of two saves
        // would show as two different numbers. The number runs from 1 to 60000 and starts again,
        // which keeps it within the range SetCurrent takes.
        for (int i = 1; store; i = i % 60000 + 1) store->SetCurrent(1, i, i, nullptr);
        ::_exit(1);
    }
    UserStore watch = Open();
    while (watch.FindById(1)->current_area < 50) ::usleep(1000);  // saves are being made
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::optional<User> alice = Open().FindById(1);
    ASSERT_TRUE(alice);
    EXPECT_GE(alice->current_area, 50);
    // A new user has area 1 and group 0, which are not equal, so the pair can match here just
    // because a save wrote both.
    EXPECT_EQ(alice->current_area, alice->current_group);
}

// A system of before the database: users.ini is taken over whole on first use, hashes as they
// are (so passwords still log in), the old file kept beside it, and never read again.
TEST_F(Users, AnOldStoreIsTakenOverOnFirstUse) {
    std::string hash;
    {
        // The hash is made by a real store in a folder of its own, so the users.ini below carries
        // one that a login can truly be checked against, and this test's system still has no
        // users.db.
        System other = system_;
        other.root = system_.root / "other";
        fs::create_directories(other.root);
        std::optional<UserStore> maker = UserStore::Open(other, nullptr);
        ASSERT_TRUE(maker);
        std::string error;
        ASSERT_TRUE(maker->Add(Named("Alice Able"), "tide-table 7", &error)) << error;
        hash = maker->FindById(1)->password_hash;
    }
    const std::string ini = "[user 1]\nname = \"Sam Sysop\"\nlevel = 255\nflags = S\n\n"
                            "[user 4]\nname = \"Alice Able\"\nalias = \"Ace\"\npassword = \"" +
                            hash + "\"\nlevel = 20\nflag_word = 2\narea = 7\ngroup = 3\n";
    WriteIni(ini);
    std::string error, note;
    std::optional<UserStore> store = UserStore::Open(system_, &error, &note);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(note, "The user store users.ini was taken over into users.db: 2 users; the old "
                    "file is kept as users.ini.imported");
    EXPECT_FALSE(fs::exists(Path("users.ini")));
    EXPECT_EQ(Bytes(Path("users.ini.imported")), ini);
    // The numbers 1 and 4 are kept with their gap, since other data may refer to them. Keys the
    // old file leaves out get the defaults: the sysop has area 1 and group 0.
    EXPECT_EQ(Rows(), "1|Sam Sysop|||255|S|0|1|0|0\n4|Alice Able|Ace|" + hash + "|20||2|7|3|0\n");
    EXPECT_EQ(store->CheckLogin("ace", "tide-table 7").result, LoginCheck::Result::Accepted);
    User next;
    ASSERT_TRUE(store->Add(Named("Bob Baker"), "", &error, &next)) << error;
    EXPECT_EQ(next.id, 5) << "numbers go on after the highest";

    // Once users.db exists the old file is not looked at. The note is emptied too, so a caller
    // that prints it does not announce the same take-over twice.
    WriteIni("[user 9]\nname = Someone Else\n");  // a users.ini that comes back is not read
    std::optional<UserStore> again = UserStore::Open(system_, &error, &note);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(note, "");
    EXPECT_FALSE(again->Find("Someone Else"));
}

// A take-over killed in the middle leaves users.ini as it was and no users.db; the next use
// takes it over whole.
TEST_F(Users, AKilledTakeOverIsMadeAgainWhole) {
    WriteIni("[user 1]\nname = Ann\n\n[user 2]\nname = Bob\n\n[user 3]\nname = Cid\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook counts its calls and kills at the second, so the take-over stops after it has
        // begun and before its three users are all in.
        UserDb::between_statements = [] {
            static int inserted = 0;
            if (++inserted == 2) ::raise(SIGKILL);
        };
        UserStore::Open(system_, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A users.db with part of the users would be taken for a complete store at the next opening,
    // and the rest would be lost. So the name must not appear before the take-over is whole.
    EXPECT_FALSE(fs::exists(Path("users.db")));
    EXPECT_TRUE(fs::exists(Path("users.ini")));
    // Count opens the store, and that opening makes the take-over again. It has to come before the
    // check for users.ini.imported, which exists as a result of it.
    EXPECT_EQ(Count(), 3u);
    EXPECT_TRUE(fs::exists(Path("users.ini.imported")));
}

// A users.db that is no store of this host, or of a newer one, is refused with one line naming
// it; neither it nor a users.ini beside it is touched.
TEST_F(Users, AForeignDamagedOrNewerDatabaseIsRefusedAndLeftAsItIs) {
    // The sysop's sqlite3 tool on the system's users.db.
    auto sql = [&](const std::string &statements) {
        // The path and the statements stand in single quotes for the shell, so neither may hold a
        // single quote itself. The tool sqlite3 has to be installed where the tests run.
        const std::string command =
            "sqlite3 '" + Path("users.db").string() + "' '" + statements + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    };
    const struct {
        const char *what;
        std::function<void()> make;
        const char *says;
    } rows[] = {
        {"no database", [&] { std::ofstream(Path("users.db")) << std::string(4096, 'x'); },
         "users.db: file is not a database; it is not the host's user store"},
        {"another program's", [&] { sql("CREATE TABLE songs (title TEXT);"); },
         "users.db: this is no user store of pexhost"},
        {"an empty file", [&] { std::ofstream{Path("users.db")}; },
         "users.db: this is no user store of pexhost"},
        {"a newer schema",
         [&] {
             // Opening makes a proper store of today's version first, and the tool then raises its
             // number to 3, so nothing but the number gives cause for the refusal.
             Open();
             sql("PRAGMA user_version = 3;");
         },
         "users.db: written by a newer pexhost (schema version 3; this one knows up to 2)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Forget();
        row.make();
        // The old file is written after the database is made. The last row opens a store on the
        // way, and that opening would take over a users.ini already lying there.
        WriteIni("[user 1]\nname = Ann\n");
        const std::string before = Bytes(Path("users.db"));
        std::string error;
        EXPECT_FALSE(UserStore::Open(system_, &error));
        EXPECT_EQ(error.rfind(row.says, 0), 0u) << error;
        // The message has to stay one line, even where part of the text comes from SQLite.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(Bytes(Path("users.db")), before);
        EXPECT_TRUE(fs::exists(Path("users.ini")));
    }
}

// A store of schema version 1 (before offline mail) takes the step to version 2 when it is
// opened: its users stay as they were, the offline mail tables are there, and a second
// opening takes no step again.
TEST_F(Users, AStoreOfVersionOneTakesTheStepToVersionTwoAndKeepsItsUsers) {
    {
        UserStore store = Open();
        std::string error;
        ASSERT_TRUE(store.Add(Named("Ann Able", "Annie"), "", &error)) << error;
    }
    // A version 1 store is made from a current one by dropping the two offline tables and setting
    // the number back. The store above is closed by then, so the tool works on the file alone.
    const std::string command = "sqlite3 '" + Path("users.db").string() +
                                "' 'DROP TABLE offline_left_out; DROP TABLE offline_replies; "
                                "PRAGMA user_version = 1;'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string users_before = Rows();
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        UserStore store = Open();
        Query version(store.database(), "PRAGMA user_version");
        ASSERT_TRUE(version.Next());
        EXPECT_EQ(version.Int(0), 2);
        Query tables(store.database(),
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                     "('offline_left_out', 'offline_replies')");
        ASSERT_TRUE(tables.Next());
        EXPECT_EQ(tables.Int(0), 2);
        EXPECT_EQ(Rows(), users_before);
    }
}

// A caller's offline rows (his areas left out, the hashes of his replies) go with him.
TEST_F(Users, ACallersOfflineRowsGoWhenHeIsDeleted) {
    UserStore store = Open();
    std::string error;
    User ann, bob;
    ASSERT_TRUE(store.Add(Named("Ann Able"), "", &error, &ann)) << error;
    ASSERT_TRUE(store.Add(Named("Bob Baker"), "", &error, &bob)) << error;
    // Both users get the same area and the same reply hash, so their rows differ in the user
    // number alone. A removal that went by area or hash would take Bob's rows with Ann's.
    for (const User *user : {&ann, &bob}) {
        ASSERT_TRUE(store.database().Write(
            [&](std::string *) {
                return SetLeftOut(store.database(), user->id, 3, true) &&
                       NoteReplyPosted(store.database(), user->id, "abc", 1700000000);
            },
            &error))
            << error;
    }
    ASSERT_TRUE(store.Remove(ann.id, &error)) << error;
    for (const auto &[user, kept] : {std::pair{&ann, false}, std::pair{&bob, true}}) {
        std::set<int> left_out;
        bool posted = false;
        // The call's result says whether the query worked and the answer comes through the
        // pointer, so an empty set after a failed query is not mistaken for rows that were
        // removed.
        ASSERT_TRUE(LeftOutAreas(store.database(), user->id, &left_out));
        ASSERT_TRUE(ReplyPosted(store.database(), user->id, "abc", &posted));
        EXPECT_EQ(left_out.count(3), kept ? 1u : 0u) << user->name;
        EXPECT_EQ(posted, kept) << user->name;
    }
}

}  // namespace
}  // namespace config
