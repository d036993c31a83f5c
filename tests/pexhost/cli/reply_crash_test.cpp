// A reply killed at each of its writes to the base (strace's fault injection sends SIGKILL as
// the write is entered), then `pexhost jam check` and `--repair`: the check sees a reply that
// its original's chain does not hold, and the repair leaves a sound base in which every reply
// there is is in its chain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/message_system.h"

namespace {

using message_test::MessageSystem;

constexpr int kKilled = 128 + 9;

// A system with Ann's message 1 in area 1 and Bob, who answers it.
struct ReplySystem {
    ReplySystem() {
        system.AddArea(1, "General");
        system.AddCaller("Bob Brown", 10);
        system.Post(1, "Ann Able", "Bob Brown", "Tides");
        std::ofstream(system.fixture().root() / "keys.txt") << "\"/s\" enter enter\n";
    }
    // Bob's reply, headless, run by strace with these options. A sanitizer's leak check, which
    // cannot run under ptrace, is off for what it traces.
    harness::CommandResult Reply(const std::vector<std::string> &strace) {
        const char *sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
        std::vector<std::string> under = {"/usr/bin/strace", "-E", "ASAN_OPTIONS=" + options,
                                          "-y", "-e", "trace=pwrite64"};
        under.insert(under.end(), strace.begin(), strace.end());
        const std::string root = system.fixture().root().string();
        return harness::RunPexhostUnder(
            under, {"run", "--system", root, "--user", "Bob Brown", "--keys", root + "/keys.txt",
                    "msgtest", "msgtmp", "1", "1", "+", "draft", "> Tides", "+", "post",
                    "1 /T=\"Ann Able\" /S=\"Re: Tides\""});
    }
    harness::CommandResult Jam(const std::vector<std::string> &words) {
        std::vector<std::string> arguments = {"jam", "check", "--system",
                                              system.fixture().root().string()};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return harness::RunPexhost(arguments);
    }
    MessageSystem system;
};

struct Write {
    int ordinal;       // among the run's pwrite64 calls, from 1
    std::string file;  // the base's file it writes
    long bytes;
};

// The run's writes to area 1's base, from strace's record of its pwrite64 calls.
std::vector<Write> BaseWrites(const std::string &record, const std::string &base) {
    const std::regex call(R"(^pwrite64\(\d+<([^>]*)>, .*, (\d+), \d+\) = )");
    std::vector<Write> writes;
    std::istringstream lines(record);
    int ordinal = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call)) continue;
        ++ordinal;
        const std::string file = match[1];
        if (file.rfind(base + ".", 0) == 0 && file.size() == base.size() + 4 &&
            file.substr(base.size() + 1) != "jlr") {
            writes.push_back({ordinal, file.substr(base.size() + 1), std::stol(match[2])});
        }
    }
    return writes;
}

// The reply chain of message 1 (at most 5).
std::vector<uint32_t> Chain(const std::string &path) {
    msgbase::Base base;
    EXPECT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), msgbase::Status::Ok);
    msgbase::Message m;
    std::vector<uint32_t> chain;
    EXPECT_EQ(msgbase::Read(base, 1, &m), msgbase::Status::Ok);
    for (uint32_t next = m.reply_first; next != 0 && chain.size() < 5; next = m.reply_next) {
        chain.push_back(next);
        if (msgbase::Read(base, next, &m) != msgbase::Status::Ok) break;
    }
    return chain;
}

TEST(ReplyKilled, AtEachWriteTheCheckSeesWhatIsLeftAndTheRepairMendsIt) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    std::vector<Write> writes;
    {
        ReplySystem whole;
        const std::string record = whole.system.fixture().root().string() + "/strace.txt";
        const harness::CommandResult run = whole.Reply({"-o", record});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        writes = BaseWrites(harness::ReadWhole(record), whole.system.BasePath(1));
        ASSERT_EQ(Chain(whole.system.BasePath(1)), std::vector<uint32_t>{2});
    }
    // The reading marked message 1 read first; the reply's writes begin with its text: text,
    // header, index record, the link into the chain, the counters.
    const auto text = std::find_if(writes.begin(), writes.end(),
                                   [](const Write &w) { return w.file == "jdt"; });
    writes.erase(writes.begin(), text);
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[3].file, "jhr");
    EXPECT_EQ(writes[3].bytes, 4) << "the link: Reply1st of message 1";
    for (size_t k = 0; k < writes.size(); ++k) {
        SCOPED_TRACE("killed at write " + std::to_string(k + 1) + " (." + writes[k].file + ")");
        ReplySystem killed;
        const harness::CommandResult run = killed.Reply(
            {"-o", "/dev/null", "-e",
             "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(writes[k].ordinal)});
        ASSERT_EQ(run.exit_code, kKilled) << run.output;
        const harness::CommandResult check = killed.Jam({"1"});
        if (k == 3) {
            EXPECT_EQ(check.exit_code, 1) << check.output;
            EXPECT_NE(check.output.find("message 2 replies to message 1, whose reply chain does "
                                        "not hold it"),
                      std::string::npos)
                << check.output;
        }
        const harness::CommandResult repair = killed.Jam({"--repair", "1"});
        EXPECT_EQ(repair.exit_code, 0) << repair.output;
        const std::string path = killed.system.BasePath(1);
        EXPECT_TRUE(msgbase::Check(path).Ok()) << msgbase::FormatReport(msgbase::Check(path));
        msgbase::Base base;
        msgbase::Message reply;
        ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), msgbase::Status::Ok);
        const bool kept = msgbase::Read(base, 2, &reply) == msgbase::Status::Ok;
        EXPECT_EQ(Chain(path), kept ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
    }
}

}  // namespace
