// The host's editors: line input, yes/no, wait for keys, wait for Enter.
#include "tests/pexhost/services/pextest_fixture.h"

namespace {

using Editors = PexTestRun;

// Each row gives the longest length, the mode and the keys, and the line the plug-in must log. The
// third character is the last that fits when max is 3, and with max 0 only an empty line can be
// entered. Mode 3 lets digits through and drops the rest; mode 0x82 gives capitals, the umlaut
// included. Backspace on an empty line and cursor up change nothing. In "ab\x7fc" with del after
// it, both erase backwards: "ab", "a", "ac", "a".
TEST_F(Editors, LineInput) {
    const struct {
        const char *max, *mode, *keys;
        const char *result;
        // Rows that leave this out run at the local keyboard; the others get "--remote" and keys
        // that arrive as a caller's bytes.
        bool remote = false;
    } rows[] = {
        {"10", "0", "\"hello\" enter", "input \"hello\""},
        {"3", "0", "\"abcd\" enter", "input \"abc\""},
        {"10", "3", "\"1a2 b3\" enter", "input \"123\""},
        {"10", "0x82", "\"ab\u00e4z\" enter", "input \"AB\u00c4Z\""},
        {"10", "0", "\"abc\" bksp \"d\" enter", "input \"abd\""},
        {"10", "0", "bksp \"x\" enter", "input \"x\""},
        {"10", "0", "up \"k\" enter", "input \"k\""},
        {"0", "0", "\"a\" enter", "input \"\""},
        {"10", "0", "remote \"hi\" enter", "input \"hi\"", true},
        {"10", "0", "remote up \"k\" enter", "input \"k\"", true},
        // An escape sequence split by a pause shorter than the Esc wait is still one key.
        {"10", "0", "remote \"a\" \"\\e\" wait 0.05 \"[Ab\" enter", "input \"ab\"", true},
        {"10", "0", "remote \"a\\e[1;5Db\" enter", "input \"ab\"", true},
        {"10", "0", "remote \"ab\\x7fc\" del enter", "input \"a\"", true},
        {"10", "0", "remote \"J\u00f6rg\" enter", "input \"J\u00f6rg\"", true},
    };
    for (const auto &row : rows) {
        const harness::RunResult run =
            Run({"input", row.max, row.mode}, row.keys,
                row.remote ? std::vector<std::string>{"--remote"} : std::vector<std::string>{});
        EXPECT_TRUE(run.Logged(row.result)) << row.keys << "\n" << run.output;
        // Shows that the plug-in went on to its own end after the input returned.
        EXPECT_TRUE(run.Logged("done")) << row.keys;
    }
}

// The result alone would not show a wrong screen, so the row is read three times: before the
// backspace, after it and at the end. "he" in the second snapshot means the erased letter is gone
// from the screen too.
TEST_F(Editors, LineInputEchoesAndErases) {
    const harness::RunResult run = Run({"input", "20", "0"}, "\"hel\" snap bksp snap \"p\" enter");
    EXPECT_EQ(run.Snap(1).Row(1), "hel");
    EXPECT_EQ(run.Snap(2).Row(1), "he");
    EXPECT_EQ(run.End().Row(1), "hep");
    EXPECT_TRUE(run.Logged("input \"hep\""));
}

// The keys run out with the line unfinished. The run must then end once, within the prompt:
// nothing is returned to the plug-in, so "done" is not logged.
TEST_F(Editors, ScriptEndDuringLineInputEndsTheRun) {
    const harness::RunResult run = Run({"input", "20", "0"}, "\"ab\"");
    EXPECT_TRUE(run.Traced("script-end"));
    EXPECT_FALSE(run.Logged("done"));
    EXPECT_EQ(run.TraceStarting("end PEXTEST.PEX").size(), 1u);
}

// The default is the capital letter in the brackets, and Enter takes it. A "y" or "n" in either
// case answers at once without Enter, and other keys such as "q5" are passed over. The chosen word
// is shown after the prompt.
TEST_F(Editors, YesNo) {
    const struct {
        const char *default_answer, *keys, *result, *shown;
    } rows[] = {
        {"1", "enter", "yesno 1", "[Y/n] Yes"},
        {"0", "enter", "yesno 0", "[y/N] No"},
        {"0", "\"y\"", "yesno 1", "[y/N] Yes"},
        {"1", "\"N\"", "yesno 0", "[Y/n] No"},
        {"1", "\"q5\" \"n\"", "yesno 0", "[Y/n] No"},
    };
    for (const auto &row : rows) {
        const harness::RunResult run = Run({"yesno", row.default_answer}, row.keys);
        EXPECT_TRUE(run.Logged(row.result)) << row.keys;
        EXPECT_EQ(run.End().Row(1), std::string(" ") + row.shown) << row.keys;
    }
}

// "x" is not in the list and is skipped; "n" matches and comes back as "N", in the case of the
// list and not of the key.
TEST_F(Editors, WaitKeysAnswersTheKeyAsListed) {
    const harness::RunResult run = Run({"waitkeys", "YN"}, "\"x\" \"n\"");
    EXPECT_TRUE(run.Logged("waitkeys N"));
}

// A key other than Enter leaves the prompt standing, which the second snapshot shows; Enter then
// removes it, so the row is empty at the end.
TEST_F(Editors, WaitEnterShowsItsPromptUntilEnter) {
    const harness::RunResult run = Run({"waitenter"}, "snap \"x\" snap enter");
    EXPECT_EQ(run.Snap(1).Row(1), "Press Enter to continue");
    EXPECT_EQ(run.Snap(2).Row(1), "Press Enter to continue");
    EXPECT_EQ(run.End().Row(1), "");
    EXPECT_TRUE(run.Logged("entered"));
}

// All four prompts share a limit of 300 seconds without a key, tested from just below and just
// above.
TEST_F(Editors, APromptWithoutAKeyForTheKeyRoutinesLimitEndsTheCall) {
    const struct {
        std::vector<std::string> command;
        const char *key;     // what the prompt takes
        const char *result;  // logged when the key came in time
    } rows[] = {
        {{"input", "10", "0"}, "\"y\" enter", "input \"y\""},
        {{"yesno", "0"}, "\"y\"", "yesno 1"},
        {{"waitkeys", "YN"}, "\"y\"", "waitkeys Y"},
        {{"waitenter"}, "enter", "entered"},
    };
    for (const auto &row : rows) {
        const std::string what = row.command[0];
        // 299 seconds of silence, then the key: the prompt takes it.
        const harness::RunResult in_time = Run(row.command, std::string("wait 299 ") + row.key);
        EXPECT_TRUE(in_time.Logged(row.result)) << what << "\n" << in_time.output;
        // Silence to the limit ends the call at 300 seconds; the key after it never arrives.
        const harness::RunResult idle = Run(row.command, std::string("wait 301 ") + row.key);
        EXPECT_FALSE(idle.Logged(row.result)) << what;
        // The time is part of the prefix, so the end must come at 300.0 and not when the script's
        // wait runs out at 301.
        const std::vector<std::string> end = idle.TraceStarting("end PEXTEST.PEX t=300.0");
        EXPECT_EQ(end.size(), 1u) << what << "\n" << idle.output;
        // Tells this end from the one where a script has no more keys.
        EXPECT_FALSE(idle.Traced("script-end")) << what;
    }
}

// 250 and 250 seconds make 500, well over the limit of 300, but neither silence reaches it alone,
// because "a" starts the count again.
TEST_F(Editors, EveryKeyStartsTheLimitAgain) {
    const harness::RunResult run = Run({"input", "10", "0"}, "wait 250 \"a\" wait 250 \"b\" enter");
    EXPECT_TRUE(run.Logged("input \"ab\"")) << run.output;
}

}  // namespace
