// walk_test.cpp - first/next in both directions, read by number, deleted messages.
#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;

// A base with messages 1..8 of which 3, 4 and 8 are deleted, and BaseMsgNum raised to 10 (as a
// packer leaves it): numbers 10..17, live 10, 11, 14, 15, 16.
class WalkTest : public ::testing::Test {
protected:
    // The order matters. The deletes go through a writer while the base still counts from 1, the
    // writer is closed, and only then are the files patched, so no handle is open while BaseMsgNum
    // changes under it.
    void SetUp() override {
        MakeBase(path_, 8);
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(path_, msgbase::Mode::Write, &base), Status::Ok);
        // These are the old numbers. After the renumbering they are 12, 13 and 17, which gives a
        // gap inside the base and a deleted message at its end.
        for (uint32_t n : {3u, 4u, 8u})
            ASSERT_EQ(msgbase::Delete(base, n), Status::Ok) << base.error;
        msgbase::Close(&base);
        // Renumber: BaseMsgNum 10 and every header's MessageNumber with it.
        Patch(path_ + ".jhr", offsetof(jam::HeaderInfo, base_msg_num), uint32_t(10));
        // n is the old number and n + 9 the new one, so 1 becomes 10 and 8 becomes 17. The headers
        // have to agree with BaseMsgNum, because number and index position are tied by it.
        for (uint32_t n = 1; n <= 8; ++n)
            Patch(path_ + ".jhr",
                  HeaderOffset(path_, n) + offsetof(jam::MessageHeader, message_number),
                  uint32_t(n + 9));
        // Opened after the patches, so the reader starts out with BaseMsgNum 10.
        ASSERT_EQ(msgbase::Open(path_, msgbase::Mode::Read, &base_), Status::Ok) << base_.error;
    }
    // The order of these three counts: path_ is built from dir_, and base_ is destroyed before the
    // directory it was opened in.
    ScratchDir dir_;
    std::string path_ = dir_ / "area";
    msgbase::Base base_;
};

// start is 64 bits wide so that one table can hold both -5 and 4000000000, which a signed 32-bit
// number could not. An empty expected list means that the walk finds nothing at all.
struct WalkCase {
    int64_t start;
    int direction;
    std::vector<uint32_t> expected;
};

TEST_F(WalkTest, FirstAndNextFromEveryKindOfStart) {
    const WalkCase cases[] = {
        {0, +1, {10, 11, 14, 15, 16}},   // before BaseMsgNum
        {-5, +1, {10, 11, 14, 15, 16}},  // negative start
        {10, +1, {10, 11, 14, 15, 16}},  // the first number
        {12, +1, {14, 15, 16}},          // inside the gap of deleted 12, 13
        {16, +1, {16}},                  // the last live one
        {17, +1, {}},                    // only a deleted one follows
        {18, +1, {}},                    // past the end
        {4000000000LL, +1, {}},          // far past the end
        {100, -1, {16, 15, 14, 11, 10}}, // beyond the end, backwards
        {17, -1, {16, 15, 14, 11, 10}},  // the deleted last one
        {13, -1, {11, 10}},              // inside the gap, backwards
        {10, -1, {10}},                  // the first number
        {9, -1, {}},                     // before BaseMsgNum, backwards
        {0, -1, {}},
    };
    // The start itself belongs to the walk: from 10 forwards the first result is 10, and from 16
    // it is 16 alone. A start outside 10..17 works only if the walk heads towards the base, so 100
    // backwards begins at 16 while 18 forwards is empty.
    for (const WalkCase &c : cases)
        EXPECT_EQ(Walk(base_, c.start, c.direction), c.expected)
            << "start " << c.start << " direction " << c.direction;
}

