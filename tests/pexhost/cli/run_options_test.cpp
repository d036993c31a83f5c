// The options of `pexhost run`.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pexhost/cli/run_options.h"

namespace cli {
namespace {

TEST(RunOptions, Parsed) {
    RunOptions options;
    std::string error;
    ASSERT_TRUE(ParseRunOptions({"--system", "/sys", "--user=Ann", "--node", "4", "--remote",
                                 "--cp437", "--keys", "k", "--screen=s", "--attrs", "a",
                                 "--trace", "t", "--epoch", "1700000000", "PELLIX", "7", "--x",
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
    EXPECT_EQ(options.plugin, "PELLIX");
    EXPECT_EQ(options.arguments, (std::vector<std::string>{"7", "--x", "-y"}));
}

TEST(RunOptions, Defaults) {
    setenv("PEXHOST_SYSTEM", "/from/environment", 1);
    RunOptions options;
    std::string error;
    ASSERT_TRUE(ParseRunOptions({"--", "-odd-name"}, &options, &error)) << error;
    EXPECT_EQ(options.system, "/from/environment");
    EXPECT_EQ(options.node, 1);
    EXPECT_EQ(options.user, "");
    EXPECT_FALSE(options.remote);
    EXPECT_EQ(options.plugin, "-odd-name");
    unsetenv("PEXHOST_SYSTEM");
    RunOptions here;
    ASSERT_TRUE(ParseRunOptions({"X"}, &here, &error));
    EXPECT_EQ(here.system, std::filesystem::current_path());
}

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
        {{"--screen", "s", "X"}, "--screen, --attrs, --trace and --epoch belong to a headless run (--keys)"},
        {{"--epoch", "5", "X"}, "--screen, --attrs, --trace and --epoch belong to a headless run (--keys)"},
    };
    for (const auto &row : rows) {
        RunOptions options;
        std::string error;
        EXPECT_FALSE(ParseRunOptions(row.words, &options, &error));
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
}  // namespace cli
