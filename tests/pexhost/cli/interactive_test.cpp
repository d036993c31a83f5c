// Interactive runs on a pseudo terminal: keys, Ctrl-C once and twice, SIGTERM, a crashing
// plug-in; after every one the terminal must be back in the mode it was in.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "pexhost/session/node_lock.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"

namespace {

using namespace std::chrono_literals;

// Runs the host as a child process on a pseudo terminal and drives it as someone at the keyboard
// would, with typed bytes, signals and a look at what appears. Before a test types or sends a
// signal it waits for raw mode or for a text from the plug-in, since input that comes too early
// would meet the terminal's ordinary mode. Finish then gives the exit code, and ExpectRestored
// reads the terminal's mode once the child has ended.
class Interactive : public ::testing::Test {
protected:
    Interactive() { fixture_.InstallPlugin("PEXTEST.PEX"); }

    void Start(const std::vector<std::string> &command) {
        std::vector<std::string> arguments = {"run", "--system", fixture_.root().string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        child_.StartOnTerminal(arguments);
    }

    // Only ICANON is looked at: line mode switched off is taken as the sign that the host has set
    // up the terminal. A mode that cannot be read counts as not raw.
    bool RawMode() {
        struct termios mode{};
        return tcgetattr(child_.fd(), &mode) == 0 && (mode.c_lflag & ICANON) == 0;
    }

    void WaitForRawMode() {
        // Polls for up to 2 seconds (400 times 5 ms). Keys typed before the switch would be held
        // back until a line end, and Ctrl-C would become a signal from the terminal instead of a
        // key.
        for (int i = 0; i < 400 && !RawMode(); ++i) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(RawMode());
    }

    // The terminal is in its ordinary mode again: lines, echo, interrupt key, output processing.
    void ExpectRestored() {
        struct termios mode{};
        // Stops here on failure, because the zeroed mode would make the four checks below fail for
        // the wrong reason.
        ASSERT_EQ(tcgetattr(child_.fd(), &mode), 0);
        EXPECT_NE(mode.c_lflag & ICANON, 0u);
        EXPECT_NE(mode.c_lflag & ECHO, 0u);
        EXPECT_NE(mode.c_lflag & ISIG, 0u);
        EXPECT_NE(mode.c_oflag & OPOST, 0u);
    }

    // Declared before child_ and so destroyed after it: the fixture outlives the child that runs
    // in its directory.
    harness::Fixture fixture_;
    harness::Child child_;
};

TEST_F(Interactive, KeysFromTheKeyboard) {
    Start({"pextest", "readkey", "3"});
    WaitForRawMode();
    // The three bytes of the Up key must arrive as one key, FC, and not as Esc and two letters.
    child_.Type("\x1b[A");
    ASSERT_TRUE(child_.WaitFor("key FC")) << child_.seen();
    child_.Type("x");
    ASSERT_TRUE(child_.WaitFor("key 78")) << child_.seen();
    child_.Type("\x1b");  // a lone Esc, once the keyboard is quiet
    ASSERT_TRUE(child_.WaitFor("key 1B")) << child_.seen();
    EXPECT_EQ(child_.Finish(), 0);
    ExpectRestored();
}

TEST_F(Interactive, AKeyTypedRightAfterAHookedKeyComesAfterIt) {
    Start({"pextest", "readkey", "5"});
    WaitForRawMode();
    child_.Type("\x1b[Bx\x1b[A\x1b[Bq");  // all in one read: Down, "x", Up, Down, "q"
    // "q" was typed last, so once its line is there the lines of the earlier keys can be compared
    // by position.
    ASSERT_TRUE(child_.WaitFor("key 71")) << child_.seen();
    const std::string &seen = child_.seen();
    const size_t down = seen.find("key FD"), x = seen.find("key 78"), up = seen.find("key FC"),
                 second_down = seen.find("key FD", down + 1);
    ASSERT_NE(down, std::string::npos) << seen;
    EXPECT_LT(down, x) << seen;
    EXPECT_LT(x, up) << seen;
    EXPECT_LT(up, second_down) << seen;
    EXPECT_EQ(child_.Finish(), 0);
}

TEST_F(Interactive, CtrlCEndsThePlugIn) {
    Start({"pextest", "readkey", "5"});
    WaitForRawMode();
    child_.Type("\x03");
    EXPECT_EQ(child_.Finish(), 0);
    ExpectRestored();
}

TEST_F(Interactive, SecondCtrlCEndsTheHostAtOnce) {
    Start({"pextest", "spin"});
    ASSERT_TRUE(child_.WaitFor("spinning")) << child_.seen();
    child_.Type("\x03");
    // Leaves the host time to take in the first Ctrl-C, so that the next one counts as a second
    // press.
    std::this_thread::sleep_for(100ms);
    child_.Type("\x03");
    // 128 plus SIGINT (2) is 130, unlike the 0 of the orderly end after a single Ctrl-C.
    EXPECT_EQ(child_.Finish(), 128 + SIGINT);
    ExpectRestored();
}

TEST_F(Interactive, TermEndsThePlugIn) {
    Start({"pextest", "readkey", "5"});
    WaitForRawMode();
    kill(child_.pid(), SIGTERM);
    EXPECT_EQ(child_.Finish(), 0);
    ExpectRestored();
}

TEST_F(Interactive, CrashingPlugInLeavesTheTerminalInOrder) {
    Start({"pextest", "print", "before", "+", "crash", "segv"});
    EXPECT_EQ(child_.Finish(), 1);
    EXPECT_TRUE(child_.WaitFor("before", 1s));
    ExpectRestored();
}

TEST_F(Interactive, TheConsoleIsResetAndClearedWhenThePlugInEnds) {
    Start({"pextest", "color", "30", "+", "print", "dirty screen"});
    EXPECT_EQ(child_.Finish(), 0);
    // The result is not checked here: the wait only gathers the last output for the searches
    // below.
    child_.WaitFor("\x1b[0m\x1b[2J\x1b[H", 5s);  // what the run left on the terminal
    const size_t printed = child_.seen().find("dirty screen");
    ASSERT_NE(printed, std::string::npos) << child_.seen();
    // The search starts at the printed text, since a clearing of the screen before it would prove
    // nothing about the end.
    EXPECT_NE(child_.seen().find("\x1b[0m\x1b[2J\x1b[H", printed), std::string::npos)
        << child_.seen();
    ExpectRestored();
}

TEST_F(Interactive, ASecondRunOnATakenNodeIsRefusedUntilTheFirstHasGone) {
    Start({"pextest", "readkey", "5"});
    WaitForRawMode();
    harness::RunOptions second;
    second.command = {"pextest", "log", "second"};
    const harness::RunResult refused = fixture_.Run(second);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.output.find("pexhost: node 1 is in use by Sam Sysop (pextest from console "
                                  "since "),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find(", process " + std::to_string(child_.pid()) + ")"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(refused.Logged("second")) << "the plug-in never ran";

    const std::vector<session::NodeState> states =
        session::ReadNodeStates(session::NodeLockDirectory(fixture_.root()));
    // The refused run has left no entry of its own, and the one entry still belongs to the first
    // run.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].in_use);
    EXPECT_EQ(states[0].pid, child_.pid());
    EXPECT_EQ(states[0].call.caller, "Sam Sysop");

    second.node = 2;
    EXPECT_EQ(fixture_.Run(second).exit_code, 0) << "another node is free";

    kill(child_.pid(), SIGKILL);  // a run that crashes leaves no node taken
    // SIGKILL cannot be caught, so the host had no chance to give the node back itself; the run on
    // node 1 below must succeed all the same.
    EXPECT_EQ(child_.Finish(), 128 + SIGKILL);
    second.node = 1;
    const harness::RunResult after = fixture_.Run(second);
    EXPECT_EQ(after.exit_code, 0) << after.output;
    EXPECT_TRUE(after.Logged("second"));
}

}  // namespace
