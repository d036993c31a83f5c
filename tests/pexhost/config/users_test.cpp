// The user store: who may be added, passwords, the file's form, atomic saves and two nodes
// changing the store at once.
#include "pexhost/config/users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace config {
namespace {

class Users : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
        system_.root = std::filesystem::path(testing::TempDir()) /
                       (std::string("users_") + t->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(system_.root);
        std::filesystem::create_directories(system_.root);
        system_.users_file = system_.root / "users.ini";
        system_.sysop = "Sam Sysop";
        system_.reserved_names = {"Moderator", "Fido Support"};
    }
    void TearDown() override { std::filesystem::remove_all(system_.root); }

    UserStore Open() {
        std::string error;
        std::optional<UserStore> store = UserStore::Open(system_, &error);
        EXPECT_TRUE(store) << error;
        return store ? std::move(*store) : UserStore();
    }
    void Write(const std::string &text) {
        std::ofstream(system_.users_file, std::ios::binary) << text;
    }
    std::string Read() {
        std::ifstream in(system_.users_file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static User Named(const std::string &name, const std::string &alias = "") {
        User u;
        u.name = name;
        u.alias = alias;
        return u;
    }

    System system_;
};

TEST_F(Users, MissingFileIsAnEmptyStoreAndSaveCreatesIt) {
    UserStore store = Open();
    EXPECT_TRUE(store.users().empty());
    std::string error;
    ASSERT_TRUE(store.Save(&error)) << error;
    EXPECT_TRUE(std::filesystem::exists(system_.users_file));
    EXPECT_TRUE(Open().users().empty());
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
        std::filesystem::remove(system_.users_file);
        UserStore store = Open();
        std::string error;
        ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
        ASSERT_TRUE(store.Add(Named("J\x94rg"), "", &error)) << error;
        EXPECT_EQ(store.Add(Named(c.name, c.alias), "", &error), c.added) << error;
        if (!c.added) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            EXPECT_EQ(Open().users().size(), 2u);
            continue;
        }
        const std::string name = c.name.front() == ' ' ? "Bob Baker" : c.name;
        UserStore again = Open();
        const User *u = again.Find(c.alias.empty() ? name : c.alias);
        ASSERT_NE(u, nullptr);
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
        std::filesystem::remove(system_.users_file);
        UserStore store = Open();
        std::string error;
        ASSERT_TRUE(store.Add(Named("Sam Sysop"), "", &error)) << error;
        ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
        ASSERT_TRUE(store.Add(Named("Jim Jones", "JJ"), "", &error)) << error;
        const std::string before = Read();
        User was, now;
        const bool changed = store.Change(c.id, c.changes, &error, &was, &now);
        EXPECT_EQ(changed, std::string(c.why).empty()) << error;
        if (!changed) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            EXPECT_EQ(Read(), before);
            continue;
        }
        EXPECT_EQ(was.id, c.id);
        const UserStore reread = Open();
        const User *stored = reread.FindById(c.id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->name, now.name);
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
    EXPECT_EQ(again.Find("ace"), nullptr);
    ASSERT_NE(again.Find("Jim Jones"), nullptr);
    EXPECT_EQ(again.Find("Jim Jones")->id, 3) << "the others keep their numbers";
    EXPECT_TRUE(again.Add(Named("Ace"), "", &error)) << "the name is free again: " << error;

    const std::string before = Read();
    EXPECT_FALSE(again.Remove(1, &error));
    EXPECT_NE(error.find("the sysop cannot be removed"), std::string::npos) << error;
    EXPECT_FALSE(again.Remove(2, &error));
    EXPECT_NE(error.find("there is no user 2"), std::string::npos) << error;
    EXPECT_EQ(Read(), before);
}

TEST_F(Users, ASysopNamedSysopKeepsHisName) {
    system_.sysop = "Sysop";
    UserStore store = Open();
    std::string error;
    EXPECT_TRUE(store.Add(Named("Sysop", "Boss"), "", &error)) << error;
    EXPECT_FALSE(store.Add(Named("Bob", "SYSOP"), "", &error));
    EXPECT_NE(error.find("belongs to the sysop"), std::string::npos) << error;
    EXPECT_FALSE(store.Add(Named("All"), "", &error));
}

