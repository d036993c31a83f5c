// Who calls in `pexhost run`: the caller from the user store (name or alias), the sysop without
// a store entry, an unknown caller refused; the current area and group kept at the end of the
// run; MESSAGES.PB and MGROUPS.PB written from system.ini at every start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace {

namespace fs = std::filesystem;

// Runs the PEXTEST plug-in through the host for different callers and checks what the run leaves
// behind: its log and output, the user store and the area files on disk. The Caller fixture
// installs the plug-in and stores the two users below before each test body; a test then rewrites
// the store or system.ini where it needs to, calls Run and compares. Runs within one test share
// the fixture's files, so the second meets what the first left and their order matters.
constexpr const char *kUsers =
    "[user 1]\nname = Sam Sysop\nlevel = 255\nflags = S\narea = 2\ngroup = 1\n"
    "\n[user 2]\nname = Ann Able\nalias = Annie\nlevel = 20\nflags = AB\nflag_word = 2\n"
    "area = 5\ngroup = 3\n";

class Caller : public ::testing::Test {
protected:
    Caller() {
        fixture_.InstallPlugin("PEXTEST.PEX");
        harness::WriteUsersText(fixture_, kUsers);
    }

    // An empty user leaves --user out altogether, which is how the tests call in as the sysop. The
    // arguments go behind the plug-in's name, with "+" between one command and the next.
    harness::RunResult Run(const std::vector<std::string> &arguments, const std::string &user) {
        harness::RunOptions options;
        options.command = {"pextest"};
        options.command.insert(options.command.end(), arguments.begin(), arguments.end());
        if (!user.empty()) options.host_options = {"--user", user};
        return fixture_.Run(options);
    }

    config::User Stored(int id) const { return harness::StoredUser(fixture_, id); }

    harness::Fixture fixture_;
};

// Each row pairs a check that must pass exactly at the user's level and flags with one that must
// fail for a single reason. For Ann (level 20, flags 3), 21 fails on level alone, while 20 with
// flag 4 and 0 with 262144 (1 << 18) fail on flags alone.
TEST_F(Caller, TheStoreGivesTheRecord) {
    // Flags A and B are 3; S is bit 18.
    const struct {
        const char *user, *data;
        const char *level_ok, *flags_ok, *level_refused, *flags_refused;
    } rows[] = {
        {"Ann Able", "user \"Ann Able\" area 5 group 3", "20", "3", "21", "0"},
        {"annie", "user \"Ann Able\" area 5 group 3", "20", "3", "20", "4"},
        {"ANN ABLE", "user \"Ann Able\" area 5 group 3", "20", "3", "0", "262144"},
        {"", "user \"Sam Sysop\" area 2 group 1", "255", "262144", "256", "0"},
    };
    for (const auto &row : rows) {
        const harness::RunResult run =
            Run({"data", "+", "access", row.level_ok, row.flags_ok, "+", "access",
                 row.level_refused, row.flags_refused},
                row.user);
        EXPECT_TRUE(run.Logged(row.data)) << row.user << "\n" << run.output;
        const std::vector<std::string> logs = run.Logs();
        // Stops the test before logs[4] and logs[5] are read past the end; the two access answers
        // come after the lines logged by data.
        ASSERT_GE(logs.size(), 6u) << run.output;
        EXPECT_EQ(logs[4], "access 1") << row.user;
        EXPECT_EQ(logs[5], "access 0") << row.user;
    }
}