// Next leaves out the number it is given, which need not be a live message. From 12 forwards it
// passes the deleted 13 and stops at 14; from 16 only the deleted 17 follows, so the answer is
// NotFound.
TEST_F(WalkTest, NextFromADeletedOrMissingNumber) {
    msgbase::Message m;
    ASSERT_EQ(msgbase::Next(base_, 12, +1, &m), Status::Ok);
    EXPECT_EQ(m.number, 14u);
    ASSERT_EQ(msgbase::Next(base_, 12, -1, &m), Status::Ok);
    EXPECT_EQ(m.number, 11u);
    EXPECT_EQ(msgbase::Next(base_, 16, +1, &m), Status::NotFound);
    EXPECT_EQ(msgbase::Next(base_, 10, -1, &m), Status::NotFound);
    EXPECT_EQ(msgbase::Next(base_, 3, -1, &m), Status::NotFound);
}

TEST_F(WalkTest, ReadByNumberNeverReturnsDeleted) {
    // A deleted number (12, 13, 17) and one outside the base (18, 1, 0) give the same NotFound. 1
    // was valid before the renumbering and must not be any more.
    struct {
        uint32_t number;
        Status status;
    } cases[] = {{10, Status::Ok},       {11, Status::Ok},      {12, Status::NotFound},
                 {13, Status::NotFound}, {16, Status::Ok},      {17, Status::NotFound},
                 {18, Status::NotFound}, {1, Status::NotFound}, {0, Status::NotFound}};
    for (const auto &c : cases) {
        msgbase::Message m;
        EXPECT_EQ(msgbase::Read(base_, c.number, &m), c.status) << c.number;
        if (c.status == Status::Ok) {
            EXPECT_EQ(m.number, c.number);
            // The subjects were written before the renumbering, so message 10 still says "Subject
            // 1". This proves that the right record was read, which the number alone would not.
            EXPECT_EQ(m.subject, "Subject " + std::to_string(c.number - 9));
        }
    }
}

TEST_F(WalkTest, ADeleteThroughAnotherHandleIsSeenAtOnce) {
    msgbase::Base writer;
    ASSERT_EQ(msgbase::Open(path_, msgbase::Mode::Write, &writer), Status::Ok);
    EXPECT_EQ(Walk(base_, 0, +1).size(), 5u); // fills the reader's windows
    // 15 is live and has been walked over by the reader just before, so an answer from what the
    // reader still holds would show it again below.
    ASSERT_EQ(msgbase::Delete(writer, 15), Status::Ok) << writer.error;
    // A second delete of 15 and a delete of 12, gone since SetUp, are reported as NotFound and not
    // as a success.
    EXPECT_EQ(msgbase::Delete(writer, 15), Status::NotFound);
    EXPECT_EQ(msgbase::Delete(writer, 12), Status::NotFound);
    EXPECT_EQ(Walk(base_, 0, +1), (std::vector<uint32_t>{10, 11, 14, 16}));
    EXPECT_EQ(Walk(base_, 100, -1), (std::vector<uint32_t>{16, 14, 11, 10}));
    msgbase::Message m;
    EXPECT_EQ(msgbase::Read(base_, 15, &m), Status::NotFound);
}

TEST_F(WalkTest, AMessageAppendedByAnotherHandleIsFoundByNext) {
    msgbase::Message m;
    // Puts the reader at the last live message, 16, before the writer adds anything.
    ASSERT_EQ(msgbase::First(base_, 100, -1, &m), Status::Ok);
    ASSERT_EQ(m.number, 16u);
    msgbase::Base writer;
    ASSERT_EQ(msgbase::Open(path_, msgbase::Mode::Write, &writer), Status::Ok);
    uint32_t number = 0;
    ASSERT_EQ(msgbase::Append(writer, Echo("Late", "Late one"), &number), Status::Ok);
    // The new number follows the deleted 17, whose number is not given out again: BaseMsgNum 10
    // plus 8 existing records makes 18.
    EXPECT_EQ(number, 18u);
    ASSERT_EQ(msgbase::Next(base_, 16, +1, &m), Status::Ok);
    EXPECT_EQ(m.number, 18u);
    EXPECT_EQ(m.subject, "Late one");
}

