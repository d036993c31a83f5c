// message_test.cpp - packet texts taken apart (lines, LFs, kludges, SEEN-BY, PATH), dates both
// ways, SEEN-BY lines put together, origin addresses; the duplicate history's ring.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "pexhost/ftn/history.h"
#include "pexhost/ftn/message.h"

namespace {

namespace fs = std::filesystem;

// Checks the packet text functions and the duplicate history directly, without a board or a
// pexhost run. The NetText tests feed literal texts to the parsers and, for dates and node lists,
// pass the result back through the formatter to see that nothing is lost. The HistoryFile tests
// fill a history, open the same file again and probe the keys on either side of the expected cut,
// so they depend on the exact count of keys added before.
TEST(NetText, LinesAreTakenApartByWhatTheyAre) {
    // The sample mixes line ends and order on purpose: spaces around the tag, one LF after a CR,
    // control lines after the body, a second AREA line and no final CR.
    const ftn::NetText t = ftn::SplitText(
        "AREA: TEST.ECHO \r\x01MSGID: 1:2/3 4\r\nBody one\r\nSEEN-BY: 250/1\r\x01PATH: 250/2\r"
        "\r\x01Via x\rSEEN-BY: not at the start\rAREA:NOT.FIRST\rlast without CR");
    EXPECT_TRUE(t.has_area);
    EXPECT_EQ(t.area, "TEST.ECHO");
    EXPECT_EQ(t.kludges, (std::vector<std::string>{"MSGID: 1:2/3 4", "Via x"}));
    EXPECT_EQ(t.seen_by, (std::vector<std::string>{"250/1", "not at the start"}));
    EXPECT_EQ(t.path, std::vector<std::string>{"250/2"});
    // The empty line after PATH stays as a lone CR, the later AREA line is ordinary text because
    // only the first line can name the area, and the last line gains the CR it lacked.
    EXPECT_EQ(t.body, "Body one\r\rAREA:NOT.FIRST\rlast without CR\r");
    EXPECT_FALSE(ftn::SplitText("\x01MSGID: x\rno area").has_area);
    // Empty input stays empty: no CR is added when there is no line to end.
    EXPECT_EQ(ftn::SplitText("").body, "");
}

TEST(NetText, DatesBothWays) {
    struct Case {
        const char *text;
        bool ok;
        const char *back; // FormatDate of what it gave
    };
    // The formatter has one fixed shape, so accepted variants come back changed: the weekday is
    // dropped, missing seconds become 00 and "mar" becomes "Mar". A day of 32, an unknown month or
    // a missing time is refused.
    const Case cases[] = {
        {"14 Mar 24  09:26:53", true, "14 Mar 24  09:26:53"},
        {"01 Jan 99  00:00:00", true, "01 Jan 99  00:00:00"},
        {"Thu 14 Mar 24 09:26", true, "14 Mar 24  09:26:00"},
        {"14 mar 24  09:26:53", true, "14 Mar 24  09:26:53"},
        {"32 Mar 24  09:26:53", false, ""},
        {"14 Foo 24  09:26:53", false, ""},
        {"", false, ""},
        {"14 Mar 24", false, ""},
    };
    for (const Case &c : cases) {
        uint32_t seconds = 0;
        EXPECT_EQ(ftn::ParseDate(c.text, &seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ftn::FormatDate(seconds), c.back) << c.text;
        }
    }
}

TEST(NetText, SeenByLinesShortenTheirNetsAndStayWithin79Bytes) {
    // A bare number takes the net before it, so "250/1 2 3" is three nodes. Words that do not
    // parse, here "x" and "7/", are passed over without losing their neighbours.
    std::vector<ftn::NetNode> nodes = ftn::ParseNetNodes({"250/1 2 3 251/5", "x 251/6 7/"});
    EXPECT_EQ(nodes, (std::vector<ftn::NetNode>{{250, 1}, {250, 2}, {250, 3}, {251, 5}, {251, 6}}));
    // The 9 is the length of "SEEN-BY: ", which the caller puts in front. The net is written again
    // only when it changes, so 251/6 shortens to 6.
    EXPECT_EQ(ftn::FormatNetNodes(nodes, 9), std::vector<std::string>{"250/1 2 3 251/5 6"});
    EXPECT_EQ(ftn::ParseNetNodes({"0/22 24"}), (std::vector<ftn::NetNode>{{0, 22}, {0, 24}}))
        << "net 0 is a net (a fault the fuzzer found: the nodes after it were lost)";
    std::vector<ftn::NetNode> many;
    // On one line these would take 9 + 39 * 5 = 204 bytes, against the 70 left beside the prefix,
    // so they have to be split.
    for (uint16_t n = 1; n <= 40; ++n) many.push_back({5020, static_cast<uint16_t>(1000 + n)});
    const std::vector<std::string> lines = ftn::FormatNetNodes(many, 9);
    ASSERT_GT(lines.size(), 1u);
    for (const std::string &line : lines) {
        EXPECT_LE(line.size() + 9, 79u) << line;
        EXPECT_EQ(line.substr(0, 5), "5020/") << "each line names its net";
    }
    // Parsing the split lines must give the same nodes in the same order.
    EXPECT_EQ(ftn::ParseNetNodes(lines), many);
}

TEST(NetText, TheOriginLineGivesTheAddress) {
    struct Case {
        const char *body;
        const char *address; // "" for none
    };
    // The address is taken from the last brackets, so "(nested)" is ignored; a name before the
    // comma and a domain after the @ are dropped.
    const Case cases[] = {
        {"text\r * Origin: Board (2:250/1)\r", "2:250/1"},
        {" * Origin: A (nested) board (2:250/1.7)\r", "2:250/1.7"},
        {" * Origin: Board (Name, 1:2/3@fidonet)\r", "1:2/3"},
        {" * Origin: Board without address\r", ""},
        {"no origin line\r", ""},
    };
    for (const Case &c : cases) {
        msgbase::Address a;
        const bool found = ftn::OriginAddress(c.body, &a);
        EXPECT_EQ(found, c.address[0] != '\0') << c.body;
        if (found) {
            EXPECT_EQ(msgbase::FormatAddress(a), c.address);
        }
    }
}

// Each test gets its own temporary folder. The history file is not made here; the first
// OpenHistory creates it.
class HistoryFile : public ::testing::Test {
protected:
    HistoryFile() {
        char pattern[] = "/tmp/pexhist-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~HistoryFile() override { fs::remove_all(dir_); }
    fs::path File() const { return dir_ / "history"; }
    fs::path dir_;
};

TEST_F(HistoryFile, KeysAreKeptAcrossRunsAndTheOldestMakeRoom) {
    std::string error;
    {
        // The inner block ends this history before the file is opened again, so the checks below
        // see what was kept on disk.
        ftn::History h;
        ASSERT_TRUE(ftn::OpenHistory(File(), 1000, &h, &error)) << error;
        for (uint32_t i = 1; i <= 1500; ++i)
            ASSERT_TRUE(ftn::Remember(h, ftn::MsgIdKey("A", std::to_string(i)), i, &error));
    }
    ftn::History h;
    ASSERT_TRUE(ftn::OpenHistory(File(), 1000, &h, &error)) << error;
    uint32_t number = 0;
    // 1500 keys in 1000 places leave 501 to 1500, so 500 is the newest key lost and 501 the oldest
    // one kept.
    EXPECT_FALSE(ftn::Seen(h, ftn::MsgIdKey("A", "500"), &number)) << "made room";
    ASSERT_TRUE(ftn::Seen(h, ftn::MsgIdKey("A", "501"), &number));
    EXPECT_EQ(number, 501u);
    ASSERT_TRUE(ftn::Seen(h, ftn::MsgIdKey("A", "1500"), &number));
    EXPECT_FALSE(ftn::Seen(h, ftn::MsgIdKey("B", "1500"), &number)) << "another scope";
    // Another 100 keys push out 501 to 600. This holds only if the reopened history goes on
    // writing where the first one stopped.
    for (uint32_t i = 1501; i <= 1600; ++i)
        ASSERT_TRUE(ftn::Remember(h, ftn::MsgIdKey("A", std::to_string(i)), i, &error));
    EXPECT_FALSE(ftn::Seen(h, ftn::MsgIdKey("A", "600"), &number));
    EXPECT_TRUE(ftn::Seen(h, ftn::MsgIdKey("A", "601"), &number)) << "the next add went on";
}

TEST_F(HistoryFile, ASmallerCapacityKeepsTheNewestAndAKeyWithoutMsgidIsItsText) {
    std::string error;
    {
        ftn::History h;
        ASSERT_TRUE(ftn::OpenHistory(File(), 2000, &h, &error)) << error;
        for (uint32_t i = 1; i <= 2000; ++i)
            ASSERT_TRUE(ftn::Remember(h, ftn::MsgIdKey("A", std::to_string(i)), i, &error));
    }
    ftn::History h;
    // Opening with half the capacity drops the older half: 1001 to 2000 remain.
    ASSERT_TRUE(ftn::OpenHistory(File(), 1000, &h, &error)) << error;
    uint32_t number = 0;
    EXPECT_FALSE(ftn::Seen(h, ftn::MsgIdKey("A", "1000"), &number));
    EXPECT_TRUE(ftn::Seen(h, ftn::MsgIdKey("A", "1001"), &number));
    // The file itself shrinks too: 16 bytes at the start and 16 for each of 1000 places, 16016 in
    // all.
    EXPECT_EQ(fs::file_size(File()), 16u + 1000u * 16u);
    const uint64_t text = ftn::MessageKey("A", "", "From", "To", "Subject", 7, "Body\r");
    EXPECT_EQ(text, ftn::MessageKey("A", "", "From", "To", "Subject", 7, "Body\r"));
    EXPECT_NE(text, ftn::MessageKey("A", "", "From", "To", "Subject", 8, "Body\r"));
    EXPECT_NE(text, ftn::MessageKey("A", "", "From", "To", "Subject", 7, "Body!\r"));
    // Run together, these names give the same letters as "From" and "To", so the key must also
    // depend on where one field ends.
    EXPECT_NE(text, ftn::MessageKey("A", "", "FromTo", "", "Subject", 7, "Body\r"));
    // With a MSGID the other fields do not count, so the key equals the one made from the MSGID
    // alone.
    EXPECT_EQ(ftn::MessageKey("A", "1:2/3 4", "x", "y", "z", 1, "w"), ftn::MsgIdKey("A", "1:2/3 4"));
}

} // namespace
