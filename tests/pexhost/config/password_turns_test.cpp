// The turns of a system's password checks: never more at once than the system allows, however
// many processes want one; a waiter gets a turn given back, a dead holder's turn is free, a wait
// ends at its time, and turns that cannot be had hold nobody up.
#include "pexhost/config/password_turns.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "pexhost/config/system.h"

namespace config {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class PasswordTurns : public ::testing::Test {
protected:
    PasswordTurns() {
        char pattern[] = "/tmp/pex-turns-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    ~PasswordTurns() override { fs::remove_all(root_); }

    // A child that takes a turn (waiting as long as it takes) and says 'y' on the pipe once it
    // has it, then holds it until the pipe's other end says it may go.
    pid_t Waiter(int turns, int said[2], int go[2]) {
        const pid_t child = fork();
        if (child == 0) {
            const PasswordTurn turn(root_, turns, kWaitForTurn);
            const char mark = turn.taken() ? 'y' : 'n';
            if (write(said[1], &mark, 1) != 1) _exit(1);
            char ignored = 0;
            if (read(go[0], &ignored, 1) < 0) _exit(1);
            _exit(0);
        }
        return child;
    }

    fs::path root_;
};

TEST_F(PasswordTurns, NeverMoreAtOnceThanTheSystemAllows) {
    constexpr int kTurns = 3;
    constexpr int kProcesses = 12;
    constexpr int kRounds = 40;
    struct Shared {
        std::atomic<int> holding;
        std::atomic<int> most;
        std::atomic<int> checks;
    };
    auto *shared = static_cast<Shared *>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                                              MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    new (shared) Shared{{0}, {0}, {0}};
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            for (int round = 0; round < kRounds; ++round) {
                const PasswordTurn turn(root_, kTurns, kWaitForTurn);
                if (!turn.taken()) _exit(1);
                const int now = shared->holding.fetch_add(1) + 1;
                for (int seen = shared->most.load(); now > seen;) {
                    if (shared->most.compare_exchange_weak(seen, now)) break;
                }
                for (int y = 0; y < 20; ++y) sched_yield();  // the others come meanwhile
                shared->checks.fetch_add(1);
                shared->holding.fetch_sub(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a waiter got no turn: status " << status;
    }
    EXPECT_EQ(shared->checks.load(), kProcesses * kRounds);
    EXPECT_LE(shared->most.load(), kTurns);
    EXPECT_GE(shared->most.load(), 1);
    munmap(shared, sizeof(Shared));
}

TEST_F(PasswordTurns, AWaiterGetsATurnGivenBack) {
    auto first = std::make_unique<PasswordTurn>(root_, 2, 0);
    const PasswordTurn second(root_, 2, 0);
    ASSERT_TRUE(first->taken() && second.taken());
    EXPECT_FALSE(PasswordTurn(root_, 2, 0).taken()) << "every turn is taken";
    int said[2], go[2];
    ASSERT_EQ(pipe(said), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t waiter = Waiter(2, said, go);
    fcntl(said[0], F_SETFL, O_NONBLOCK);
    char mark = 0;
    EXPECT_EQ(read(said[0], &mark, 1), -1) << "no turn while both are held";
    first.reset();
    fcntl(said[0], F_SETFL, 0);
    ASSERT_EQ(read(said[0], &mark, 1), 1);
    EXPECT_EQ(mark, 'y');
    EXPECT_FALSE(PasswordTurn(root_, 2, 0).taken()) << "the waiter holds the turn given back";
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(waiter, &status, 0);
    EXPECT_TRUE(PasswordTurn(root_, 2, 0).taken()) << "its turn is free once it is gone";
    for (int fd : {said[0], said[1], go[0], go[1]}) close(fd);
}

TEST_F(PasswordTurns, ADeadHoldersTurnIsFree) {
    int said[2], go[2];
    ASSERT_EQ(pipe(said), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t holder = Waiter(1, said, go);
    char mark = 0;
    ASSERT_EQ(read(said[0], &mark, 1), 1);
    ASSERT_EQ(mark, 'y');
    EXPECT_FALSE(PasswordTurn(root_, 1, 0).taken());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(PasswordTurn(root_, 1, 0).taken());
    for (int fd : {said[0], said[1], go[0], go[1]}) close(fd);
}

TEST_F(PasswordTurns, AWaitEndsAtItsTime) {
    const PasswordTurn held(root_, 1, 0);
    ASSERT_TRUE(held.taken());
    const auto start = Clock::now();
    const PasswordTurn late(root_, 1, 300);
    EXPECT_FALSE(late.taken());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(late.problem().empty());
}

// Something other than a FIFO where the waiters listen is not listened on: the wait still ends
// at its time, and a turn given back is still found.
TEST_F(PasswordTurns, AWakeFileThatIsNoFifoIsPassedOver) {
    std::ofstream(root_ / "password-checks.wake") << "not a fifo";
    auto held = std::make_unique<PasswordTurn>(root_, 1, 0);
    EXPECT_FALSE(PasswordTurn(root_, 1, 200).taken());
    held.reset();
    EXPECT_TRUE(PasswordTurn(root_, 1, 0).taken());
}

TEST_F(PasswordTurns, TurnsThatCannotBeHadHoldNobodyUp) {
    const PasswordTurn turn(root_ / "no such folder", 1, 0);
    EXPECT_TRUE(turn.taken());
    EXPECT_NE(turn.problem().find("cannot be used"), std::string::npos) << turn.problem();
}

TEST_F(PasswordTurns, TheDefaultIsTheMachinesProcessors) {
    EXPECT_EQ(DefaultPasswordChecks(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(System().password_checks, DefaultPasswordChecks());
}

}  // namespace
}  // namespace config
