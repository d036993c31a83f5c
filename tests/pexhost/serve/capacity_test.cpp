// The server at many nodes: a caller on a node past 250, shown by who, and Debian's telnet on
// node 1000; many logins at one moment taking turns at the password checks, a check that waits
// showing the caller nothing but a delay, and a wait that outlasts the caller's login time; the
// line of a server with too few open files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pexhost/config/password_turns.h"
#include "pexhost/config/users.h"
#include "pexhost/serve/descriptors.h"
#include "pexhost/session/node_lock.h"
#include "tests/harness/child.h"
#include "tests/harness/users.h"
#include "tests/pexhost/serve/serve_system.h"

namespace {

namespace fs = std::filesystem;
using harness::TelnetCaller;
using serve_test::ServeSystem;

// Waits until a process of the system waits for a turn of its password checks: it holds the
// FIFO the turns given back are told on open (opening it to write fails while nobody reads).
bool WaitForTurnWaiter(const fs::path &root) {
    // The steady clock doesn't move when the wall clock is set, so the limit is a true thirty
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // O_NONBLOCK makes a write-only open of a FIFO fail at once when nobody reads it. Without
        // the flag the open would block until a reader came, and the deadline would not be looked
        // at. There is no O_CREAT, so a FIFO not made yet also counts as no waiter so far.
        const int fd = open((root / "password-checks.wake").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            // Nothing is written, so the probe itself sends the waiter no word of a turn.
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Types name and password at the login prompts; the caller then waits for what comes next.
void TypeLogin(TelnetCaller &caller, const std::string &name, const std::string &password) {
    // A failed ASSERT returns from this helper only, and the calling test runs on with its next
    // line.
    ASSERT_TRUE(caller.WaitForShown("Your name")) << caller.shown();
    caller.Type(name + "\r");
    ASSERT_TRUE(caller.WaitForShown("Password: ")) << caller.shown();
    caller.Type(password + "\r");
}

// True when the rows of `pexhost who` hold one that starts with `start`.
bool WhoShows(const fs::path &root, const std::string &start) {
    const harness::CommandResult who = harness::RunPexhost({"who", "--system", root.string()});
    // Walks the output row by row, with at on a row's first character and end on its newline.
    // Empty output, or a last row without a newline, matches nothing.
    for (size_t at = 0, end; (end = who.output.find('\n', at)) != std::string::npos;
         at = end + 1) {
        // The match is anchored at the row's start, so start must hold the padding of the node
        // column: " 301  Rupert Blakemore" has a leading space, "1000  Rupert Blakemore" has none.
        if (who.output.compare(at, start.size(), start) == 0) return true;
    }
    return false;
}

TEST(ServeCapacity, ACallerPastTwoHundredAndFiftyNodesIsOnNodeThreeHundredAndOne) {
    ServeSystem system;
    // The limit must be above 300, or the locks taken below would leave no node for the caller.
    ASSERT_TRUE(system.Start({"--nodes", "1000"}));
    // Three hundred nodes held by other runs (this test's own locks).
    std::vector<session::NodeLock> held(300);
    const fs::path locks = session::NodeLockDirectory(system.root());
    std::string error;
    // Node n sits in held[n - 1], so nodes 1 to 300 fill the vector exactly. The locks are taken
    // once the server is up, so it has to notice them when the call comes. The vector belongs to
    // the whole test, which keeps them held during the call.
    for (int node = 1; node <= 300; ++node) {
        ASSERT_TRUE(held[node - 1].Take(locks, node, {"", "pellix", "console"}, &error)) << error;
    }
    {
        TelnetCaller caller;
        ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
        EXPECT_TRUE(system.WaitForLog("[301] Call from 127.0.0.1")) << system.Log();
        EXPECT_TRUE(WhoShows(system.root(), " 301  Rupert Blakemore"));
        EXPECT_TRUE(fs::is_directory(system.root() / "nodes" / "301" / "C"));
        caller.Type("q");
        EXPECT_TRUE(caller.WaitForClose());
    }
    // The lock file is looked for only after the log tells of the call's end, as the caller can
    // see the connection close before the node is given back.
    ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    EXPECT_FALSE(fs::exists(locks / "301.lock")) << "the node given back has no lock file";
}

// Node 1000, the first with four digits: its lock file, its folders, its row of `who`, and a
// caller's keys through the real client.
TEST(ServeCapacity, DebiansTelnetCallerOnNodeOneThousand) {
    if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
    constexpr int kHeld = 999;
    struct rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit as far as the hard one allows, because this process holds all the
    // locks itself. The test wants 999 + 256 = 1255 files, so a soft limit of 1024 would not do.
    // The raised limit stays with this process and is inherited by children started later, so this
    // comes before the server starts.
    files.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < kHeld + 256) {
        GTEST_SKIP() << "this process may not open files for " << kHeld << " node locks";
    }
    ServeSystem system;
    ASSERT_TRUE(system.Start({"--nodes", "9999"}));
    std::vector<session::NodeLock> held(kHeld);
    const fs::path locks = session::NodeLockDirectory(system.root());
    std::string error;
    for (int node = 1; node <= kHeld; ++node) {
        ASSERT_TRUE(held[node - 1].Take(locks, node, {"", "pellix", "console"}, &error)) << error;
    }
    harness::Child telnet;
    telnet.StartProgramOnTerminal(
        {"/usr/bin/telnet", "127.0.0.1", std::to_string(system.server().port())},
        {{"TERM", "xterm"}});
    ASSERT_TRUE(telnet.WaitForShown("Your name: ")) << telnet.shown();
    telnet.Type(std::string(serve_test::kRupert) + "\r");
    ASSERT_TRUE(telnet.WaitForShown("Password: ")) << telnet.shown();
    telnet.Type(std::string(serve_test::kRupertPassword) + "\r");
    ASSERT_TRUE(telnet.WaitForShown("You have ")) << telnet.shown();
    telnet.Type("\r");
    ASSERT_TRUE(telnet.WaitForShown("Your choice: ")) << telnet.shown();
    EXPECT_TRUE(system.WaitForLog("[1000] Call from 127.0.0.1")) << system.Log();
    EXPECT_TRUE(WhoShows(system.root(), "1000  Rupert Blakemore"));
    EXPECT_TRUE(fs::is_directory(system.root() / "nodes" / "1000" / "C"));
    telnet.Type("a");
    ASSERT_TRUE(telnet.WaitForShown("Message areas")) << telnet.shown();
    telnet.Type("q");
    ASSERT_TRUE(telnet.WaitForShown("Your choice: ")) << telnet.shown();
    telnet.Type("q");
    ASSERT_TRUE(telnet.WaitForShown("Goodbye!")) << telnet.shown();
    // Which exit code telnet ends with doesn't matter here, as long as it is not -1.
    EXPECT_NE(telnet.Finish(), -1) << "telnet ends when the host closes";
    ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    EXPECT_FALSE(fs::exists(locks / "1000.lock")) << "the node given back has no lock file";
}

TEST(ServeCapacity, ManyLoginsAtOneMomentTakeTurnsAndAllGetIn) {
    constexpr int kCallers = 10;
    ServeSystem system;
    // Two turns for ten callers: when the passwords arrive together, up to eight checks have to
    // wait.
    system.Set("system", "password_checks", "2");
    system.Set("serve", "per_address", "20");
    system.Set("serve", "logins_per_address", "20");  // they all log in at once
    system.Set("serve", "nodes", "20");
    {
        // The block closes this test's user store before the server starts.
        std::optional<config::UserStore> store = harness::OpenUsers(system.fixture());
        ASSERT_TRUE(store);
        std::string error;
        for (int i = 1; i <= kCallers; ++i) {
            config::User user;
            user.name = "Turn Taker " + std::to_string(i);
            user.level = 20;
            ASSERT_TRUE(store->Add(user, "turns-pass", &error)) << error;
        }
    }
    ASSERT_TRUE(system.Start());
    std::vector<std::unique_ptr<TelnetCaller>> callers;
    // Only the names are typed here. The passwords wait until every caller is at the prompt, so
    // that the checks fall as close together as the test can bring them.
    for (int i = 1; i <= kCallers; ++i) {
        callers.push_back(std::make_unique<TelnetCaller>());
        ASSERT_TRUE(callers.back()->Connect(system.server().port()));
        ASSERT_TRUE(callers.back()->WaitForShown("Your name")) << callers.back()->shown();
        callers.back()->Type("Turn Taker " + std::to_string(i) + "\r");
    }
    for (auto &caller : callers) ASSERT_TRUE(caller->WaitForShown("Password: "));
    for (auto &caller : callers) caller->Type("turns-pass\r");
    // The callers are read in the order they were made, but the turns may be given in any order,
    // since each caller's output waits until it is read.
    for (auto &caller : callers) EXPECT_TRUE(system.ReachMenu(*caller)) << caller->shown();
    for (int i = 1; i <= kCallers; ++i) {
        // The newline ends the name: without it "Turn Taker 1" would also be found in the line for
        // "Turn Taker 10".
        EXPECT_NE(system.Log().find("Login of Turn Taker " + std::to_string(i) + "\n"),
                  std::string::npos)
            << system.Log();
    }
    EXPECT_EQ(system.Log().find("refused"), std::string::npos) << system.Log();
}

TEST(ServeCapacity, ACheckThatWaitsShowsTheCallerNothingButADelay) {
    ServeSystem system;
    system.Set("system", "password_checks", "1");
    ASSERT_TRUE(system.Start());
    // Takes the only turn before the caller logs in. It is held by pointer so that the test can
    // give it back halfway through.
    auto busy = std::make_unique<config::PasswordTurn>(system.root(), 1, 0);  // another check
    ASSERT_TRUE(busy->taken());
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    TypeLogin(caller, serve_test::kRupert, serve_test::kRupertPassword);
    // Without this wait the screen could be read before the password had reached the check, and
    // the tests for missing text would prove nothing.
    ASSERT_TRUE(WaitForTurnWaiter(system.root()));
    // His check has not been made: the turn is this test's.
    caller.Read(0);
    const std::string waiting = caller.shown();
    // Neither the refusal nor anything that follows a successful login may show yet.
    EXPECT_EQ(waiting.find("Wrong name"), std::string::npos) << waiting;
    EXPECT_EQ(waiting.find("You have"), std::string::npos) << waiting;
    EXPECT_EQ(waiting.find("Your choice"), std::string::npos) << waiting;
    // Gives the turn back. This must come before ReachMenu, as the caller can't get further while
    // the turn is held.
    busy.reset();
    EXPECT_TRUE(system.ReachMenu(caller));
    EXPECT_TRUE(system.WaitForLog("Login of Rupert Blakemore")) << system.Log();
    // A wait that ends in time leaves no line about the password checks in the log, unlike one
    // that runs out.
    EXPECT_EQ(system.Log().find("password checks"), std::string::npos) << system.Log();
}

TEST(ServeCapacity, AWaitThatOutlastsTheLoginTimeEndsTheCallAndCountsNoFailure) {
    ServeSystem system;
    system.Set("system", "password_checks", "1");
    system.Set("system", "login_seconds", "5");
    system.Set("system", "login_lock_failures", "1");  // a failure counted would lock the name
    ASSERT_TRUE(system.Start());
    {
        // Held to the end of the block, so the caller's turn can't come within the five seconds.
        // The caller is declared later and so is destroyed first, before the turn is given back.
        const config::PasswordTurn busy(system.root(), 1, 0);
        ASSERT_TRUE(busy.taken());
        TelnetCaller caller;
        ASSERT_TRUE(caller.Connect(system.server().port()));
        TypeLogin(caller, serve_test::kRupert, serve_test::kRupertPassword);
        // Sixty seconds is only the test's patience. The call itself should end after five.
        EXPECT_TRUE(caller.WaitForClose(std::chrono::seconds(60))) << caller.shown();
        EXPECT_TRUE(system.WaitForLog("Login of 'Rupert Blakemore' not checked: the login's time "
                                      "ran out waiting for a turn of the password checks"))
            << system.Log();
        EXPECT_TRUE(system.WaitForLog("The call ended: no login within 5 s")) << system.Log();
        EXPECT_EQ(caller.shown().find("Wrong name"), std::string::npos) << caller.shown();
    }
    // Outside the block the turn is free again, so this login can be checked. With a lock after
    // one failure, a single counted failure would keep it out.
    TelnetCaller again;
    ASSERT_TRUE(system.LogIn(again, serve_test::kRupert, serve_test::kRupertPassword))
        << "the name was not locked";
}

TEST(ServeCapacity, AServerWithTooFewOpenFilesSaysSo) {
    ServeSystem system;
    // Set before Start, so that the server's process begins with this limit.
    system.server().LimitOpenFiles(64);
    ASSERT_TRUE(system.Start({"--nodes", "1000"}));
    // The two needs are taken from the server's own constants, so the expected text follows when
    // they change.
    const std::string line =
        "Too few open files: a process may have 64 (ulimit -n, at most 64), the server needs " +
        std::to_string(serve::ServerDescriptors(false)) + " and each call " +
        std::to_string(serve::kCallDescriptors) +
        "; raise the limit (LimitNOFILE= in the server's systemd unit)";
    EXPECT_TRUE(system.WaitForLog("[serve] " + line)) << system.Log();
    // The shortage is a warning and no reason to stop: the server runs on until it is told to end,
    // and then exits with 0.
    system.server().Signal(SIGTERM);
    EXPECT_EQ(system.server().Finish(), 0);
    // The same line must be in the error output as well as in the log, and is looked for once the
    // server has finished.
    EXPECT_NE(system.server().errors().find(line), std::string::npos)
        << system.server().errors();
}

TEST(ServeCapacity, AServerWithRoomEnoughSaysNothingOfOpenFiles) {
    ServeSystem system;
    system.server().LimitOpenFiles(4096);
    ASSERT_TRUE(system.Start({"--nodes", "100"}));
    // Waits until the server is serving, since a log read too early would lack the warning in any
    // case.
    ASSERT_TRUE(system.WaitForLog("Serving telnet callers")) << system.Log();
    EXPECT_EQ(system.Log().find("open files"), std::string::npos) << system.Log();
}

// The limits against what a server of so many nodes needs, with the web door and without.
TEST(ServeDescriptors, TheLineSaysWhichLimitIsTooLow) {
    const int64_t own = serve::ServerDescriptors(false);
    const int64_t with_web = serve::ServerDescriptors(true);
    const int64_t call = serve::kCallDescriptors;
    // The limits are, in order, two for a process and one for the whole system, where -1 means
    // unknown and is not held against the server. A process limit must cover the larger of the
    // server's need and one call's, hence std::max. The web row depends on the constants: with own
    // 40, with_web 45 and call 50, a limit of 50 would still be enough.
    const struct {
        const char *name;
        serve::DescriptorLimits limits;
        int nodes;
        bool web;
        std::string starts;  // empty: enough
    } cases[] = {
        {"plenty", {4096, 4096, 1 << 20}, 1000, true, ""},
        {"the system's limit unknown", {4096, 4096, -1}, 9999, true, ""},
        {"just enough a process", {std::max(own, call), 4096, 1 << 20}, 4, false, ""},
        {"one short a process", {std::max(own, call) - 1, 4096, 1 << 20}, 4, false,
         "Too few open files: a process may have "},
        {"the web door's connections", {std::max(own, call), 4096, 1 << 20}, 4, true,
         with_web > std::max(own, call) ? "Too few open files: a process may have " : ""},
        {"the system's limit for 1000 nodes", {4096, 4096, 1000 * call}, 1000, false,
         "Too few open files for 1000 nodes: the system allows "},
        {"the same for 4 nodes", {4096, 4096, 1000 * call}, 4, false, ""},
    };
    for (const auto &c : cases) {
        const std::string line = serve::DescriptorShortage(c.limits, c.nodes, c.web);
        if (c.starts.empty()) {
            // Compared whole, because every line starts with an empty string and the prefix test
            // below would always pass.
            EXPECT_EQ(line, "") << c.name;
        } else {
            // rfind with position 0 looks only at the start of the line, so this is a prefix test.
            EXPECT_EQ(line.rfind(c.starts, 0), 0u) << c.name << ": " << line;
        }
    }
    // The need is own + 1000 * call against a limit of 1000 * call, so the system falls short by
    // exactly the server's own files. The whole text is compared here, where the table looks only
    // at its start.
    EXPECT_EQ(serve::DescriptorShortage({4096, 4096, 1000 * call}, 1000, false),
              "Too few open files for 1000 nodes: the system allows " +
                  std::to_string(1000 * call) + " in all (fs.file-max), the server and 1000 "
                  "calls may need " + std::to_string(own + 1000 * call) +
                  "; raise fs.file-max or serve fewer nodes");
}

}  // namespace
