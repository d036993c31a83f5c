// binkd_test.cpp - two boards on this machine, each with its own Debian binkd on loopback and
// nothing else between them: a message a caller writes on board A reaches the same area on
// board B after A's scan, A's poll and B's toss; the reply B's caller writes in the mail lister
// comes back to A after B's scan and poll and A's toss, threaded to what it answers. Every wait
// is for a condition (a log line, a process's end), within a generous bound. Label "slow".
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/pexhost/ftn/board.h"

extern char **environ;

namespace ftn_test {
namespace {

constexpr auto kBound = std::chrono::seconds(120);
constexpr auto kLook = std::chrono::milliseconds(50);

// The lowest port the kernel hands out by itself (to a bind to port 0, to a connection).
int FirstEphemeralPort() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    range >> low;
    return low;
}

// A port free now below the kernel's ephemeral range, from `after` on: no socket of another
// test (a server bound to port 0, a connection's own end) is given it meanwhile, as a port the
// kernel picked was, between the choice and binkd's bind. Each test process starts at a place
// of its own.
int QuietPort(int after = 0) {
    const int low = 1024, high = FirstEphemeralPort();
    const int span = std::max(high - low, 1);
    int port = after > 0 ? after + 1 : low + static_cast<int>(::getpid() * 16 % span);
    for (int tried = 0; tried < span; ++tried, ++port) {
        if (port >= high) port = low;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) return port;
    }
    ADD_FAILURE() << "no free port below " << high;
    return 0;
}

bool HaveBinkd() { return std::system("command -v binkd >/dev/null 2>&1") == 0; }

// binkd with these words, its output into `output`; the process, or -1.
pid_t Spawn(const std::vector<std::string> &words, const fs::path &output) {
    std::vector<char *> argv;
    for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits until `done` holds or the bound passes; whether it held.
template <typename Done>
bool WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(kLook);
    }
    return true;
}

// One board with its binkd: the configuration `pexhost ftn config binkd` writes.
class Node {
public:
    Node(const std::string &address, const std::string &uplink, int port, int uplink_port)
        : board_(address, uplink, "binkp = 127.0.0.1:" + std::to_string(port) + "\n") {
        const harness::CommandResult host = board_.Pexhost(
            {"ftn", "uplink", "set", uplink, "--host", "127.0.0.1:" + std::to_string(uplink_port)});
        EXPECT_EQ(host.exit_code, 0) << host.output;
        const harness::CommandResult conf = board_.Pexhost({"ftn", "config", "binkd"});
        EXPECT_EQ(conf.exit_code, 0) << conf.output;
        uplink_ = uplink;
    }
    ~Node() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }
    Board &board() { return board_; }
    fs::path Conf() const { return board_.root() / "binkd.conf"; }
    std::string Log() const { return harness::ReadWhole(board_.root() / "binkd.log"); }

    // Starts the server and waits until it listens.
    void Serve() {
        server_ = Spawn({"binkd", "-s", Conf().string()}, board_.root() / "binkd-server.out");
        ASSERT_GT(server_, 0);
        ASSERT_TRUE(WaitFor([&] {
            return Log().find("servmgr listen on") != std::string::npos ||
                   ::waitpid(server_, nullptr, WNOHANG) == server_;
        }));
        ASSERT_NE(Log().find("servmgr listen on"), std::string::npos) << Log();
    }
    // One poll of the uplink: binkd's client runs until its queue is empty, then ends.
    void Poll() {
        const pid_t client = Spawn({"binkd", "-p", "-P", uplink_ + "@fidonet", Conf().string()},
                                   board_.root() / "binkd-poll.out");
        ASSERT_GT(client, 0);
        int status = 0;
        ASSERT_TRUE(WaitFor([&] { return ::waitpid(client, &status, WNOHANG) == client; }))
            << Log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Log();
    }
    // Waits until this board's server has finished a session with `peer`.
    void Received(const std::string &peer, size_t sessions) {
        const std::string done = "done (from " + peer + "@fidonet, OK";
        ASSERT_TRUE(WaitFor([&] {
            const std::string log = Log();
            size_t n = 0;
            for (size_t at = log.find(done); at != std::string::npos; at = log.find(done, at + 1))
                ++n;
            return n >= sessions;
        })) << Log();
    }

