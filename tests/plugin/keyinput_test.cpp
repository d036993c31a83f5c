// The key module (support/keyinput) as plug-ins meet it: PEXTEST.PEX runs it headless on a
// fixture system, and the trace tells what ReadKey returned and what the idle method did.
// g++ 12 with the sanitizers warns falsely of an uninitialized std::function inside <regex>
// (its automaton's states); the warning is off for this file alone.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "tests/harness/harness.h"

namespace {

using harness::Fixture;
using harness::RunOptions;
using harness::RunResult;

// Both paths are DOS paths as the plug-in sees them; fixture_.HostPath turns them into paths
// std::remove can use. This file holds the cursor mode as a digit and CR LF, "1\r\n" or "2\r\n",
// when Alt-K writes it.
constexpr const char *kCursorFile = "D:\\PB\\PEX\\BRAMLOCK.CRS";
constexpr const char *kIdleFile = "D:\\PB\\PEX\\BRAMLOCK.INI";

// GoogleTest builds a new KeyInput, and so a new fixture_, for each test. Within one test all runs
// share it: a mode file stored by one run is read by the next, which AltKTogglesTheModeAndStoresIt
// needs and the table loops must undo.
class KeyInput : public ::testing::Test {
protected:
    KeyInput() { fixture_.InstallPlugin("PEXTEST.PEX"); }

    // The command words follow the plug-in's name, so {"readkey", "1"} runs "pextest readkey 1".
    // Scripts that use "remote" keys or "hangup" pass remote = true.
    RunResult Run(std::vector<std::string> command, std::string keys, bool remote = false) {
        RunOptions options;
        options.command = {"pextest"};
        options.command.insert(options.command.end(), command.begin(), command.end());
        options.keys = std::move(keys);
        if (remote) options.host_options.push_back("--remote");
        return fixture_.Run(options);
    }

    // The keys ReadKey returned, as "key XX local L remote R".
    static std::vector<std::string> Keys(const RunResult &run) {
        // Log order is kept, so comparing the whole vector also catches a missing, extra or
        // swapped key. rfind with position 0 matches at the start of the text only.
        std::vector<std::string> keys;
        for (const auto &text : run.Logs()) {
            if (text.rfind("key ", 0) == 0) keys.push_back(text);
        }
        return keys;
    }

