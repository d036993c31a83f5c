// concurrent_test.cpp - two processes appending and deleting in one base at the same time lose
// nothing and corrupt nothing, and the MSGID serials they take from one counter all differ;
// replies they append to one message all join its reply chain.
#include <sys/wait.h>

#include <map>
#include <set>

#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;

// The count must not leave a remainder of 2 when divided by 3. With 152, the check at the end
// would expect i = 151 to be deleted, but the step i = 152 that deletes it would never come.
constexpr int kPerWriter = 150;

// The subject of writer id's message i: "w<id> <i>".
std::string Subject(int id, int i) {
    std::string subject = "w";
    subject += std::to_string(id);
    subject += ' ';
    subject += std::to_string(i);
    return subject;
}

// The counter of MSGID serials both writers take theirs from, beside the base.
std::string Counter(const std::string &path) { return path + ".serial"; }

// Appends kPerWriter messages "w<id> <i>", each with a serial of the shared counter, and deletes
// every third of its own as it goes; exits 0 when every call succeeded.
int Hammer(const std::string &path, int id) {
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) return 1;
    std::vector<uint32_t> mine;
    for (int i = 0; i < kPerWriter; ++i) {
        std::string text = "text of ";
        text += Subject(id, i);
        text += '\r';
        msgbase::NewMessage m = Echo("Writer", Subject(id, i), text);
        std::string error;
        if (msgbase::NextMsgidSerial(Counter(path), &m.msgid_serial, &error) != Status::Ok) {
            return 4;
        }
        uint32_t number;
        if (msgbase::Append(base, m, &number) != Status::Ok) return 2;
        mine.push_back(number);
        if (i % 3 == 2 && msgbase::Delete(base, mine[mine.size() - 2]) != Status::Ok) return 3;
    }
    return 0;
}

TEST(Concurrent, TwoWritingProcessesLoseNothing) {
    ScratchDir dir;
    std::string path = dir / "busy";
    MakeBase(path, 0);
    pid_t children[2];
    for (int id = 0; id < 2; ++id) {
        children[id] = fork();
        ASSERT_GE(children[id], 0);
        if (children[id] == 0) _exit(Hammer(path, id));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    msgbase::CheckReport report = msgbase::Check(path);
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);
    EXPECT_EQ(report.records, 2u * kPerWriter);
    int deleted_each = kPerWriter / 3;
    EXPECT_EQ(report.not_deleted, 2u * (kPerWriter - deleted_each));

    // Every message is there, once, with its own text; the deleted ones are the expected ones.
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok);
    std::map<std::string, uint32_t> seen;
    std::set<std::string> ids;
    msgbase::Message m;
    for (auto s = msgbase::First(base, 0, 1, &m); s == Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m)) {
        EXPECT_TRUE(seen.emplace(m.subject, m.number).second) << m.subject;
        EXPECT_TRUE(ids.insert(m.msgid).second) << m.msgid;
        std::vector<std::string> lines;
        ASSERT_EQ(msgbase_test::DisplayLinesOf(base, m, &lines), Status::Ok);
        EXPECT_EQ(lines, std::vector<std::string>{"text of " + m.subject});
    }
    for (int id = 0; id < 2; ++id)
        for (int i = 0; i < kPerWriter; ++i) {
            bool deleted = i % 3 == 1; // the one before every third
            const std::string subject = Subject(id, i);
            EXPECT_EQ(seen.count(subject), deleted ? 0u : 1u) << subject;
        }
}

// Appends kPerWriter replies to message 1; exits 0 when every append succeeded.
int Reply(const std::string &path, int id) {
    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Write, &base) != Status::Ok) return 1;
    for (int i = 0; i < kPerWriter; ++i) {
        msgbase::NewMessage m = Echo("Writer " + std::to_string(id), "Re: first", "reply\r");
        // Every reply names the same original, so both processes keep changing one chain.
        m.reply_to = 1;
        uint32_t number;
        if (msgbase::Append(base, m, &number) != Status::Ok) return 2;
    }
    return 0;
}

TEST(Concurrent, RepliesFromTwoProcessesAllJoinTheReplyChain) {
    ScratchDir dir;
    std::string path = dir / "thread";
    // The base starts with message 1 as the original; the 300 replies take numbers 2 to 301.
    MakeBase(path, 1);
    pid_t children[2];
    for (int id = 0; id < 2; ++id) {
        children[id] = fork();
        ASSERT_GE(children[id], 0);
        if (children[id] == 0) _exit(Reply(path, id));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    msgbase::CheckReport report = msgbase::Check(path);
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, 1, &m), Status::Ok);
    std::vector<uint32_t> chain;
    // The size limit ends the loop if the chain runs in a circle: it stops at 301 entries, and the
    // comparison below then fails. The step uses the reply_next of the message just read into m.
    for (uint32_t n = m.reply_first; n != 0 && chain.size() <= 2u * kPerWriter; n = m.reply_next) {
        chain.push_back(n);
        ASSERT_EQ(msgbase::Read(base, n, &m), Status::Ok);
        EXPECT_EQ(m.reply_to, 1u);
    }
    std::vector<uint32_t> expected;
    for (uint32_t n = 2; n < 2 + 2u * kPerWriter; ++n) expected.push_back(n);
    EXPECT_EQ(chain, expected) << "every reply once, in the order they were appended";
}

} // namespace
