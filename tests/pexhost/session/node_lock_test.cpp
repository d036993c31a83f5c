// The node lock: one holder per node, its line as readers see it, the lowest free node found
// by the folder, a holder that is killed leaving its node free, and the file it left removed.
#include "pexhost/session/node_lock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using session::NodeCall;
using session::NodeLock;
using session::NodeState;

// Each test gets its own new root folder. The lock folder below it is only named here, not made,
// so a test can see it missing before the first Take. A test's locks are locals of its body, so
// they are given back before the fixture's destructor removes the tree.
class NodeLockTest : public ::testing::Test {
protected:
    NodeLockTest() {
        // mkdtemp writes the name it picks over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pex-nodelock-XXXXXX";
        root_ = mkdtemp(pattern);
        directory_ = session::NodeLockDirectory(root_);
    }
    ~NodeLockTest() override { fs::remove_all(root_); }

    // The result points into the caller's vector and is good only while that vector lives
    // unchanged; nullptr means the node has no entry.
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
    // The three texts are the caller, the plug-in and where the call comes from, in that order;
    // the caller may be empty.
    ASSERT_TRUE(lock.Take(directory_, 2, {"", "pellix", "ssh 192.0.2.7"}, &error)) << error;
    EXPECT_EQ(directory_, root_ / "nodes");
    std::vector<NodeState> states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].in_use);
    EXPECT_EQ(states[0].node, 2);
    EXPECT_EQ(states[0].pid, getpid());
    // The start time is in seconds since the epoch; five seconds of slack cover a slow machine.
    EXPECT_NEAR(static_cast<double>(states[0].since), static_cast<double>(time(nullptr)), 5);
    EXPECT_EQ(states[0].call.caller, "") << "a remote caller who has not logged in yet";

    // Tabs and line ends in a text would break the line: they become blanks.
    ASSERT_TRUE(lock.Describe({"Ann\tAble\n", "pellix", "ssh 192.0.2.7"}));
    states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    // One blank replaces each tab or line end and nothing is trimmed, so the final "\n" stays as a
    // blank at the end.
    EXPECT_EQ(states[0].call.caller, "Ann Able ");
    EXPECT_EQ(states[0].call.plugin, "pellix");
    EXPECT_EQ(states[0].call.from, "ssh 192.0.2.7");

    lock.Release();
    EXPECT_TRUE(session::ReadNodeStates(directory_).empty()) << "a node given back has no file";
    EXPECT_FALSE(fs::exists(directory_ / "2.lock"));
}

