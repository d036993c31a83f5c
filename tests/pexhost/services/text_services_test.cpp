// Text comparison, the log, the data block, access, the clock, carrier, finish notice, and
// handles the host never gave out.
#include "tests/harness/users.h"
#include "tests/pexhost/services/pextest_fixture.h"

namespace {

using Services = PexTestRun;

// Runs PEXTEST commands through the shared fixture, one host run for each Run call, and compares
// what the plug-in logged, what the host traced and what reached the system log. Several commands
// can share a run when "+" stands between them, which lets a test see one command's effect on the
// next. The backslashes are doubled in the C++ text, so escapes such as \x84 reach the plug-in as
// typed characters.
TEST_F(Services, CompareTextIgnoresCase) {
    const struct {
        const char *a, *b, *result;
    } rows[] = {
        {"abc", "ABC", "compare 0 0"},     {"abc", "abd", "compare -1 -1"},
        {"abcX", "ABCy", "compare -1 0"},  {"ab", "abc", "compare -1 -1"},
        {"b", "A", "compare 1 1"},         {"\\x84\\x94", "\\x8E\\x99", "compare 0 0"},
        {"", "", "compare 0 0"},
    };
    // The second number leaves out the fourth character: abcX against ABCy gives -1 for the first
    // number but 0 for the second, while ab against abc differs in both. In CP437 the bytes 84 94
    // and 8E 99 are the small and capital forms of two umlauts, so case is ignored beyond ASCII
    // too.
    for (const auto &row : rows) {
        const harness::RunResult run = Run({"compare", row.a, row.b});
        EXPECT_TRUE(run.Logged(row.result)) << row.a << " " << row.b << "\n" << run.output;
    }
}

TEST_F(Services, LogLines) {
    const harness::RunResult run = Run({"log", "hello \\xC4 \\x84", "+", "log", "two\\nlines"}, "",
                                       {"--node", "3"});
    // The CP437 bytes C4 and 84 come out as Unicode text, and a line feed as the four characters
    // \x0A, so one log call stays one line.
    EXPECT_TRUE(run.Traced("log 5 \"hello \u2500 \u00e4\""));
    EXPECT_TRUE(run.Traced("log 5 \"two\\x0Alines\""));
    EXPECT_NE(run.log.find("2023-11-14 22:13:20 [3] hello \u2500 \u00e4\n"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("2023-11-14 22:13:20 [3] two\\x0Alines\n"), std::string::npos);
}

TEST_F(Services, DataBlock) {
    // The users text must be in place before the run that names Ann with --user.
    harness::WriteUsersText(fixture_, "[user 2]\nname = Ann Caller\nlevel = 5\n");
    const harness::RunResult run = Run({"data"}, "", {"--user", "Ann Caller"});
    EXPECT_TRUE(run.Logged("node 1 remote 0"));
    EXPECT_TRUE(run.Logged("system dir \"D:\\PB\\\" origin \"Harness Test BBS\""));
    EXPECT_TRUE(run.Logged(
        "sysop \"Sam Sysop\" system \"Harness Test BBS\" plugins \"D:\\PB\\PEX\\\""));
    EXPECT_TRUE(run.Logged("user \"Ann Caller\" area 1 group 0"));

    const harness::RunResult remote = Run({"data", "+", "carrier"}, "", {"--remote"});
    EXPECT_TRUE(remote.Logged("node 1 remote 1"));
    EXPECT_TRUE(remote.Logged("user \"Sam Sysop\" area 1 group 0"));
    EXPECT_TRUE(remote.Logged("carrier 80"));
    EXPECT_TRUE(Run({"carrier"}).Logged("carrier 00"));
}

TEST_F(Services, CheckAccess) {
    EXPECT_TRUE(Run({"access", "100", "0x3"}).Logged("access 1"));
    EXPECT_TRUE(Run({"access", "32767", "0"}).Logged("access 1"));
    // 32767 is the largest signed 16-bit number; 40000 would wrap to -25536 there, a level easily
    // met, yet access is refused.
    EXPECT_TRUE(Run({"access", "40000", "0"}).Logged("access 0"));
}

TEST_F(Services, TheClockIsVirtual) {
    const harness::RunResult run = Run({"time", "+", "delay", "3000", "+", "time"}, "wait 10 \"x\"");
    EXPECT_TRUE(run.Logged("time 1700000000"));
    EXPECT_TRUE(run.Logged("time 1700000003"));
    // The 3000 ms delay alone accounts for the 3 seconds between the two times and for the end at
    // t=3.000.
    EXPECT_FALSE(run.TraceStarting("end PEXTEST.PEX t=3.000 delays=1 ").empty()) << run.trace.back();
}

TEST_F(Services, FinishNotice) {
    const harness::RunResult run = Run({"finish"});
    EXPECT_TRUE(run.Traced("finish"));
    EXPECT_TRUE(run.Logged("PEXTEST.PEX finished"));
}

TEST_F(Services, HandlesTheHostNeverGaveOutAreRefused) {
    const harness::RunResult run = Run({"badhandles"});
    EXPECT_TRUE(run.Logged("survived")) << run.output;
    // The line "survived" and a zero exit code together show that the run went on after the bad
    // handles and ended normally.
    EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