    Fixture fixture_;
};

struct EndCounts {
    double seconds = -1;
    long delays = -1, slices_2f = -1, slices_15 = -1;
};

// Gives the first end line of PEXTEST.PEX in the trace, or nullopt when none matches; callers
// assert on it before they read the counts. regex_match must match the whole line, so a change to
// the line's format makes this return nullopt.
std::optional<EndCounts> EndOf(const RunResult &run) {
    // Static, so that the pattern is compiled once and not for every call.
    static const std::regex end(
        R"(end PEXTEST\.PEX t=([0-9.]+) delays=(\d+) slices_2f=(\d+) slices_15=(\d+))");
    for (const auto &line : run.trace) {
        std::smatch m;
        if (std::regex_match(line, m, end)) {
            return EndCounts{std::stod(m[1]), std::stol(m[2]), std::stol(m[3]), std::stol(m[4])};
        }
    }
    return std::nullopt;
}

// Up tells the modes apart. In mode 1 the hook takes it and the first key is FC; in mode 2 Up is
// dropped and the first key is the x after it, 78. The rows show that leading digits worth 2
// select mode 2 ("002", "2abc"), while 3, an empty file and no file all behave as mode 1.
TEST_F(KeyInput, CursorModeFileDecidesWhetherTheHookTakesUp) {
    const struct {
        const char *name;
        std::optional<std::string> file;
        const char *first_key;
    } rows[] = {
        {"2", "2\r\n", "key 78 local 1 remote 0"},
        {"002", "002\r\n", "key 78 local 1 remote 0"},
        {"2abc", "2abc\r\n", "key 78 local 1 remote 0"},
        {"3", "3\r\n", "key FC local 1 remote 0"},
        {"empty", "", "key FC local 1 remote 0"},
        {"missing", std::nullopt, "key FC local 1 remote 0"},
    };
    for (const auto &row : rows) {
        // The file of the row before would otherwise still be there for "missing". The result is
        // ignored, since on the first row there is nothing to remove.
        std::remove(fixture_.HostPath(kCursorFile).c_str());
        if (row.file) fixture_.WriteFile(kCursorFile, *row.file);
        const RunResult run = Run({"readkey", "1"}, "up \"x\"");
        // An assertion that stops the test, because the next line indexes the first key.
        ASSERT_EQ(Keys(run).size(), 1u) << row.name << "\n" << run.output;
        EXPECT_EQ(Keys(run)[0], row.first_key) << row.name;
        EXPECT_EQ(fixture_.Exists(kCursorFile), row.file.has_value())
            << row.name << ": the cursor mode file is only written by Alt-K";
    }
}

TEST_F(KeyInput, AltKTogglesTheModeAndStoresIt) {
    // No mode file exists yet, so the run starts in mode 1 and Alt-K moves it to 2. Alt-K itself
    // is never returned: the single ReadKey gets the x.
    RunResult run = Run({"readkey", "1"}, "altk \"x\"");
    EXPECT_EQ(fixture_.ReadFile(kCursorFile), "2\r\n");
    EXPECT_EQ(Keys(run), std::vector<std::string>{"key 78 local 1 remote 0"});

    run = Run({"readkey", "2"}, "up \"y\"");  // mode 2 from the file: Up is not the plug-in's
    EXPECT_EQ(Keys(run), std::vector<std::string>{"key 79 local 1 remote 0"});

    // Starts in mode 2 from the file: the first Alt-K goes to 1, so Up comes back as FC, and the
    // second goes to 2 again, which is what the file holds at the end.
    run = Run({"readkey", "2"}, "altk up altk \"x\"");
    EXPECT_EQ(fixture_.ReadFile(kCursorFile), "2\r\n");
    EXPECT_EQ(Keys(run), (std::vector<std::string>{"key FC local 1 remote 0", "key 78 local 1 remote 0"}));
}

TEST_F(KeyInput, AltKTwiceComesBackToModeOne) {
    const RunResult run = Run({"readkey", "1"}, "altk altk \"x\"");
    EXPECT_EQ(fixture_.ReadFile(kCursorFile), "1\r\n");
    EXPECT_EQ(Keys(run), std::vector<std::string>{"key 78 local 1 remote 0"});
}

TEST_F(KeyInput, LocalCursorKeysInModeOne) {
    const RunResult run = Run({"readkey", "8"}, "up down left right ins del esc tab");
    EXPECT_EQ(Keys(run), (std::vector<std::string>{
                             "key FC local 1 remote 0", "key FD local 1 remote 0",
                             "key FF local 1 remote 0", "key FE local 1 remote 0",
                             "key 16 local 1 remote 0", "key 7F local 1 remote 0",
                             "key 1B local 1 remote 0", "key 09 local 1 remote 0"}));
}

TEST_F(KeyInput, ModeTwoLeavesOnlyEscToTheHook) {
    fixture_.WriteFile(kCursorFile, "2\r\n");
    // Up, Del and Home are extended keys the hook leaves: the host drops them. Tab is a
    // character key: it arrives as a plain key.
    const RunResult run = Run({"readkey", "3"}, "up del home esc tab \"q\"");
    // Six keys are scripted but three are read, so an Up, Del or Home that came through would push
    // the later keys out of this list.
    EXPECT_EQ(Keys(run), (std::vector<std::string>{"key 1B local 1 remote 0",
                                                   "key 09 local 1 remote 0",
                                                   "key 71 local 1 remote 0"}));
}

// A key normally carries the flag of its side, but a letter mapped to a cursor key carries
// neither: "A" gives FC with both flags 0. The byte 7F typed as text becomes 08, while the Del key
// gives 7F. The two waits bracket the Esc wait: 0.05 keeps the sequence whole, 0.2 splits it and
// Esc arrives alone.
TEST_F(KeyInput, RemoteKeys) {
    const struct {
        const char *keys;
        const char *result;
    } rows[] = {
        {"remote down", "key FD local 0 remote 1"},
        {"remote up", "key FC local 0 remote 1"},
        {"remote esc", "key 1B local 0 remote 1"},
        // Quoted text arrives as a terminal sends it: a sequence typed so is one key, unless a
        // wait longer than the Esc wait parts it.
        {"remote \"\\e[C\"", "key FE local 0 remote 1"},
        {"remote \"\\e\" wait 0.2 \"[C\"", "key 1B local 0 remote 1"},
        {"remote \"\\e\" wait 0.05 \"[C\"", "key FE local 0 remote 1"},
        {"remote \"\\x7f\"", "key 08 local 0 remote 1"},
        {"remote del", "key 7F local 0 remote 1"},
        {"remote ins", "key 16 local 0 remote 1"},
        {"remote \"\u00f6\"", "key 94 local 0 remote 1"},
        {"remote \"A\"", "key FC local 0 remote 0"},
        {"remote \"5\"", "key 35 local 0 remote 1"},
        {"remote \"z\"", "key 7A local 0 remote 1"},
        {"remote enter", "key 0D local 0 remote 1"},
    };
    for (const auto &row : rows) {
        const RunResult run = Run({"readkey", "1"}, row.keys, true);
        EXPECT_EQ(Keys(run), std::vector<std::string>{row.result}) << row.keys << "\n"
                                                                   << run.output;
    }
}

// Nine keys from each side make the 18 reads. 8 and A give FC, 2 and B give FD, 6 and C give FE, 4
// and D give FF, all with both flags 0, so one list serves both sides. 5 is not mapped: it stays
// 35 and keeps the flag of its side.
TEST_F(KeyInput, DigitAndLetterMapsFromBothSides) {
    const RunResult run =
        Run({"readkey", "18"}, "\"824ABCD65\" remote \"824ABCD65\"", true);
    const std::vector<std::string> one_side = {
        "key FC local 0 remote 0", "key FD local 0 remote 0", "key FF local 0 remote 0",
        "key FC local 0 remote 0", "key FD local 0 remote 0", "key FE local 0 remote 0",
        "key FF local 0 remote 0", "key FE local 0 remote 0"};
    std::vector<std::string> expected = one_side;
    expected.push_back("key 35 local 1 remote 0");
    expected.insert(expected.end(), one_side.begin(), one_side.end());
    expected.push_back("key 35 local 0 remote 1");
    EXPECT_EQ(Keys(run), expected);
}

// One idle call per row, measured by the end line. Each slice costs 1 ms, so 90 slices take 0.090.
// With MULTITSK 0 the delay is STRENGTH * 100 + 50 ms: 3 gives 350, 32 gives 3250, and -9 would
// give -850. With MULTITSK 5 it is STRENGTH * 100 + 1 ms: 1 gives 101, 65 gives 6501. MULTITSK 9
// does nothing at all.
TEST_F(KeyInput, IdleMethods) {
    const struct {
        const char *name;
        std::optional<std::string> ini;
        double seconds;
        long delays, slices_2f, slices_15;
    } rows[] = {
        {"MULTITSK 3 STRENGTH 2", "MULTITSK=3\r\nSTRENGTH=2\r\n", 0.090, 0, 0, 90},
        {"MULTITSK 1 STRENGTH 0", "MULTITSK=1\r\nSTRENGTH=0\r\n", 0.001, 0, 1, 0},
        {"MULTITSK 2 STRENGTH 1", "[idle]\r\nMULTITSK = 2\r\nSTRENGTH = 1\r\n", 0.004, 0, 4, 0},
        {"MULTITSK 4 alone", "multitsk=4\r\n", 0.002, 0, 2, 0},
        {"no BRAMLOCK.INI", std::nullopt, 0.050, 1, 0, 0},
        {"MULTITSK 0 STRENGTH 3", "MULTITSK=0\r\nSTRENGTH=3\r\n", 0.350, 1, 0, 0},
        {"MULTITSK 5 STRENGTH 1", "MULTITSK=5\r\nSTRENGTH=1\r\n", 0.101, 1, 0, 0},
        {"MULTITSK 9", "MULTITSK=9\r\n", 0.000, 0, 0, 0},
        // A value buffer of three bytes: two digits.
        {"STRENGTH 100 is read as 10", "MULTITSK=1\r\nSTRENGTH=100\r\n", 0.011, 0, 11, 0},
        {"STRENGTH 328 is read as 32, never wrapped", "MULTITSK=0\r\nSTRENGTH=328\r\n", 3.250,
         1, 0, 0},
        {"STRENGTH 655 is read as 65", "MULTITSK=5\r\nSTRENGTH=655\r\n", 6.501, 1, 0, 0},
        // A negative delay is none; the host still gives a time slice away.
        {"STRENGTH -9 makes no negative delay", "MULTITSK=0\r\nSTRENGTH=-9\r\n", 0.001, 1, 0,
         0},
    };
    for (const auto &row : rows) {
        // Clears the settings of the row before, which the row without a BRAMLOCK.INI would
        // otherwise read.
        std::remove(fixture_.HostPath(kIdleFile).c_str());
        if (row.ini) fixture_.WriteFile(kIdleFile, *row.ini);
        // The script holds a key far ahead, so that nothing cuts the waits short.
        const RunResult run = Run({"idle", "1"}, "wait 100 \"x\"");
        const auto end = EndOf(run);
        ASSERT_TRUE(end) << row.name << "\n" << run.output;
        // The tolerance is half of one slice's 1 ms, so a single slice too many or too few fails.
        EXPECT_NEAR(end->seconds, row.seconds, 0.0005) << row.name;
        EXPECT_EQ(end->delays, row.delays) << row.name;
        EXPECT_EQ(end->slices_2f, row.slices_2f) << row.name;
        EXPECT_EQ(end->slices_15, row.slices_15) << row.name;
    }
}

TEST_F(KeyInput, EveryPassOfReadKeyReleasesNinetySlices) {
    fixture_.WriteFile(kIdleFile, "MULTITSK=3\r\nSTRENGTH=2\r\n");
    const RunResult run = Run({"readkey", "1"}, "wait 1 \"x\"");
    const auto end = EndOf(run);
    ASSERT_TRUE(end) << run.output;
    EXPECT_EQ(Keys(run), std::vector<std::string>{"key 78 local 1 remote 0"});
    // More than 90 proves that ReadKey idled more than once before the key came; the remainder of
    // 0 below proves that no pass stopped partway through its 90 slices.
    EXPECT_GT(end->slices_15, 90);
    EXPECT_EQ(end->slices_15 % 90, 0);
    EXPECT_EQ(end->delays, 0);
}

TEST_F(KeyInput, CarrierLossEndsTheWait) {
    // Two reads are asked for, so the second ReadKey is waiting when the carrier drops; the text
    // after the hangup must not reach it.
    const RunResult run = Run({"readkey", "2"}, "remote \"q\" hangup \"never\"", true);
    EXPECT_EQ(Keys(run), std::vector<std::string>{"key 71 local 0 remote 1"});
    EXPECT_TRUE(run.Traced("hangup"));
    EXPECT_FALSE(run.Logged("done")) << "the plug-in ends inside ReadKey";
    EXPECT_EQ(run.TraceStarting("end PEXTEST.PEX").size(), 1u);
}

TEST_F(KeyInput, InactivityEndsReadKeyAfter300Seconds) {
    RunResult run = Run({"readkey", "1"}, "wait 299 \"x\"");
    EXPECT_EQ(Keys(run), std::vector<std::string>{"key 78 local 1 remote 0"});
    EXPECT_TRUE(run.Logged("done"));

    // The waits add up to 598.5 seconds, so a limit counted over the whole run would end it before
    // the y.
    run = Run({"readkey", "2"}, "wait 299 \"x\" wait 299.5 \"y\"");
    EXPECT_EQ(Keys(run), (std::vector<std::string>{"key 78 local 1 remote 0",
                                                   "key 79 local 1 remote 0"}))
        << "each ReadKey counts its own 300 seconds";

    run = Run({"readkey", "1"}, "wait 301 \"x\"");
    EXPECT_TRUE(Keys(run).empty());
    EXPECT_FALSE(run.Logged("done"));
    EXPECT_FALSE(run.Traced("script-end")) << "ReadKey ended the plug-in itself";
    const auto end = EndOf(run);
    ASSERT_TRUE(end);
    // The end falls before the key at 301 seconds, so it was the limit of 300 that ended the wait
    // and not the key.
    EXPECT_GE(end->seconds, 300.0);
    EXPECT_LT(end->seconds, 301.0);
}

TEST_F(KeyInput, ScriptEndEndsTheRun) {
    // Five reads but only one key: when the script runs out, the host ends the run during the
    // second ReadKey, so "done" is not logged.
    const RunResult run = Run({"readkey", "5"}, "\"a\"");
    EXPECT_EQ(Keys(run), std::vector<std::string>{"key 61 local 1 remote 0"});
    EXPECT_TRUE(run.Traced("script-end"));
    EXPECT_FALSE(run.Logged("done"));
}

TEST_F(KeyInput, NestedRunThenTheOuterHookIsInForceAgain) {
    // The inner run switches its own hook to mode 2; back in the outer run, the outer's hook
    // (mode 1) takes Up again.
    const RunResult run = Run({"nest", "PEXTEST", "readkey", "1"}, "altk \"a\" up");
    EXPECT_EQ(Keys(run), (std::vector<std::string>{"key 61 local 1 remote 0",
                                                   "key FC local 1 remote 0"}))
        << run.output;
    EXPECT_TRUE(run.Logged("back"));
    // The file keeps the mode the inner run stored, although the outer run has just taken Up in
    // mode 1: the outer hook goes on with its own mode and does not take over the stored one.
    EXPECT_EQ(fixture_.ReadFile(kCursorFile), "2\r\n");
    // One start for the outer run and one for the nested run.
    EXPECT_EQ(run.TraceStarting("start PEXTEST.PEX").size(), 2u);
}

}  // namespace