TEST_F(Users, LoginChecksDoTheSameWorkForEveryOutcome) {
    // A store written before "Sysop" was reserved still loads; its holder cannot log in.
    Write("[user 1]\nname = Alice Able\n\n[user 2]\nname = Bob Baker\n"
          "\n[user 3]\nname = Carl Cole\nalias = sysop\n");
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.SetPassword(1, "open sesame", &error)) << error;
    ASSERT_TRUE(store.SetPassword(3, "carl's", &error)) << error;
    using Result = LoginCheck::Result;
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
        EXPECT_EQ(check.user != nullptr ? check.user->id : 0, row.user) << row.name;
    }
}

TEST_F(Users, FindByNameOrAliasIgnoringCase) {
    UserStore store = Open();
    std::string error;
    User alice = Named("Alice Able", "Ace");
    alice.level = 50;
    alice.flags = ParseFlags("AC3", nullptr);
    ASSERT_TRUE(store.Add(alice, "", &error)) << error;
    ASSERT_NE(store.Find("ALICE able"), nullptr);
    EXPECT_EQ(store.Find("aCe"), store.Find("Alice Able"));
    EXPECT_EQ(store.Find("Alice"), nullptr);
    EXPECT_EQ(store.Find(""), nullptr);  // an empty alias is nobody's
    EXPECT_EQ(store.FindById(1)->level, 50);
    EXPECT_EQ(store.FindById(2), nullptr);
}

TEST_F(Users, ANewCallerMayTakeOnlyAFreeName) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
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
TEST(NormalName, EveryRunOfBlanksIsOneSpaceAndNoneIsAtTheEnds) {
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
        {"a\tb", "a\tb"},  // a tab is a control character, refused as one
    };
    for (const auto &row : rows) EXPECT_EQ(NormalName(row.typed), row.normal) << row.typed;
}

TEST_F(Users, NamesThatLookAlikeAreOneName) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able", "Ace"), "", &error)) << error;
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
            if (row.alias.empty()) {
                EXPECT_FALSE(store.Available(row.name));
            }
            continue;
        }
        EXPECT_EQ(stored.name, row.stored);
        EXPECT_EQ(store.Find("dora  DUNE\xFF"), store.Find(row.stored));
    }
}

TEST_F(Users, ALookAlikeFromAnOlderStoreLoadsAndCannotLogIn) {
    // Written before names were made normal: user 2 looks like user 1 on every screen.
    Write("[user 1]\nname = \"Alice Able\"\n\n[user 2]\nname = \"Alice  Able\"\n"
          "\n[user 3]\nname = Bob\nalias = \"All\xFF\"\n");
    UserStore store = Open();
    std::string error;
    for (int id : {1, 2, 3}) ASSERT_TRUE(store.SetPassword(id, "open sesame", &error)) << error;
    EXPECT_EQ(store.Find("alice able")->id, 1) << "the name as it is spelled comes first";
    EXPECT_EQ(store.Find("Alice  Able")->id, 2);
    EXPECT_EQ(store.CheckLogin("Alice Able", "open sesame").result, LoginCheck::Result::Accepted);
    EXPECT_EQ(store.CheckLogin("Alice  Able", "open sesame").result, LoginCheck::Result::OddName);
    EXPECT_EQ(store.CheckLogin("Bob", "open sesame").result, LoginCheck::Result::ReservedName);
    ASSERT_TRUE(store.Change(2, {.name = "Alina Able"}, &error)) << "the sysop renames him";
    EXPECT_EQ(store.CheckLogin("Alina Able", "open sesame").result, LoginCheck::Result::Accepted);
}

TEST_F(Users, PasswordsAreHashedAndChecked) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able"), "open sesame", &error)) << error;
    ASSERT_TRUE(store.Add(Named("Bob Baker"), "", &error)) << error;
    const int alice = store.Find("Alice Able")->id, bob = store.Find("Bob Baker")->id;

    std::string file = Read();
    EXPECT_EQ(file.find("open sesame"), std::string::npos);
    EXPECT_EQ(store.FindById(alice)->password_hash.rfind("$argon2id$", 0), 0u);
    UserStore again = Open();
    EXPECT_TRUE(again.CheckPassword(alice, "open sesame"));
    EXPECT_FALSE(again.CheckPassword(alice, "Open sesame"));
    EXPECT_FALSE(again.CheckPassword(alice, ""));
    EXPECT_FALSE(again.CheckPassword(bob, ""));  // no password: no login
    EXPECT_FALSE(again.CheckPassword(99, "open sesame"));

    ASSERT_TRUE(again.SetPassword(alice, "", &error)) << error;
    EXPECT_FALSE(again.CheckPassword(alice, "open sesame"));
    EXPECT_FALSE(again.CheckPassword(alice, ""));
    EXPECT_FALSE(again.SetPassword(99, "x", &error));
    EXPECT_NE(error.find("no user 99"), std::string::npos);
}