// A walk that trusts a recent read of the header info (the host's services do, for 50 ms) still
// finds what is appended at the end at once, and sees any change after RefreshAtNextCall.
TEST_F(WalkTest, AWalkTrustingARecentReadFindsAppendsAndForcedChanges) {
    // A whole minute, so that the trust cannot run out during the test and a change be found
    // merely because the time was up.
    base_.walk_trust_ms = 60000;
    msgbase::Message m;
    ASSERT_EQ(msgbase::First(base_, 100, -1, &m), Status::Ok);
    ASSERT_EQ(m.number, 16u);
    msgbase::Base writer;
    ASSERT_EQ(msgbase::Open(path_, msgbase::Mode::Write, &writer), Status::Ok);
    uint32_t number = 0;
    ASSERT_EQ(msgbase::Append(writer, Echo("Late", "Late one"), &number), Status::Ok);
    ASSERT_EQ(msgbase::Next(base_, 16, +1, &m), Status::Ok);
    EXPECT_EQ(m.number, 18u);

    // Walks from the front this time: 10 has been read and 11 is the next live message when the
    // writer deletes it.
    ASSERT_EQ(msgbase::First(base_, 10, +1, &m), Status::Ok);
    ASSERT_EQ(msgbase::Delete(writer, 11), Status::Ok) << writer.error;
    // The trusted minute is still running here, so the call is what obliges the following Next to
    // look at the files again.
    msgbase::RefreshAtNextCall(base_);
    ASSERT_EQ(msgbase::Next(base_, 10, +1, &m), Status::Ok);
    // 11 has just been deleted and 12 and 13 were so from the start, which leaves 14.
    EXPECT_EQ(m.number, 14u);
}

TEST(WalkEmpty, AnEmptyBaseHasNoMessageInEitherDirection) {
    ScratchDir dir;
    MakeBase(dir / "empty", 0);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(dir / "empty", msgbase::Mode::Read, &base), Status::Ok);
    msgbase::Message m;
    // Below, at and beyond the number a first message would have; each is tried in both
    // directions.
    for (int64_t start : {0LL, 1LL, 100LL}) {
        EXPECT_EQ(msgbase::First(base, start, +1, &m), Status::NotFound);
        EXPECT_EQ(msgbase::First(base, start, -1, &m), Status::NotFound);
    }
}

TEST(WalkEmpty, EveryMessageDeletedGivesNothing) {
    ScratchDir dir;
    MakeBase(dir / "gone", 3);
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(dir / "gone", msgbase::Mode::Write, &base), Status::Ok);
    // Deleting leaves the records in place, so unlike the empty base above this one has three
    // entries to pass over.
    for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(msgbase::Delete(base, n), Status::Ok);
    EXPECT_TRUE(Walk(base, 0, +1).empty());
    EXPECT_TRUE(Walk(base, 10, -1).empty());
    // A base with nothing live left is still a consistent one to the checker.
    EXPECT_TRUE(msgbase::Check(dir / "gone").Ok())
        << msgbase::FormatReport(msgbase::Check(dir / "gone"));
}

TEST(OpenBase, ExtensionsAreMatchedIgnoringCase) {
    ScratchDir dir;
    MakeBase(dir / "mixed", 2);
    // Each extension gets a different spelling, so trying just an all-lower and an all-upper form
    // would not find "Jdt" or "jDX".
    for (auto [from, to] :
         {std::pair{"jhr", "JHR"}, std::pair{"jdt", "Jdt"}, std::pair{"jdx", "jDX"}})
        fs::rename(dir / ("mixed." + std::string(from)), dir / ("mixed." + std::string(to)));
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(dir / "mixed", msgbase::Mode::Read, &base), Status::Ok) << base.error;
    EXPECT_EQ(Walk(base, 0, +1), (std::vector<uint32_t>{1, 2}));
    // Only the extension is matched loosely. The base's own name keeps its case, so "MIXED" does
    // not find "mixed".
    EXPECT_EQ(msgbase::Open(dir / "MIXED", msgbase::Mode::Read, &base), Status::Error);
    EXPECT_NE(base.error.find("no such message base"), std::string::npos) << base.error;
}

} // namespace
