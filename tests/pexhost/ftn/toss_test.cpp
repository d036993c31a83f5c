// toss_test.cpp - `pexhost ftn toss` on packets made here from the format: what each message
// keeps, field by field; the header forms and points; netmail; duplicates; bad mail; replies;
// bad input, each with one log line and nothing lost; the lastread file kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "pexhost/ftn/message.h"
#include "tests/pexhost/ftn/board.h"

namespace ftn_test {
namespace {

// Counts the places where the word starts, moving on by one each time, so overlapping finds count
// too. The tests use it to make sure a message is logged once and not just at least once.
size_t Count(const std::string &text, const std::string &word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Exit code 0 is expected for bad mail and for packets set aside too: those are outcomes of a
// toss, not failures of it.
std::string Toss(Board &board) {
    const harness::CommandResult toss = board.Pexhost({"ftn", "toss"});
    EXPECT_EQ(toss.exit_code, 0) << toss.output;
    return toss.output;
}

TEST(Toss, AnEchomailKeepsEveryFieldAsJamKeepsIt) {
    Board board;
    TestMessage m;
    m.from = "Alice Carter";
    m.to = "Bob Hansen";
    m.subject = "Nodelist update";
    m.text = EchoText("test.echo",
                      {"MSGID: 2:250/2 0badcafe", "PID: TestWriter 1", "CHRS: LATIN-1 2",
                       "TZUTC: 0100", "TID: Other 2", "FLAGS NPD"},
                      {"Hi Bob,", "", "the new list is up.", "--- TestWriter",
                       " * Origin: Carter's Corner (2:250/2.7)"},
                      {"250/1 2 3", "251/5"}, {"250/2", "250/1"});
    board.Put("00000001.pkt", PacketBytes({.messages = {m}}));
    const std::string out = Toss(board);

    const std::vector<Stored> area = board.Messages(kTestEcho);
    ASSERT_EQ(area.size(), 1u) << out;
    const Stored &s = area[0];
    EXPECT_EQ(s.header.from, "Alice Carter");
    EXPECT_EQ(s.header.to, "Bob Hansen");
    EXPECT_EQ(s.header.subject, "Nodelist update");
    uint32_t date = 0;
    // The test doesn't set a date, so this is the one a TestMessage carries by default. Changing
    // that default means changing the text here.
    ASSERT_TRUE(ftn::ParseDate("14 Mar 24  09:26:53", &date));
    EXPECT_EQ(s.header.date_written, date);
    EXPECT_EQ(msgbase::FormatAddress(s.header.orig), "2:250/2.7") << "the origin line's";
    // Echomail goes to everyone who reads the area, so no destination address is kept.
    EXPECT_TRUE(s.header.dest.Empty());
    EXPECT_EQ(s.header.msgid, "2:250/2 0badcafe");
    EXPECT_EQ(s.header.pid, "TestWriter 1");
    EXPECT_EQ(s.header.charset, "LATIN-1 2");
    EXPECT_EQ(s.header.tzutc, "0100");
    // The mask looks at three bits together: the echomail bit must be set, and the local and sent
    // bits must be clear.
    EXPECT_EQ(s.header.attributes & (jam::kTypeEcho | jam::kLocal | jam::kSent), jam::kTypeEcho);
    EXPECT_EQ(s.Values(jam::kSeenBy), (std::vector<std::string>{"250/1 2 3", "251/5"}));
    EXPECT_EQ(s.Values(jam::kPath), (std::vector<std::string>{"250/2", "250/1"}));
    EXPECT_EQ(s.Values(jam::kFlags), (std::vector<std::string>{"NPD"}));
    // CHRS and TZUTC are kept twice, in the header values above and here as they came. MSGID, PID
    // and FLAGS aren't repeated here, and TID, for which no other place is checked, is found only
    // here.
    EXPECT_EQ(s.Values(jam::kFtsKludge),
              (std::vector<std::string>{"CHRS: LATIN-1 2", "TZUTC: 0100", "TID: Other 2"}));
    // Each line ends in a carriage return, so the empty line after the greeting shows as two in a
    // row.
    EXPECT_EQ(s.text, "Hi Bob,\r\rthe new list is up.\r--- TestWriter\r"
                      " * Origin: Carter's Corner (2:250/2.7)\r")
        << "no AREA line, kludge, SEEN-BY or PATH in the text";
    // The directory must be wholly empty, so this also shows that nothing was set aside in its
    // "bad" subdirectory.
    EXPECT_TRUE(fs::is_empty(board.Inbound())) << "the packet is removed once tossed";
    EXPECT_NE(out.find("00000001.pkt: packet from 2:250/2"), std::string::npos) << out;
    EXPECT_NE(out.find("1 packet tossed, 1 message: 1 into their areas"), std::string::npos) << out;
    EXPECT_NE(board.Log().find("[ftn] toss: 1 packet tossed"), std::string::npos);
    EXPECT_TRUE(msgbase::Check(board.Base(kTestEcho).string()).Ok());
}

// Each header form, and a point's packet in both ways of writing it.
TEST(Toss, PacketsOfEveryHeaderFormAreTossed) {
    struct Case {
        const char *name;
        Form form;
        // The address the board knows its uplink by and the sender the log must name, so one value
        // checks both ends.
        const char *uplink;
        uint16_t point;
    };
    // Zone and point don't stand in the same place in each form, and some forms lack them. The
    // type 2 packet without zones must still be recognized as coming from zone 2. In the "net -1"
    // form the origin net field holds -1 for a point, and the real net stands in another field.
    const Case cases[] = {
        {"type 2", Form::Type2, "2:250/2", 0},
        {"type 2 without zones", Form::Type2WithoutZones, "2:250/2", 0},
        {"type 2+", Form::Type2Plus, "2:250/2", 0},
        {"type 2.2", Form::Type22, "2:250/2", 0},
        {"2+ from a point", Form::Type2Plus, "2:250/2.5", 5},
        {"2+ from a point, net -1", Form::Type2PlusPointFsc48, "2:250/2.5", 5},
        {"2.2 from a point", Form::Type22, "2:250/2.5", 5},
    };
    for (const Case &c : cases) {
        // The uplink is set up with its point. A tosser that lost the point on the way would see
        // 2:250/2 and find no such uplink.
        Board board("2:250/1", c.uplink);
        TestPacket p{.form = c.form, .orig_point = c.point, .messages = {Echo("00000001", "x")}};
        board.Put("p.pkt", PacketBytes(p));
        const std::string out = Toss(board);
        EXPECT_EQ(board.Messages(kTestEcho).size(), 1u) << c.name << "\n" << out;
        EXPECT_NE(out.find(std::string("packet from ") + c.uplink), std::string::npos)
            << c.name << "\n" << out;
    }
}

TEST(Toss, NetmailForTheBoardGoesToTheNetmailAreaAndOtherNetmailToBadMail) {
    Board board;
    TestMessage ours;
    ours.to = "Sam Sysop";
    ours.subject = "Download limit";
    ours.attribute = 0x0001; // private
    // INTL can't hold a point, so FMPT brings the sender's: 2:250/2 and 7 give the 2:250/2.7
    // expected below.
    ours.text = EchoText("", {"INTL 2:250/1 2:250/2", "FMPT 7", "MSGID: 2:250/2.7 00000010"},
                         {"Please raise my limit."}, {}, {});
    TestMessage other = ours;
    // The destination is changed both in the message header and in INTL, so the two agree on node
    // 9.
    other.dest_node = 9;
    other.subject = "For node 9";
    other.text = EchoText("", {"INTL 2:250/9 2:250/2", "MSGID: 2:250/2 00000011"}, {"x"}, {}, {});
    board.Put("n.pkt", PacketBytes({.messages = {ours, other}}));
    // Both messages are in one packet from a known uplink, so where each ends up depends on its
    // own address and not on the packet's.
    const std::string out = Toss(board);

    const std::vector<Stored> netmail = board.Messages(kNetmail);
    ASSERT_EQ(netmail.size(), 1u) << out;
    EXPECT_EQ(netmail[0].header.subject, "Download limit");
    EXPECT_EQ(msgbase::FormatAddress(netmail[0].header.orig), "2:250/2.7");
    EXPECT_EQ(msgbase::FormatAddress(netmail[0].header.dest), "2:250/1");
    EXPECT_NE(netmail[0].header.attributes & jam::kPrivate, 0u);
    EXPECT_NE(netmail[0].header.attributes & jam::kTypeNet, 0u);
    EXPECT_TRUE(netmail[0].Values(jam::kFtsKludge).empty()) << "INTL and FMPT are addresses";
    const std::vector<Stored> bad = board.Messages(kBad);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].header.subject, "For node 9");
    // Mail for another node is kept in the bad mail area with the reason logged once; it isn't
    // dropped or sent on.
    EXPECT_EQ(Count(out, "it is netmail for 2:250/9, not this board; into the bad mail area 4"),
              1u)
        << out;
}

TEST(Toss, DuplicatesByMsgidAndByTextGoToTheDuplicatesArea) {
    Board board;
    // A message without a MSGID can only be recognized by what it contains.
    TestMessage without = Echo("", "No MSGID here.");
    without.text = EchoText("TEST.ECHO", {}, {"No MSGID here."}, {}, {});
    board.Put("1.pkt", PacketBytes({.messages = {Echo("00000001", "first"), without}}));
    Toss(board);
    // Sender, subject and date stay those of the stored message and only the text differs, so this
    // one must count as new.
    TestMessage changed = without;
    changed.text = EchoText("TEST.ECHO", {}, {"Another text."}, {}, {});
    // The first has a known MSGID and a new text, the second no MSGID and the text stored before,
    // the third no MSGID and a new text. Only the third belongs in the echo area, which makes its
    // two messages three.
    board.Put("2.pkt", PacketBytes({.messages = {Echo("00000001", "first again"), without,
                                                 changed}}));
    const std::string out = Toss(board);
    EXPECT_EQ(board.Messages(kTestEcho).size(), 3u) << out;
    const std::vector<Stored> dupes = board.Messages(kDupes);
    ASSERT_EQ(dupes.size(), 2u) << out;
    // The duplicates are stored in the order they came, so each can be matched with its own reason
    // in the log.
    EXPECT_EQ(dupes[0].header.msgid, "2:250/2 00000001");
    EXPECT_EQ(dupes[1].text, "No MSGID here.\r");
    EXPECT_EQ(Count(out, "a duplicate (MSGID 2:250/2 00000001), into area 5"), 1u) << out;
    EXPECT_EQ(Count(out, "a duplicate (its text), into area 5"), 1u) << out;
}

TEST(Toss, UnknownAndUncarriedTagsGoToBadMailWithTheirAreaLine) {
    Board board;
    // NO.SUCH isn't defined at all, while OTHER.ECHO is an area of the board that this uplink
    // isn't set up for. Both end in the bad mail, with different reasons.
    board.Put("1.pkt", PacketBytes({.messages = {Echo("00000001", "x", "NO.SUCH"),
                                                 Echo("00000002", "y", "OTHER.ECHO")}}));
    const std::string out = Toss(board);
    const std::vector<Stored> bad = board.Messages(kBad);
    ASSERT_EQ(bad.size(), 2u) << out;
    // The AREA line is kept as the first kludge, so the stored message still tells where it was
    // meant to go.
    EXPECT_EQ(bad[0].Values(jam::kFtsKludge).front(), "AREA:NO.SUCH");
    EXPECT_EQ(bad[1].Values(jam::kFtsKludge).front(), "AREA:OTHER.ECHO");
    EXPECT_TRUE(board.Messages(kOtherEcho).empty());
    EXPECT_EQ(Count(out, "the board has no area of tag NO.SUCH; into the bad mail area 4"), 1u);
    EXPECT_EQ(Count(out, "uplink 2:250/2 does not carry OTHER.ECHO"), 1u) << out;
}

TEST(Toss, AReplyIsLinkedToTheMessageItsReplyKludgeNames) {
    Board board;
    // The question is tossed in a run of its own, so the link has to be found in the base on disk
    // and not among messages of the same run.
    board.Put("1.pkt", PacketBytes({.messages = {Echo("00000001", "the question")}}));
    Toss(board);
    TestMessage reply = Echo("00000002", "the answer");
    reply.text = EchoText("TEST.ECHO", {"MSGID: 2:250/2 00000002", "REPLY: 2:250/2 00000001"},
                          {"the answer"}, {}, {});
    // Starts as a copy of the reply; only the text, with its MSGID and REPLY, is replaced.
    TestMessage orphan = reply;
    orphan.text = EchoText("TEST.ECHO", {"MSGID: 2:250/2 00000003", "REPLY: 2:250/2 0000ffff"},
                           {"to nothing here"}, {}, {});
    board.Put("2.pkt", PacketBytes({.messages = {reply, orphan}}));
    Toss(board);
    const std::vector<Stored> area = board.Messages(kTestEcho);
    ASSERT_EQ(area.size(), 3u);
    EXPECT_EQ(area[1].header.reply_to, 1u);
    EXPECT_EQ(area[1].header.replyid, "2:250/2 00000001");
    // Linking a reply also changes the older message: message 1 gets message 2 as its first reply.
    EXPECT_EQ(area[0].header.reply_first, 2u);
    EXPECT_EQ(area[2].header.reply_to, 0u) << "its parent is not here";
    EXPECT_EQ(area[2].header.replyid, "2:250/2 0000ffff") << "the kludge is kept";
}

// Bad input: one log line each, nothing tossed that should not be, nothing lost.
TEST(Toss, PacketsThatMustNotBeTossedAreSetAsideWhole) {
    struct Case {
        const char *name;
        TestPacket packet;
        const char *line; // what the one log line says
    };
    // Each of the three packets differs from a good one in a single field, so only that field can
    // be the reason for its refusal.
    TestPacket wrong{.password = "GUESS", .messages = {Echo("00000001", "x")}};
    TestPacket stranger{.orig_node = 77, .messages = {Echo("00000001", "x")}};
    TestPacket elsewhere{.dest_node = 99, .messages = {Echo("00000001", "x")}};
    const Case cases[] = {
        {"wrong password", wrong, "a packet from 2:250/2 with a wrong password; set aside"},
        {"no uplink", stranger, "a packet from 2:250/77, which is no uplink of this board"},
        {"not for the board", elsewhere, "a packet for 2:250/99, not for this board"},
    };
    for (const Case &c : cases) {
        Board board;
        const std::string bytes = PacketBytes(c.packet);
        board.Put("x.pkt", bytes);
        // Called directly instead of through Toss, so that a failure names the case.
        const harness::CommandResult toss = board.Pexhost({"ftn", "toss"});
        EXPECT_EQ(toss.exit_code, 0) << c.name;
        EXPECT_EQ(Count(toss.output, c.line), 1u) << c.name << "\n" << toss.output;
        EXPECT_TRUE(board.Messages(kTestEcho).empty()) << c.name;
        // The packet must be under "bad" with its name and every byte unchanged, so it can be
        // tossed again once the cause is settled.
        EXPECT_EQ(harness::ReadWhole(board.Inbound() / "bad" / "x.pkt"), bytes) << c.name;
        EXPECT_EQ(toss.output.find(kPassword), std::string::npos) << "never the password";
        EXPECT_EQ(board.Log().find(kPassword), std::string::npos);
        // The wrong password isn't repeated in the output either.
        EXPECT_EQ(toss.output.find("GUESS"), std::string::npos);
    }
}

// A packet damaged in its second message: the first is tossed, the packet kept as it came.
TEST(Toss, ADamagedPacketKeepsTheMessagesBeforeTheDamageAndIsSetAside) {
    // The two packets start with the same message. The second lacks the mark that ends a packet,
    // so further bytes can be joined on as the start of another message.
    const TestPacket two{.messages = {Echo("00000001", "whole"), Echo("00000002", "damaged")}};
    TestPacket one_open{.messages = {Echo("00000001", "whole")}, .terminated = false};
    const std::string whole = PacketBytes(two);
    struct Case {
        const char *name;
        std::string bytes;
        const char *line;
    };
    // Since one_open ends where the second message begins, its size plus 9 cuts the whole packet
    // nine bytes into that message's fixed header of 14. Taking 30 bytes off the end cuts into the
    // text instead. The last case builds a message by hand: two type bytes, twelve zero bytes, a
    // date with its NUL, then 40 letters where a name of at most 36 bytes belongs. Literals with a
    // NUL in them are given a length, or they would stop at it.
    const Case cases[] = {
        {"cut inside the second message's text", whole.substr(0, whole.size() - 30),
         "claims more text than the packet holds (it ends without its NUL)"},
        {"cut inside the second message's header", whole.substr(0, PacketBytes(one_open).size() + 9),
         "is cut off in its header"},
        {"one byte of a third message", PacketBytes(one_open) + std::string("\x02", 1),
         "is cut off after one byte"},
        {"a name past its field", PacketBytes(one_open) + std::string("\x02\0", 2) +
                                      std::string(12, '\0') + "14 Mar 24  09:26:53" +
                                      std::string(1, '\0') + std::string(40, 'N'),
         "has an addressee longer than its 36 bytes"},
    };
    for (const Case &c : cases) {
        Board board;
        board.Put("d.pkt", c.bytes);
        const std::string out = Toss(board);
        // One message and no more: the good one before the damage is stored, and no part of the
        // damaged one is.
        ASSERT_EQ(board.Messages(kTestEcho).size(), 1u) << c.name << "\n" << out;
        EXPECT_EQ(board.Messages(kTestEcho)[0].header.msgid, "2:250/2 00000001");
        EXPECT_EQ(Count(out, c.line), 1u) << c.name << "\n" << out;
        // The packet is kept as it came, with the message that has already been tossed still in
        // it.
        EXPECT_EQ(harness::ReadWhole(board.Inbound() / "bad" / "d.pkt"), c.bytes) << c.name;
    }
}

TEST(Toss, AnAreaLineOfTenThousandBytesGoesToBadMailWithOneLine) {
    Board board;
    const std::string tag(10000, 'X');
    TestMessage m = Echo("00000001", "a long tag", tag);
    // A good message follows the one with the long tag, to show that the toss goes on with the
    // rest of the packet.
    board.Put("l.pkt", PacketBytes({.messages = {m, Echo("00000002", "fine")}}));
    const std::string out = Toss(board);
    const std::vector<Stored> bad = board.Messages(kBad);
    ASSERT_EQ(bad.size(), 1u) << out;
    EXPECT_EQ(bad[0].Values(jam::kFtsKludge).front(), "AREA:" + tag) << "kept whole";
    EXPECT_EQ(board.Messages(kTestEcho).size(), 1u);
    EXPECT_EQ(Count(out, "its area tag is 10000 bytes long (at most 59)"), 1u);
    // The output is shorter than the tag, so it can't hold the tag in full; the log gives its
    // length instead.
    EXPECT_LT(out.size(), 2000u) << "the tag is not repeated in the log";
}

TEST(Toss, TheLastreadFileStaysAndTossedMailIsNewToTheCaller) {
    Board board;
    board.Put("1.pkt", PacketBytes({.messages = {Echo("00000001", "one")}}));
    // The first toss puts message 1 into the area; the lastread file is then written by hand
    // before the second.
    Toss(board);
    const fs::path jlr = board.Base(kTestEcho).string() + ".jlr";
    // In a JAM lastread record the last two numbers are the last and the highest message read.
    // Both are 1 here, so message 2, tossed below, lies beyond them and is unread.
    const uint32_t record[4] = {0x6F1E2A4Bu, 9, 1, 1};
    std::ofstream(jlr, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(record), sizeof record);
    board.Put("2.pkt", PacketBytes({.messages = {Echo("00000002", "two")}}));
    Toss(board);
    const std::string kept = harness::ReadWhole(jlr);
    // Compared as raw bytes, so neither a changed number nor an added record would pass.
    EXPECT_EQ(kept, std::string(reinterpret_cast<const char *>(record), sizeof record));
    EXPECT_EQ(board.Messages(kTestEcho).size(), 2u);
}

TEST(Toss, FilesGivenAreTossedAndTheInboundIsLeftAlone) {
    Board board;
    board.Put("waiting.pkt", PacketBytes({.messages = {Echo("00000001", "later")}}));
    // Lies outside the inbound, so it is found only because it is named on the command line.
    const fs::path given = board.root() / "given.pkt";
    std::ofstream(given, std::ios::binary)
        << PacketBytes({.messages = {Echo("00000002", "now")}});
    const harness::CommandResult toss = board.Pexhost({"ftn", "toss", given.string()});
    ASSERT_EQ(toss.exit_code, 0) << toss.output;
    ASSERT_EQ(board.Messages(kTestEcho).size(), 1u);
    EXPECT_EQ(board.Messages(kTestEcho)[0].header.msgid, "2:250/2 00000002");
    // A file given by name is removed after tossing just as one from the inbound is, so a caller
    // who wants to keep it needs a copy.
    EXPECT_FALSE(fs::exists(given));
    EXPECT_TRUE(fs::exists(board.Inbound() / "waiting.pkt"));
}

TEST(Toss, FaultySettingsAreToldByTheirLines) {
    // Two wrong settings are given, and both must be reported in one run instead of stopping at
    // the first.
    Board board("2:250/1", "2:250/2", "netmail_area = 99\npack = rar\n");
    const harness::CommandResult toss = board.Pexhost({"ftn", "toss"});
    // Wrong settings end with 2, unlike the 1 of a toss stopped by an error while it was working.
    EXPECT_EQ(toss.exit_code, 2);
    EXPECT_NE(toss.output.find("system.ini:12: 'pack' is zip or none, not 'rar'"),
              std::string::npos)
        << toss.output;
    EXPECT_NE(toss.output.find("system.ini:11: 'netmail_area' names area 99, which is not "
                               "defined"),
              std::string::npos)
        << toss.output;
}

} // namespace
} // namespace ftn_test