// The line names the caller: the file is no one's but the system's, whatever the umask.
TEST_F(NodeLockTest, TheLockFileHasNoWorldAccess) {
    // With an empty umask the file gets exactly the mode the lock asks for; a usual mask could
    // hide world bits that the code itself had left on.
    const mode_t shell_mask = umask(0);
    NodeLock lock;
    std::string error;
    const bool taken = lock.Take(directory_, 1, {"Ann Able", "pellix", "console"}, &error);
    // The mask belongs to the whole process and ASSERT_TRUE leaves the test on failure, so it is
    // put back before the result is checked.
    umask(shell_mask);
    ASSERT_TRUE(taken) << error;
    struct stat status {};
    ASSERT_EQ(stat((directory_ / "1.lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0007, 0u);
}

TEST_F(NodeLockTest, ATakenNodeIsRefusedWithItsHolder) {
    NodeLock first, second;
    std::string error;
    ASSERT_TRUE(first.Take(directory_, 1, {"Sam Sysop", "pellix", "console"}, &error)) << error;
    // Both locks live in one process, so the refusal has to work between two NodeLock objects and
    // not just between two processes.
    EXPECT_FALSE(second.Take(directory_, 1, {"Ann Able", "pellix", "headless"}, &error));
    EXPECT_FALSE(second.held());
    // rfind from position 0 tests for a prefix. The start time in the middle of the message
    // varies, so the text before it and after it are checked apart.
    EXPECT_EQ(error.rfind("node 1 is in use by Sam Sysop (pellix from console since ", 0), 0u)
        << error;
    EXPECT_NE(error.find(", process " + std::to_string(getpid()) + ")"), std::string::npos)
        << error;
    ASSERT_TRUE(second.Take(directory_, 3, {"Ann Able", "pellix", "headless"}, &error)) << error;
    first.Release();
    // The object still has node 3 when it takes node 1; node() then names the newer one.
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
    // The upper bound belongs to the range: 1, 2 and 3 are all held, so 1 to 3 has nothing left
    // although node 4 is free.
    EXPECT_FALSE(none.TakeLowestFree(directory_, 1, 3, {}, &node, &error));
    EXPECT_EQ(error, "every node from 1 to 3 is in use");
    one.Release();
    ASSERT_TRUE(none.TakeLowestFree(directory_, 1, 3, {}, &node, &error)) << error;
    EXPECT_EQ(node, 1);
}

// The holder must be a process of its own, because SIGKILL ends it without running NodeLock's
// destructor: the file stays and the system alone drops the lock.
TEST_F(NodeLockTest, AKilledHolderLeavesItsNodeFree) {
    int ready[2];
    // The pipe tells the parent when the child has finished its Take; looking earlier could find
    // no file yet.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        NodeLock lock;
        std::string error;
        const bool taken = lock.Take(directory_, 5, {"Ann Able", "pellix", "console"}, &error);
        const char said = taken ? 'y' : 'n';
        // _exit ends the child on the spot. Returning from here would run the rest of the test
        // program a second time, with the fixture's removal of the folder.
        if (write(ready[1], &said, 1) != 1) _exit(1);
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
    // kill only sends the signal. Once waitpid returns the child is gone and its lock with it, so
    // the next read can't still find the node in use.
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
    // The files all carry a well-formed line, so only the name can rule them out. A lenient number
    // parser would take "012" for 12 and "+7" for 7; 0 and 65536 are numbers that don't count as
    // nodes.
    for (const char *name : {"notes.txt", "x.lock", "0.lock", ".lock", "12.lock.old", "012.lock",
                             "+7.lock", "65536.lock"}) {
        std::ofstream(directory_ / name) << "1\t2\tA\tB\tC\n";
    }
    NodeLock lock;
    std::string error;
    ASSERT_TRUE(lock.Take(directory_, 12, {}, &error)) << error;
    ASSERT_TRUE(NodeLock().Take(directory_, 4, {}, &error)) << error;  // taken and given back
    const std::vector<NodeState> states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].node, 12);
    EXPECT_TRUE(states[0].in_use);
    EXPECT_EQ(Find(states, 3), nullptr);
    EXPECT_EQ(Find(states, 4), nullptr);
    // Nobody holds these files either, so the cleanup has to go by the name as well, not just by
    // the missing lock.
    EXPECT_EQ(session::RemoveStaleNodeLocks(directory_), 0) << "other files are left alone";
    EXPECT_TRUE(fs::exists(directory_ / "012.lock"));
}

// A file a killed run left (the line still in it, nobody holding its lock).
void LeaveStaleFile(const fs::path &directory, int node) {
    // The folder may not exist yet when no lock was taken before. The stream is a temporary, so
    // the line is written and the file closed when the statement ends.
    fs::create_directories(directory);
    std::ofstream(directory / (std::to_string(node) + ".lock"))
        << "4711\t1\tAnn\tpellix\tconsole\n";
}

// Nodes 1 and 2 are held and 3 has a leftover file, so the order is 4, 5 and then 3.
TEST_F(NodeLockTest, NodesWithoutAFileComeBeforeThoseAKilledRunLeft) {
    NodeLock one, two;
    std::string error;
    ASSERT_TRUE(one.Take(directory_, 1, {}, &error)) << error;
    ASSERT_TRUE(two.Take(directory_, 2, {}, &error)) << error;
    LeaveStaleFile(directory_, 3);
    NodeLock fourth, fifth, third, none;
    int node = 0;
    ASSERT_TRUE(fourth.TakeLowestFree(directory_, 1, 5, {}, &node, &error)) << error;
    EXPECT_EQ(node, 4);
    ASSERT_TRUE(fifth.TakeLowestFree(directory_, 1, 5, {}, &node, &error)) << error;
    EXPECT_EQ(node, 5);
    ASSERT_TRUE(third.TakeLowestFree(directory_, 1, 5, {}, &node, &error)) << error;
    EXPECT_EQ(node, 3) << "the killed run's node once no other is left";
    EXPECT_FALSE(none.TakeLowestFree(directory_, 1, 5, {}, &node, &error));
    EXPECT_EQ(error, "every node from 1 to 5 is in use");
}

TEST_F(NodeLockTest, StaleFilesAreRemovedAndHeldOnesKept) {
    NodeLock held;
    std::string error;
    ASSERT_TRUE(held.Take(directory_, 300, {"Ann Able", "pellix", "console"}, &error)) << error;
    LeaveStaleFile(directory_, 7);
    LeaveStaleFile(directory_, 1200);
    // Two files go, 7 and 1200; the held 300 is not counted and keeps its line.
    EXPECT_EQ(session::RemoveStaleNodeLocks(directory_), 2);
    const std::vector<NodeState> states = session::ReadNodeStates(directory_);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].node, 300);
    EXPECT_TRUE(states[0].in_use);
    EXPECT_EQ(states[0].call.caller, "Ann Able");
    int node = 0;
    NodeLock lowest;
    // Node 1 never had a file here, so the search starts from the range's lower bound and not from
    // the files it finds.
    ASSERT_TRUE(lowest.TakeLowestFree(directory_, 1, 9999, {}, &node, &error)) << error;
    EXPECT_EQ(node, 1);
}

