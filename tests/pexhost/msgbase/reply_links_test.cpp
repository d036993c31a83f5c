// reply_links_test.cpp - the reply links walked both ways: a reply its original's chain does not
// hold, a chain that reaches a message the base lacks, runs in a loop or holds a message that
// replies elsewhere; the checker names each, and the repair writes the chain anew.
#include <algorithm>
#include <cstddef>

#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Finding;
using msgbase::Status;

// Message 1, replies 2 and 3 to it, message 4 and a reply 5 to it, message 6 on its own.
void MakeThreads(const std::string &path) {
    // The base is new, so messages are numbered 1 to 6 in the order they are appended.
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(path, &base), Status::Ok) << base.error;
    // Entry i is the parent of message i + 1, and 0 means that it replies to none: the 4 in fifth
    // place makes message 5 a reply to 4. The chains come out as 1: 2, 3 and 4: 5, which the tests
    // below count on.
    const uint32_t replies_to[] = {0, 1, 1, 0, 4, 0};
    for (const uint32_t parent : replies_to) {
        msgbase::NewMessage m = Echo("Writer", "Subject");
        m.reply_to = parent;
        uint32_t number = 0;
        ASSERT_EQ(msgbase::Append(base, m, &number), Status::Ok) << base.error;
    }
}

void SetLink(const std::string &path, uint32_t number, size_t field, uint32_t value) {
    // Writes straight into the header file, past the message base, to make links that an append
    // would not leave. `field` is a byte offset inside the message's header.
    Patch(path + ".jhr", HeaderOffset(path, number) + field, value);
}

// The chain of a message, from its Reply1st (at most 10).
std::vector<uint32_t> Chain(const std::string &path, uint32_t number) {
    msgbase::Base base;
    EXPECT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), Status::Ok) << base.error;
    msgbase::Message m;
    std::vector<uint32_t> chain;
    EXPECT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    // `m` is reused: the start comes from the original's Reply1st, each further step from the
    // ReplyNext of the reply just read. For message 1 that gives 2, 3, then 0, the end. The limit
    // of 10 ends a chain that runs in a loop.
    for (uint32_t next = m.reply_first; next != 0 && chain.size() < 10; next = m.reply_next) {
        // The number goes in before its message is read, so a link to a missing message still
        // shows as the last element.
        chain.push_back(next);
        if (msgbase::Read(base, next, &m) != Status::Ok) break;
    }
    return chain;
}

std::string Details(const msgbase::CheckReport &report) {
    std::string out;
    // Only reply link findings are kept, so a finding of another kind cannot match a row's text.
    for (const msgbase::CheckEntry &e : report.entries)
        if (e.finding == Finding::ReplyLink) out += e.detail + "\n";
    return out;
}

constexpr size_t kFirst = offsetof(jam::MessageHeader, reply_1st);
constexpr size_t kNext = offsetof(jam::MessageHeader, reply_next);

TEST(ReplyLinks, TheCheckWalksThemBothWaysAndTheRepairWritesTheChainAnew) {
    // Each row changes one link of the sound threads. Message 1 with Reply1st 3 passes over 2;
    // message 3 with ReplyNext 2 gives 2, 3, 2 and so on; message 3 with ReplyNext 5 runs into the
    // chain of message 4.
    const struct {
        const char *what;
        uint32_t number;
        size_t field;
        uint32_t value;
        const char *found;  // the check's detail
    } rows[] = {
        {"a reply left out (a post stopped before its link)", 2, kNext, 0,
         "message 3 replies to message 1, whose reply chain does not hold it"},
        {"the first reply left out", 1, kFirst, 3,
         "message 2 replies to message 1, whose reply chain does not hold it"},
        {"a chain reaching a message the base lacks", 3, kNext, 99,
         "the reply chain of message 1 reaches message 99, which the base lacks"},
        {"a chain in a loop", 3, kNext, 2, "the reply chain of message 1 runs in a loop at message 2"},
        {"a chain holding a message that replies to none", 3, kNext, 6,
         "the reply chain of message 1 holds message 6, which replies to no message"},
        {"a chain run into another's", 3, kNext, 5,
         "the reply chain of message 1 holds message 5, which replies to message 4"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        const std::string path = dir / "area";
        MakeThreads(path);
        // The base has to pass before it is patched, or a later finding could not be put down to
        // the row's change.
        ASSERT_TRUE(msgbase::Check(path).Ok()) << "an append links its reply";
        SetLink(path, row.number, row.field, row.value);
        const msgbase::CheckReport found = msgbase::Check(path);
        // A search, not a comparison, as one bad link may bring more than one finding.
        EXPECT_NE(Details(found).find(row.found), std::string::npos) << Details(found);
        msgbase::RepairReport repair;
        std::string error;
        ASSERT_EQ(msgbase::Repair(path, &repair, &error), Status::Ok) << error;
        const std::vector<std::string> &done = repair.done;
        // The same line is expected for every row, since each one damages the chain of message 1
        // and its true replies stay 2 and 3.
        EXPECT_NE(std::find(done.begin(), done.end(),
                            "wrote the reply chain of message 1 anew: replies 2, 3"),
                  done.end());
        const msgbase::CheckReport after = msgbase::Check(path);
        EXPECT_TRUE(after.Ok()) << msgbase::FormatReport(after);
        EXPECT_EQ(Chain(path, 1), (std::vector<uint32_t>{2, 3}));
        // The neighbouring chain must come through unchanged, above all in the row where message
        // 1's chain ran into message 5.
        EXPECT_EQ(Chain(path, 4), (std::vector<uint32_t>{5}));
    }
}

TEST(ReplyLinks, ADeletedReplyStaysInItsChainAndAReplyToNoMessageOfTheBaseIsNoFault) {
    ScratchDir dir;
    const std::string path = dir / "area";
    MakeThreads(path);
    {
        // The inner block ends this Base before the header is patched and the check opens the
        // files.
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(path, msgbase::Mode::Write, &base), Status::Ok);
        // Message 2 is the first link between 1 and 3, so the check has to accept a chain that
        // passes through a deleted message.
        ASSERT_EQ(msgbase::Delete(base, 2), Status::Ok);
    }
    SetLink(path, 6, offsetof(jam::MessageHeader, reply_to), 77);  // its original packed away
    const msgbase::CheckReport report = msgbase::Check(path);
    EXPECT_TRUE(report.Ok()) << msgbase::FormatReport(report);
}

}  // namespace