TEST_F(Users, FileRoundTripKeepsEveryField) {
    UserStore store = Open();
    std::string error;
    User u = Named("Bob \"the\" Baker", "B;B #1");
    u.level = 32767;
    u.flags = ParseFlags("AZ6", nullptr);
    u.flag_word = 0xFFFFFFFFu;
    u.current_area = 65535;
    u.current_group = 3;
    ASSERT_TRUE(store.Add(u, "", &error)) << error;
    ASSERT_TRUE(store.SetCurrent(1, 12, 0, &error)) << error;
    UserStore again = Open();
    const User *back = again.FindById(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, u.name);
    EXPECT_EQ(back->alias, u.alias);
    EXPECT_EQ(back->level, 32767);
    EXPECT_EQ(back->flags, u.flags);
    EXPECT_EQ(back->flag_word, 0xFFFFFFFFu);
    EXPECT_EQ(back->current_area, 12);
    EXPECT_EQ(back->current_group, 0);
    EXPECT_FALSE(store.SetCurrent(1, 70000, 0, &error));
    EXPECT_FALSE(store.SetCurrent(5, 1, 0, &error));
}

TEST_F(Users, MalformedFileIsRefusedNamingTheLine) {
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
        Write(c.text);
        std::string error;
        EXPECT_FALSE(UserStore::Open(system_, &error));
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    }
}

TEST_F(Users, SaveIsAtomicAndPrivate) {
    UserStore store = Open();
    std::string error;
    ASSERT_TRUE(store.Add(Named("Alice Able"), "", &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(system_.users_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // password hashes are for the host's eyes only
    EXPECT_FALSE(std::filesystem::exists(system_.root / "users.ini.tmp"));

    // A save that cannot be written leaves the store on disk and in memory as it was.
    const std::string before = Read();
    std::filesystem::create_directory(system_.root / "users.ini.tmp");
    EXPECT_FALSE(store.SetCurrent(1, 9, 9, &error));
    EXPECT_NE(error.find("users.ini"), std::string::npos) << error;
    EXPECT_EQ(Read(), before);
    EXPECT_EQ(store.FindById(1)->current_area, 1);
}

TEST_F(Users, AStaleStoreNeverUndoesAnotherChange) {
    std::string error;
    {
        UserStore setup = Open();
        ASSERT_TRUE(setup.Add(Named("Alice Able"), "", &error)) << error;
        ASSERT_TRUE(setup.Add(Named("Bob Baker"), "", &error)) << error;
    }
    UserStore node1 = Open(), node2 = Open();
    ASSERT_TRUE(node1.SetCurrent(1, 5, 2, &error)) << error;
    ASSERT_TRUE(node2.SetCurrent(2, 7, 3, &error)) << error;
    ASSERT_TRUE(node2.Add(Named("Carol"), "", &error)) << error;
    ASSERT_TRUE(node1.Save(&error)) << error;
    EXPECT_FALSE(node1.Add(Named("carol"), "", &error));  // node 2's user is seen under the lock
    UserStore now = Open();
    EXPECT_EQ(now.FindById(1)->current_area, 5);
    EXPECT_EQ(now.FindById(2)->current_area, 7);
    EXPECT_EQ(now.FindById(2)->current_group, 3);
    EXPECT_NE(now.Find("Carol"), nullptr);
}

TEST_F(Users, TwoProcessesChangingAtOnceLoseNothing) {
    std::string error;
    {
        UserStore setup = Open();
        ASSERT_TRUE(setup.Add(Named("Node One"), "", &error)) << error;
        ASSERT_TRUE(setup.Add(Named("Node Two"), "", &error)) << error;
    }
    constexpr int kRounds = 40;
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
    EXPECT_EQ(now.users().size(), 2u + 2 * kRounds);
    EXPECT_EQ(now.FindById(1)->current_area, kRounds);
    EXPECT_EQ(now.FindById(2)->current_area, kRounds);
    EXPECT_EQ(now.FindById(2)->current_group, 2);
    for (int node : {1, 2})
        for (int i = 1; i <= kRounds; ++i)
            EXPECT_NE(now.Find("caller " + std::to_string(node) + "-" + std::to_string(i)),
                      nullptr);
    std::vector<int> ids;
    for (const User &u : now.users()) ids.push_back(u.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());  // every number once
}

}  // namespace
}  // namespace config
