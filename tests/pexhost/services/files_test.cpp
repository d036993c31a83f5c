// The C file functions of plug-ins over the DOS file view.
#include "tests/pexhost/services/pextest_fixture.h"

namespace {

using Files = PexTestRun;

// In text mode CR LF and a lone LF both give one newline, and 0x1A ends the file, so "c" is not
// seen. Binary mode returns every byte, 0x1A included. The literal is split because "\x1Ac" would
// be read as one hex escape.
TEST_F(Files, TextModeReadsLinesUpToCtrlZ) {
    fixture_.WriteFile("D:\\PB\\PEX\\SAMPLE.TXT", "a\r\nb\n\x1A" "c\r\n");
    const harness::RunResult run = Run({"cat", "d:\\pb\\pex\\sample.txt", "rt"});
    EXPECT_EQ(run.Logs(), (std::vector<std::string>{"line \"a\\x0A\"", "line \"b\\x0A\"", "done"}));
    const harness::RunResult raw = Run({"cat", "D:\\PB\\PEX\\SAMPLE.TXT", "rb"});
    EXPECT_EQ(raw.Logs(), (std::vector<std::string>{"line \"a\\x0D\\x0A\"", "line \"b\\x0A\"",
                                                    "line \"\\x1Ac\\x0D\\x0A\"", "done"}));
}

// Text mode writes each newline as CR LF, binary mode leaves it as one byte.
TEST_F(Files, TextModeWritesCrLf) {
    Run({"write", "C:\\OUT.TXT", "wt", "x\\ny\\n", "+", "write", "C:\\RAW.TXT", "wb", "x\\ny"});
    EXPECT_EQ(fixture_.ReadFile("C:\\OUT.TXT"), "x\r\ny\r\n");
    EXPECT_EQ(fixture_.ReadFile("C:\\RAW.TXT"), "x\ny");
}

// The file really exists on the host, so "missing" means that the surplus ".." steps did not climb
// out of the drive.
TEST_F(Files, PathsStayOnTheirDrive) {
    fixture_.WriteHostFile("secret.txt", "s\n");
    const struct {
        const char *path;
        const char *result;
    } rows[] = {
        {"C:\\..\\..\\..\\secret.txt", "missing"},
        {"C:\\..\\secret.txt", "missing"},
        {"D:\\PB\\..\\..\\secret.txt", "missing"},
        {"D:\\PB\\..\\PB\\PEX\\..\\..\\..\\secret.txt", "missing"},
    };
    for (const auto &row : rows) {
        const harness::RunResult run = Run({"cat", row.path, "rt"});
        EXPECT_TRUE(run.Logged(row.result)) << row.path;
    }
}

// Run as node 2: a bare name lands in that node's own C: and must not appear in node 1's.
TEST_F(Files, RelativePathsAreInTheNodesCurrentDirectory) {
    Run({"write", "WORK.TXT", "wt", "w"}, "", {"--node", "2"});
    EXPECT_EQ(fixture_.ReadFile("C:\\WORK.TXT", 2), "w");
    EXPECT_FALSE(fixture_.Exists("C:\\WORK.TXT", 1));
}

// The steps share one run and build on each other. "c:\\b.txt" finds B.TXT, so case does not
// matter, and the second remove fails with -1 because the file has gone.
TEST_F(Files, RenameAndRemove) {
    const harness::RunResult run =
        Run({"write", "C:\\A.TXT", "wt", "a", "+", "rename", "C:\\A.TXT", "C:\\B.TXT", "+",
             "cat", "c:\\b.txt", "rt", "+", "remove", "C:\\B.TXT", "+", "remove", "C:\\B.TXT"});
    EXPECT_EQ(run.Logs(), (std::vector<std::string>{"written", "rename 0", "line \"a\"",
                                                    "remove 0", "remove -1", "done"}));
}

}  // namespace
