// The options of `pexhost run`.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pexhost/call/host_setup.h"
#include "pexhost/cli/run_options.h"

namespace cli {
namespace {

// Both ways to give a value stand in one command line, "--user=Ann" and "--node 4". The first bare
// word, PELLIX, is the plug-in and ends the host's own options.
TEST(RunOptions, Parsed) {
    RunOptions options;
    std::string error;
    ASSERT_TRUE(ParseRunOptions({"--system", "/sys", "--user=Ann", "--node", "4", "--remote",
                                 "--cp437", "--keys", "k", "--screen=s", "--attrs", "a",
                                 "--trace", "t", "--epoch", "1700000000", "--no-screen-changes",
                                 "--line-speed=2400", "--record", "r", "PELLIX", "7", "--x",
                                 "-y"},
                                &options, &error))
        << error;
    EXPECT_EQ(options.system, "/sys");
    EXPECT_EQ(options.user, "Ann");
    EXPECT_EQ(options.node, 4);
    EXPECT_TRUE(options.remote);
    EXPECT_TRUE(options.cp437);
    EXPECT_EQ(options.keys, "k");
    EXPECT_EQ(options.screen, "s");
    EXPECT_EQ(options.attrs, "a");
    EXPECT_EQ(options.trace, "t");
    EXPECT_EQ(options.epoch, 1700000000);
    EXPECT_TRUE(options.no_screen_changes);
    EXPECT_EQ(options.line_speed, 2400);
    EXPECT_EQ(options.record, "r");
    EXPECT_EQ(options.plugin, "PELLIX");
    // Words after the plug-in's name are its own even with a dash in front: "--x" lands here,
    // where before the name it would be an unknown option.
    EXPECT_EQ(options.arguments, (std::vector<std::string>{"7", "--x", "-y"}));
}

TEST(RunOptions, Defaults) {
    // Must be set before the parse, which falls back on it when --system is not given; the 1
    // overwrites a value the test run inherited.
    setenv("PEXHOST_SYSTEM", "/from/environment", 1);
    RunOptions options;
    std::string error;
    // After "--" a word is the plug-in's name even if it begins with a dash.
    ASSERT_TRUE(ParseRunOptions({"--", "-odd-name"}, &options, &error)) << error;
    EXPECT_EQ(options.system, "/from/environment");
    EXPECT_EQ(options.node, 1);
    EXPECT_EQ(options.user, "");
    EXPECT_FALSE(options.remote);
    EXPECT_FALSE(options.no_screen_changes);
    EXPECT_FALSE(options.line_speed);
    EXPECT_EQ(options.plugin, "-odd-name");
    // The environment belongs to the whole process, so the variable has to go before the second
    // parse can show the last fallback, the current directory.
    unsetenv("PEXHOST_SYSTEM");
    RunOptions here;
    ASSERT_TRUE(ParseRunOptions({"X"}, &here, &error));
    EXPECT_EQ(here.system, std::filesystem::current_path());
}

// The numbers sit at the edges: 0 is just below the lowest node and 299 just below the lowest
// speed, while "2x" shows that digits with a tail are refused, not read as 2.
TEST(RunOptions, Faults) {
    const struct {
        std::vector<std::string> words;
        const char *error;
    } rows[] = {
        {{}, "the plug-in to run is missing"},
        {{"--node", "0", "X"}, "--node needs a number from 1 to 9999"},
        {{"--node", "2x", "X"}, "--node needs a number from 1 to 9999"},
        {{"--node"}, "--node needs a value"},
        {{"--epoch", "-5", "X"}, "--epoch needs seconds since 1970"},
        {{"--bogus", "X"}, "unknown option --bogus"},
        {{"--line-speed", "fast", "X"},
         "--line-speed needs 0 or bits a second from 300 to 10000000"},
        {{"--line-speed", "299", "X"},
         "--line-speed needs 0 or bits a second from 300 to 10000000"},
        {{"--record"}, "--record needs a value"},
        {{"--screen", "s", "X"}, "--screen, --attrs, --trace and --epoch belong to a headless run (--keys)"},
        {{"--epoch", "5", "X"}, "--screen, --attrs, --trace and --epoch belong to a headless run (--keys)"},
    };
    for (const auto &row : rows) {
        // Fresh for each row, so that a message left by one row cannot pass for the next one's.
        RunOptions options;
        std::string error;
        EXPECT_FALSE(ParseRunOptions(row.words, &options, &error));
        EXPECT_EQ(error, row.error);
    }
}

// A line that is not remote is Direct whatever the screen settings. A remote one is Changes only
// if the system and the caller's options both allow it, else Buffered.
TEST(RunOptions, TheLineOfACaller) {
    using session::LineMode;
    const struct {
        bool system_changes;
        int system_speed;
        bool remote;
        bool changes;                 // not --no-screen-changes
        // Empty leaves a remote line at the system's speed and a local one at 0. A given value
        // wins on both: 0 lifts a system speed of 2400, and 9600 holds even locally.
        std::optional<int> speed;     // --line-speed
        LineMode mode;
        int64_t bits_per_second;
    } rows[] = {
        {true, 0, true, true, {}, LineMode::Changes, 0},
        {false, 0, true, true, {}, LineMode::Buffered, 0},
        {true, 0, true, false, {}, LineMode::Buffered, 0},
        {true, 0, false, true, {}, LineMode::Direct, 0},
        {true, 2400, true, true, {}, LineMode::Changes, 2400},
        {true, 2400, false, true, {}, LineMode::Direct, 0},
        {true, 2400, true, true, 0, LineMode::Changes, 0},
        {true, 0, false, true, 9600, LineMode::Direct, 9600},
    };
    for (const auto &row : rows) {
        config::System system;
        system.screen_changes = row.system_changes;
        system.line_speed = row.system_speed;
        const session::LineSettings line =
            call::LineFor(system, row.remote, row.changes, row.speed);
        // A failure prints the three flags run together, "truetruefalse" for the second row.
        EXPECT_EQ(line.mode, row.mode) << row.remote << row.changes << row.system_changes;
        EXPECT_EQ(line.bits_per_second, row.bits_per_second) << row.system_speed;
    }
}

}  // namespace
}  // namespace cli
