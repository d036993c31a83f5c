// The node lock: one holder per node, its line as readers see it, the lowest free node, and a
// holder that is killed leaving its node free.
#include "pexhost/session/node_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using session::NodeCall;
using session::NodeLock;
using session::NodeState;

// Runs the node lock on real files in a temporary folder that the constructor makes and the
// destructor removes with its content, so tests share nothing. Locks are taken through NodeLock
// and the folder is read back through ReadNodeStates, which checks the writing and the reading
// side together. A second lock object in the same process plays the rival, and one test forks a
// real holder. The nodes folder is not made here: the first Take has to make it.
class NodeLockTest : public ::testing::Test {
protected:
    NodeLockTest() {
        // mkdtemp writes the name it chose over the six X's, so this has to be a writable array
        // and not a pointer to the literal.
        char pattern[] = "/tmp/pex-nodelock-XXXXXX";
        root_ = mkdtemp(pattern);
        directory_ = session::NodeLockDirectory(root_);
    }
    ~NodeLockTest() override { fs::remove_all(root_); }

    // The pointer leads into the caller's vector and is good only while that vector lives
    // unchanged. A node that is not listed gives nullptr.
    const NodeState *Find(const std::vector<NodeState> &states, int node) {
        for (const NodeState &state : states)
            if (state.node == node) return &state;
        return nullptr;
    }

    fs::path root_, directory_;
};

TEST_F(NodeLockTest, TheHolderSaysWhoIsOnTheNode) {
    NodeLock lock;
    std::string error;
    ASSERT_TRUE(lock.Take(directory_, 2, {"", "pellix", "ssh 192.0.2.7"}, &error)) << error;
    EXPECT_EQ(directory_, root_ / "nodes");
    std::vector<NodeState> states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].in_use);
    EXPECT_EQ(states[0].node, 2);
    EXPECT_EQ(states[0].pid, getpid());
    // The time is in seconds since the epoch. Five seconds of room keep a slow run from failing.
    EXPECT_NEAR(static_cast<double>(states[0].since), static_cast<double>(time(nullptr)), 5);
    EXPECT_EQ(states[0].call.caller, "") << "a remote caller who has not logged in yet";

    // Tabs and line ends in a text would break the line: they become blanks.
    ASSERT_TRUE(lock.Describe({"Ann\tAble\n", "pellix", "ssh 192.0.2.7"}));
    states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    // The tab becomes the blank between the names and the line end the blank after them. The text
    // is not trimmed, hence the nine characters.
    EXPECT_EQ(states[0].call.caller, "Ann Able ");
    EXPECT_EQ(states[0].call.plugin, "pellix");
    EXPECT_EQ(states[0].call.from, "ssh 192.0.2.7");

    lock.Release();
    states = session::ReadNodeStates(directory_);
    // A released node stays in the list as a free one, its pid back to 0.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].in_use);
    EXPECT_EQ(states[0].pid, 0);
}

TEST_F(NodeLockTest, ATakenNodeIsRefusedWithItsHolder) {
    NodeLock first, second;
    std::string error;
    ASSERT_TRUE(first.Take(directory_, 1, {"Sam Sysop", "pellix", "console"}, &error)) << error;
    // Both locks belong to this one process and still shut each other out. A plain fcntl record
    // lock, which is owned by the process, would let the second one in.
    EXPECT_FALSE(second.Take(directory_, 1, {"Ann Able", "pellix", "headless"}, &error));
    EXPECT_FALSE(second.held());
    // rfind from position 0 can match only at the very start, so this is a test for a prefix. The
    // time that follows it changes from run to run and is left out.
    EXPECT_EQ(error.rfind("node 1 is in use by Sam Sysop (pellix from console since ", 0), 0u)
        << error;
    EXPECT_NE(error.find(", process " + std::to_string(getpid()) + ")"), std::string::npos)
        << error;
    ASSERT_TRUE(second.Take(directory_, 3, {"Ann Able", "pellix", "headless"}, &error)) << error;
    first.Release();
    // The second lock still holds node 3 here: Take on a lock in use moves it to the new node.
    ASSERT_TRUE(second.Take(directory_, 1, {"Ann Able", "pellix", "headless"}, &error)) << error;
    EXPECT_EQ(second.node(), 1);
}