TEST_F(NodeLockTest, NodesPastTwoHundredAndFiftyAreFoundByTheFolder) {
    std::vector<NodeLock> held(300);
    std::string error;
    for (int node = 1; node <= 300; ++node) {
        ASSERT_TRUE(held[node - 1].Take(directory_, node, {}, &error)) << error;
    }
    NodeLock next;
    int node = 0;
    ASSERT_TRUE(next.TakeLowestFree(directory_, 1, 9999, {"Bo", "pellix", "telnet"}, &node,
                                    &error))
        << error;
    EXPECT_EQ(node, 301);
    // Index 276 is node 277, a gap in the middle of the held nodes, which must win over 302 at the
    // end.
    held[276].Release();
    NodeLock freed, last;
    ASSERT_TRUE(freed.TakeLowestFree(directory_, 1, 9999, {}, &node, &error)) << error;
    EXPECT_EQ(node, 277);
    ASSERT_TRUE(last.Take(directory_, 9999, {"Cy", "pellix", "telnet"}, &error)) << error;
    const std::vector<NodeState> states = session::ReadNodeStates(directory_);
    // 300 nodes less the released one, plus 301, 277 taken again and 9999, make 302.
    ASSERT_EQ(states.size(), 302u);
    EXPECT_EQ(states.back().node, 9999);
    EXPECT_EQ(states.back().call.caller, "Cy");
}

// Many processes take and give back the same two nodes as fast as they can: a node's file is
// removed and made again all the time, and no two of them ever hold one node at once.
TEST_F(NodeLockTest, NoTwoRunsHoldANodeWhileItsFileComesAndGoes) {
    constexpr int kProcesses = 8;
    constexpr int kRounds = 300;
    // The counters are mapped shared before the forks: ordinary memory would be copied into each
    // child, and no child would see another's count.
    auto *holders = static_cast<std::atomic<int> *>(mmap(nullptr, 2 * sizeof(std::atomic<int>),
                                                         PROT_READ | PROT_WRITE,
                                                         MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(holders, MAP_FAILED);
    new (&holders[0]) std::atomic<int>(0);
    new (&holders[1]) std::atomic<int>(0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // A failed EXPECT in a child would not reach the parent's results, so the child counts
            // overlaps and reports them by its exit code.
            int overlaps = 0;
            for (int round = 0; round < kRounds; ++round) {
                NodeLock lock;
                std::string error;
                int node = 0;
                // Eight processes want two nodes, so finding both taken is normal and just skips
                // the round.
                if (!lock.TakeLowestFree(directory_, 1, 2, {}, &node, &error)) continue;
                // fetch_add returns the value before the addition: 0 means this process is alone
                // on the node, 1 that another still counts itself as holder.
                if (holders[node - 1].fetch_add(1) != 0) ++overlaps;
                for (int i = 0; i < 3; ++i) sched_yield();  // others come meanwhile
                // The count goes down while the lock is still held, since the lock is given back
                // at the end of the round. The other way round, the next holder could see a 1 and
                // report a false overlap.
                holders[node - 1].fetch_sub(1);
            }
            _exit(overlaps == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // WIFEXITED makes a child that died from a signal fail too, not just one that counted an
        // overlap.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "two holders of one node";
    }
    EXPECT_TRUE(session::ReadNodeStates(directory_).empty());
    munmap(holders, 2 * sizeof(std::atomic<int>));
}

}  // namespace