private:
    Board board_;
    std::string uplink_;
    pid_t server_ = -1;
};

harness::CommandResult Ftn(Board &board, const std::string &what) {
    const harness::CommandResult run = board.Pexhost({"ftn", what});
    EXPECT_EQ(run.exit_code, 0) << what << "\n" << run.output;
    return run;
}

// The mail lister, the area selector and the test plug-in with the demo system's files.
void InstallPlugins(const Board &board) {
    fs::copy(fs::path(PEX_DEMO_DIR) / "D", board.root() / "D",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char *plugin : {"PELLIX.PEX", "DOVEPICK.PEX", "MSGTEST.PEX"})
        fs::copy_file(harness::BuiltPlugin(plugin), board.root() / "D" / "PB" / "PEX" / plugin,
                      fs::copy_options::overwrite_existing);
}

// The sysop at the console of a board, as a caller: a headless run with a key script.
void RunAsCaller(const Board &board, const std::vector<std::string> &plugin,
                 const std::string &keys) {
    const fs::path script = board.root() / "caller.keys";
    std::ofstream(script) << keys << "\n";
    std::vector<std::string> words = {"run", "--system", board.root().string(), "--keys",
                                      script.string()};
    words.insert(words.end(), plugin.begin(), plugin.end());
    const harness::CommandResult run = harness::RunPexhost(words);
    ASSERT_EQ(run.exit_code, 0) << run.output;
}

TEST(Binkd, AMessageAndItsReplyGoBetweenTwoBoardsThroughBinkdOnly) {
    if (!HaveBinkd()) GTEST_SKIP() << "binkd is not installed";
    const int port_a = QuietPort(), port_b = QuietPort(port_a);
    Node a("2:250/1", "2:250/2", port_a, port_b);
    Node b("2:250/2", "2:250/1", port_b, port_a);
    InstallPlugins(a.board());
    InstallPlugins(b.board());

    // A caller on A writes into TEST.ECHO through the host's post function and line editor.
    RunAsCaller(a.board(), {"msgtest", "post", "1 /T=All /S=\"Across the loopback\""},
                "\"Written on board A.\" enter \"/s\" enter enter");
    ASSERT_EQ(a.board().Messages(kTestEcho).size(), 1u);
    Ftn(a.board(), "scan");
    b.Serve();
    a.Poll();
    b.Received("2:250/1", 1);
    Ftn(b.board(), "toss");
    const std::vector<Stored> on_b = b.board().Messages(kTestEcho);
    ASSERT_EQ(on_b.size(), 1u) << b.board().Log();
    EXPECT_EQ(on_b[0].header.subject, "Across the loopback");
    EXPECT_EQ(on_b[0].header.msgid, a.board().Messages(kTestEcho)[0].header.msgid);
    EXPECT_NE(on_b[0].text.find("Written on board A.\r"), std::string::npos) << on_b[0].text;
    EXPECT_EQ(msgbase::FormatAddress(on_b[0].header.orig), "2:250/1");

    // B's caller reads it in the lister and replies with the blank key, the quote saved as is.
    RunAsCaller(b.board(), {"pellix", "1"}, "enter enter \" \" enter \"/s\" enter enter \"q\"");
    ASSERT_EQ(b.board().Messages(kTestEcho).size(), 2u);
    Ftn(b.board(), "scan");
    a.Serve();
    b.Poll();
    a.Received("2:250/2", 1);
    Ftn(a.board(), "toss");
    const std::vector<Stored> on_a = a.board().Messages(kTestEcho);
    ASSERT_EQ(on_a.size(), 2u) << a.board().Log();
    EXPECT_EQ(on_a[1].header.replyid, on_a[0].header.msgid);
    EXPECT_EQ(on_a[1].header.reply_to, 1u) << "threaded to what it answers";
    EXPECT_EQ(on_a[0].header.reply_first, 2u);
    EXPECT_EQ(msgbase::FormatAddress(on_a[1].header.orig), "2:250/2");
    EXPECT_TRUE(a.board().Messages(kDupes).empty());
    EXPECT_TRUE(b.board().Messages(kDupes).empty());
    for (Node *node : {&a, &b})
        EXPECT_TRUE(msgbase::Check(node->board().Base(kTestEcho).string()).Ok());
}

} // namespace
} // namespace ftn_test