TEST_F(Caller, AnUnknownCallerIsRefused) {
    const harness::RunResult run = Run({"log", "ran"}, "Nobody Here");
    EXPECT_NE(run.exit_code, 0);
    EXPECT_FALSE(run.Logged("ran"));
    EXPECT_NE(run.output.find("there is no caller 'Nobody Here' in the user store"),
              std::string::npos)
        << run.output;
    // A single newline means the refusal is the whole output, one line with nothing around it.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}

TEST_F(Caller, TheSysopWithoutAStoreEntryHasEveryRight) {
    // Replaces the store from the constructor, so that user 1 is gone and the sysop has no entry
    // to be read from.
    harness::WriteUsersText(fixture_, "[user 2]\nname = Ann Able\n");
    // Asks for level 32767 with all 32 flag bits set, then moves to area 9, so there is a change
    // that could wrongly be saved as a new user.
    const harness::RunResult run =
        Run({"data", "+", "access", "32767", "0xFFFFFFFF", "+", "setarea", "9", "9"}, "");
    EXPECT_TRUE(run.Logged("user \"Sam Sysop\" area 1 group 0")) << run.output;
    EXPECT_TRUE(run.Logged("access 1"));
    int users = 0;
    std::string error;
    const std::optional<config::UserStore> store = harness::OpenUsers(fixture_);
    ASSERT_TRUE(store && store->ForEach([&](const config::User &) { ++users; }, &error)) << error;
    EXPECT_EQ(users, 1) << "a sysop the store does not hold keeps nothing";
    EXPECT_EQ(Stored(2).name, "Ann Able");
}

TEST_F(Caller, TheAreaAndGroupThePlugInsLeftAreKept) {
    Run({"setarea", "7", "4"}, "Annie");
    EXPECT_EQ(Stored(2).current_area, 7);
    EXPECT_EQ(Stored(2).current_group, 4);
    EXPECT_EQ(Stored(2).flag_word, 2u) << "the rest of the user stays";
    EXPECT_EQ(Stored(1).current_area, 2) << "other users stay";

    // Needs the run above: the store now holds 7 and 4 rather than the 5 and 3 of kUsers, so a
    // reset to either the old values or a default would show.
    Run({"log", "nothing moves"}, "Ann Able");
    EXPECT_EQ(Stored(2).current_area, 7) << "a run that moves nothing keeps where he was";
    EXPECT_EQ(Stored(2).current_group, 4);
}

TEST_F(Caller, AreaFilesAreWrittenFromTheDescriptionAtEveryStart) {
    const fs::path areas = fixture_.root() / "D" / "PB" / "MESSAGES.PB";
    const fs::path groups = fixture_.root() / "D" / "PB" / "MGROUPS.PB";
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() +
                                             "[group 1]\nname = Local\n"
                                             "[area 1]\nname = General\njam = msgbase/general\n");
    Run({"log", "one"}, "");
    EXPECT_EQ(fs::file_size(areas), 500u);
    EXPECT_EQ(fs::file_size(groups), 100u);
    // Area 2 is left out on purpose. Records stand at their area number less one, so the highest
    // number sets the size: 3 * 500 = 1500 bytes.
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() +
                                             "[group 1]\nname = Local\n"
                                             "[area 1]\nname = General\njam = msgbase/general\n"
                                             "[area 3]\nname = Third\njam = msgbase/third\n");
    Run({"log", "two"}, "");
    const std::string bytes = harness::ReadWhole(areas);
    ASSERT_EQ(bytes.size(), 1500u);
    // Area 3 starts at byte 1000 and its name 4 bytes into the record, at 1004; the comparison
    // also needs the zero byte that ends the name.
    EXPECT_STREQ(bytes.c_str() + 2 * 500 + 4, "Third");
    EXPECT_EQ(bytes[500 + 4], '\0') << "area 2 is a record not in use";
}

TEST_F(Caller, AreaFileOfBrokenRecordsIsLoggedAndWrittenAgain) {
    const fs::path areas = fixture_.root() / "D" / "PB" / "MESSAGES.PB";
    fixture_.WriteHostFile("system.ini", harness::DefaultSystemIni() +
                                             "[area 1]\nname = General\njam = msgbase/general\n");
    // No run has come before in this test, so the folder is made here for the broken file.
    fs::create_directories(areas.parent_path());
    // 777 is one record of 500 and 277 bytes over, so the size alone shows the file is broken.
    fixture_.WriteHostFile("D/PB/MESSAGES.PB", std::string(777, 'x'));
    const harness::RunResult run = Run({"log", "on"}, "");
    EXPECT_TRUE(run.Logged("MESSAGES.PB held 777 bytes, not whole records of 500; written again "
                           "from the system description"))
        << run.log;
    EXPECT_EQ(fs::file_size(areas), 500u);
    EXPECT_EQ(run.log.find("MGROUPS.PB held"), std::string::npos) << "a good file is not reported";
}

}  // namespace