TEST_F(NodeLockTest, TheLowestFreeNodeIsTaken) {
    NodeLock one, two, next, none;
    std::string error;
    ASSERT_TRUE(one.Take(directory_, 1, {}, &error)) << error;
    ASSERT_TRUE(two.Take(directory_, 2, {}, &error)) << error;
    int node = 0;
    ASSERT_TRUE(next.TakeLowestFree(directory_, 1, 4, {}, &node, &error)) << error;
    EXPECT_EQ(node, 3);
    // The lock named next has held node 3 since the call above, so 1 to 3 is full while 4 is still
    // free. The upper bound counts as part of the range and is not passed.
    EXPECT_FALSE(none.TakeLowestFree(directory_, 1, 3, {}, &node, &error));
    EXPECT_EQ(error, "every node from 1 to 3 is in use");
    one.Release();
    ASSERT_TRUE(none.TakeLowestFree(directory_, 1, 3, {}, &node, &error)) << error;
    EXPECT_EQ(node, 1);
}

TEST_F(NodeLockTest, AKilledHolderLeavesItsNodeFree) {
    // The pipe tells the parent when the child has tried its Take. Without it the parent could
    // read the folder before the lock exists.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    // The child leaves only by _exit or a signal. A normal return would run the fixture's
    // destructor and remove the folder the parent still uses.
    if (holder == 0) {
        NodeLock lock;
        std::string error;
        const bool taken = lock.Take(directory_, 5, {"Ann Able", "pellix", "console"}, &error);
        const char said = taken ? 'y' : 'n';
        if (write(ready[1], &said, 1) != 1) _exit(1);
        // Keeps the process, and with it the lock, alive until the parent's SIGKILL, which gives
        // no destructor a chance to run.
        pause();
        _exit(0);
    }
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    ASSERT_EQ(said, 'y');
    std::vector<NodeState> states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].in_use);
    EXPECT_EQ(states[0].pid, holder);
    EXPECT_EQ(states[0].call.caller, "Ann Able");
    NodeLock mine;
    std::string error;
    EXPECT_FALSE(mine.Take(directory_, 5, {}, &error));

    kill(holder, SIGKILL);
    // kill may return before the child is gone. Once waitpid has reaped it, its files are closed
    // and the lock has fallen, so the next read can't come too early.
    waitpid(holder, nullptr, 0);
    states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].in_use) << "its line is still in the file, but nobody holds it";
    EXPECT_TRUE(mine.Take(directory_, 5, {}, &error)) << error;
    close(ready[0]);
    close(ready[1]);
}

TEST_F(NodeLockTest, ReadersPassOverOtherFiles) {
    EXPECT_TRUE(session::ReadNodeStates(directory_).empty()) << "no folder yet";
    fs::create_directories(directory_ / "3");
    // Each name breaks the form in its own way: no number, a number below 1, nothing before the
    // ending, or more text after it. The folder named 3 above has no ending at all.
    for (const char *name : {"notes.txt", "x.lock", "0.lock", ".lock", "12.lock.old"}) {
        std::ofstream(directory_ / name) << "1\t2\tA\tB\tC\n";
    }
    NodeLock lock;
    std::string error;
    ASSERT_TRUE(lock.Take(directory_, 12, {}, &error)) << error;
    // The unnamed lock is destroyed at the end of this statement, which frees node 4 but leaves it
    // listed.
    ASSERT_TRUE(NodeLock().Take(directory_, 4, {}, &error)) << error;  // taken and given back
    const std::vector<NodeState> states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 2u);
    // The order is by node number: 12 was taken first, and sorted as text it would also come
    // before 4.
    EXPECT_EQ(states[0].node, 4);
    EXPECT_FALSE(states[0].in_use);
    EXPECT_EQ(states[1].node, 12);
    EXPECT_TRUE(states[1].in_use);
    EXPECT_EQ(Find(states, 3), nullptr);
}

}  // namespace
