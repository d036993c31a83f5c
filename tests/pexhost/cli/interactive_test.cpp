// Interactive runs on a pseudo terminal: keys, Ctrl-C once and twice, SIGTERM, a crashing
// plug-in; after every one the terminal must be back in the mode it was in.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pexhost/session/node_lock.h"
#include "tests/harness/harness.h"

namespace {

using namespace std::chrono_literals;

class Interactive : public ::testing::Test {
protected:
    Interactive() { fixture_.InstallPlugin("PEXTEST.PEX"); }
    ~Interactive() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    void Start(const std::vector<std::string> &command) {
        std::vector<std::string> argv = {harness::PexhostBinary().string(), "run", "--system",
                                         fixture_.root().string()};
        argv.insert(argv.end(), command.begin(), command.end());
        struct winsize size{24, 80, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            std::vector<char *> pointers;
            for (auto &word : argv) pointers.push_back(word.data());
            pointers.push_back(nullptr);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
    }

    // Reads the terminal until `text` has appeared; false after the time is up.
    bool WaitFor(const std::string &text, std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (screen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd in{master_, POLLIN, 0};
            if (poll(&in, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t got = read(master_, buffer, sizeof buffer);
                if (got <= 0) return screen_.find(text) != std::string::npos;
                screen_.append(buffer, static_cast<size_t>(got));
            }
        }
        return true;
    }

    bool RawMode() {
        struct termios mode{};
        return tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
    }

    void WaitForRawMode() {
        for (int i = 0; i < 400 && !RawMode(); ++i) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(RawMode());
    }

    void Type(const std::string &bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The exit status (or 128 + signal); -1 when it did not end in time.
    int Finish(std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            WaitFor("\x01never", 0s);
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The terminal is in its ordinary mode again: lines, echo, interrupt key, output processing.
    void ExpectRestored() {
        struct termios mode{};
        ASSERT_EQ(tcgetattr(master_, &mode), 0);
        EXPECT_NE(mode.c_lflag & ICANON, 0u);
        EXPECT_NE(mode.c_lflag & ECHO, 0u);
        EXPECT_NE(mode.c_lflag & ISIG, 0u);
        EXPECT_NE(mode.c_oflag & OPOST, 0u);
    }

    harness::Fixture fixture_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
};

TEST_F(Interactive, KeysFromTheKeyboard) {
    Start({"pextest", "readkey", "3"});
    WaitForRawMode();
    Type("\x1b[A");
    ASSERT_TRUE(WaitFor("key FC")) << screen_;
    Type("x");
    ASSERT_TRUE(WaitFor("key 78")) << screen_;
    Type("\x1b");  // a lone Esc, once the keyboard is quiet
    ASSERT_TRUE(WaitFor("key 1B")) << screen_;
    EXPECT_EQ(Finish(), 0);
    ExpectRestored();
}

TEST_F(Interactive, AKeyTypedRightAfterAHookedKeyComesAfterIt) {
    Start({"pextest", "readkey", "5"});
    WaitForRawMode();
    Type("\x1b[Bx\x1b[A\x1b[Bq");  // all in one read: Down, "x", Up, Down, "q"
    ASSERT_TRUE(WaitFor("key 71")) << screen_;
    const size_t down = screen_.find("key FD"), x = screen_.find("key 78"),
                 up = screen_.find("key FC"), second_down = screen_.find("key FD", down + 1);
    ASSERT_NE(down, std::string::npos) << screen_;
    EXPECT_LT(down, x) << screen_;
    EXPECT_LT(x, up) << screen_;
    EXPECT_LT(up, second_down) << screen_;
    EXPECT_EQ(Finish(), 0);
}

TEST_F(Interactive, CtrlCEndsThePlugIn) {
    Start({"pextest", "readkey", "5"});
    WaitForRawMode();
    Type("\x03");
    EXPECT_EQ(Finish(), 0);
    ExpectRestored();
}

TEST_F(Interactive, SecondCtrlCEndsTheHostAtOnce) {
    Start({"pextest", "spin"});
    ASSERT_TRUE(WaitFor("spinning")) << screen_;
    Type("\x03");
    std::this_thread::sleep_for(100ms);
    Type("\x03");
    EXPECT_EQ(Finish(), 128 + SIGINT);
    ExpectRestored();
}

TEST_F(Interactive, TermEndsThePlugIn) {
    Start({"pextest", "readkey", "5"});
    WaitForRawMode();
    kill(pid_, SIGTERM);
    EXPECT_EQ(Finish(), 0);
    ExpectRestored();
}

TEST_F(Interactive, CrashingPlugInLeavesTheTerminalInOrder) {
    Start({"pextest", "print", "before", "+", "crash", "segv"});
    EXPECT_EQ(Finish(), 1);
    EXPECT_TRUE(WaitFor("before", 1s));
    ExpectRestored();
}

TEST_F(Interactive, TheConsoleIsResetAndClearedWhenThePlugInEnds) {
    Start({"pextest", "color", "30", "+", "print", "dirty screen"});
    EXPECT_EQ(Finish(), 0);
    WaitFor("\x1b[0m\x1b[2J\x1b[H", 5s);  // what the run left on the terminal
    const size_t printed = screen_.find("dirty screen");
    ASSERT_NE(printed, std::string::npos) << screen_;
    EXPECT_NE(screen_.find("\x1b[0m\x1b[2J\x1b[H", printed), std::string::npos) << screen_;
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
    EXPECT_NE(refused.output.find(", process " + std::to_string(pid_) + ")"), std::string::npos)
        << refused.output;
    EXPECT_FALSE(refused.Logged("second")) << "the plug-in never ran";

    const std::vector<session::NodeState> states =
        session::ReadNodeStates(session::NodeLockDirectory(fixture_.root()));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].in_use);
    EXPECT_EQ(states[0].pid, pid_);
    EXPECT_EQ(states[0].call.caller, "Sam Sysop");

    second.node = 2;
    EXPECT_EQ(fixture_.Run(second).exit_code, 0) << "another node is free";

    kill(pid_, SIGKILL);  // a run that crashes leaves no node taken
    EXPECT_EQ(Finish(), 128 + SIGKILL);
    second.node = 1;
    const harness::RunResult after = fixture_.Run(second);
    EXPECT_EQ(after.exit_code, 0) << after.output;
    EXPECT_TRUE(after.Logged("second"));
}

}  // namespace
