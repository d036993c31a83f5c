// packet_test.cpp - a packet of a caller's new mail read back field by field by the tests' own
// reader: CONTROL.DAT, the headers and texts of MESSAGES.DAT, the indexes, DOOR.ID and
// TOREADER.EXT; what he may see and what is new to him; the bounds; his choice of areas; his
// lastread moved only once the packet has reached him.
#include <gtest/gtest.h>

#include <regex>

#include "pexhost/msgbase/lastread.h"
#include "pexhost/qwk/fields.h"
#include "pexhost/qwk/packet.h"
#include "pexhost/qwk/work_folder.h"
#include "tests/harness/qwk_system.h"

namespace qwk_test {
namespace {

using Lines = std::vector<std::string>;

const std::string kLongSubject = "A subject longer than the header holds, cut at 25";
const std::string kLongName = "Bartholomew Featherstonehaugh";  // 29 bytes

// The blocks each header of the packet says it takes, added up, and the producer's block.
size_t BlocksOf(const Packet &packet) {
    size_t blocks = 1;
    for (const PacketMessage &m : packet.messages) blocks += std::stoul(m.blocks);
    return blocks;
}

TEST(QwkPacket, ReadBackFieldByField) {
    QwkSystem board;
    const uint32_t hello = board.Post(1, kBob, "All", "Hello", {"First line.", "", "Third."});
    board.Post(1, kAnn, kBob, "Re: Hello", {"An answer."}, false, hello);
    board.Post(1, kLongName, "Annie", kLongSubject, {"Long fields."});
    board.Post(1, kBob, kAnn, "Just for you", {"A secret."}, true);
    board.Post(1, kBob, kCarol, "Not for Ann", {"Carol's secret."}, true);
    board.Post(4, kBob, "All", "A notice");
    board.Post(5, kBob, "All", "Staff only");
    const Packet packet = board.Download(kAnn);

    EXPECT_EQ(packet.names, (Lines{"MESSAGES.DAT", "PERSONAL.NDX", "001.NDX", "004.NDX",
                                   "CONTROL.DAT", "DOOR.ID", "TOREADER.EXT"}));
    // The board, the caller and the counts; each conference's number and name; then no
    // welcome, news or goodbye screen.
    ASSERT_EQ(packet.control.size(), 22u);
    EXPECT_EQ(Lines(packet.control.end() - 3, packet.control.end()), (Lines{"", "", ""}));
    EXPECT_EQ(packet.control[0], "Harness Test BBS");
    EXPECT_EQ(packet.control[3], "Sam Sysop, Sysop");
    EXPECT_EQ(packet.control[4], "00000,TESTBBS");
    EXPECT_TRUE(std::regex_match(packet.control[5],
                                 std::regex("[01][0-9]-[0-3][0-9]-20[0-9][0-9],"
                                            "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << packet.control[5];
    EXPECT_EQ(packet.control[6], "ANN ABLE");
    EXPECT_EQ(packet.control[9], "5");   // messages in the packet
    EXPECT_EQ(packet.control[10], "3");  // the conferences she may read, less one
    EXPECT_EQ(Lines(packet.control.begin() + 11, packet.control.begin() + 19),
              (Lines{"1", "General", "2", "Netmail", "3", "Echo", "4", "Notices"}));

    EXPECT_EQ(packet.producer.size(), 128u);
    EXPECT_EQ(packet.messages_bytes, BlocksOf(packet) * 128);
    ASSERT_EQ(packet.messages.size(), 5u);
    const PacketMessage &first = packet.messages[0];
    EXPECT_EQ(first.block, 2u);
    EXPECT_EQ(first.status, ' ');
    EXPECT_EQ(first.number, "1");
    EXPECT_EQ(first.date, "11-14-23");
    EXPECT_EQ(first.time, "22:13");
    EXPECT_EQ(first.to, "All");
    EXPECT_EQ(first.from, kBob);
    EXPECT_EQ(first.subject, "Hello");
    EXPECT_EQ(first.password, "");
    EXPECT_EQ(first.reference, "");
    EXPECT_EQ(first.blocks, "2");
    EXPECT_EQ(first.active, 0xE1);
    EXPECT_EQ(first.conference, 1);
    EXPECT_EQ(first.logical, 1);
    EXPECT_EQ(first.tagline, ' ');
    EXPECT_EQ(first.lines, (Lines{"First line.", "", "Third."}));
    EXPECT_EQ(packet.messages[1].reference, std::to_string(hello));
    EXPECT_EQ(packet.messages[1].logical, 2);

    // A field the header cannot hold whole: its first 25 bytes, and the whole of it in the
    // extended format's lines at the start of the text, a blank line after them.
    const PacketMessage &long_fields = packet.messages[2];
    EXPECT_EQ(long_fields.from, kLongName.substr(0, 25));
    EXPECT_EQ(long_fields.subject, kLongSubject.substr(0, 25));
    EXPECT_EQ(long_fields.to, "Annie");
    EXPECT_EQ(long_fields.lines,
              (Lines{"From: " + kLongName, "Subject: " + kLongSubject, "", "Long fields."}));

    // A private message only for its addressee.
    EXPECT_EQ(packet.messages[3].status, '+');
    EXPECT_EQ(packet.messages[3].subject, "Just for you");
    EXPECT_EQ(packet.messages[4].subject, "A notice");
    EXPECT_EQ(packet.messages[4].conference, 4);
    for (const PacketMessage &m : packet.messages) EXPECT_NE(m.subject, "Not for Ann");

    // The indexes point at the headers of their conference's messages.
    std::vector<double> area_one;
    for (const PacketMessage &m : packet.messages) {
        if (m.conference == 1) area_one.push_back(m.block);
    }
    ASSERT_EQ(packet.indexes.at("001.NDX").size(), area_one.size());
    for (size_t i = 0; i < area_one.size(); ++i) {
        EXPECT_EQ(packet.indexes.at("001.NDX")[i].block, area_one[i]) << i;
        EXPECT_EQ(packet.indexes.at("001.NDX")[i].conference, 1) << i;
    }
    ASSERT_EQ(packet.indexes.at("004.NDX").size(), 1u);
    EXPECT_EQ(packet.indexes.at("004.NDX")[0].block, packet.messages[4].block);
    // Personal: to her name or her alias.
    const std::vector<IndexEntry> &personal = packet.indexes.at("PERSONAL.NDX");
    ASSERT_EQ(personal.size(), 2u);
    EXPECT_EQ(personal[0].block, packet.messages[2].block);
    EXPECT_EQ(personal[1].block, packet.messages[3].block);

    EXPECT_EQ(packet.to_reader, (Lines{"ALIAS Annie", "AREA 1 aLX", "AREA 2 aNP", "AREA 3 aEO",
                                       "AREA 4 aLXR"}));
    EXPECT_EQ(packet.door_id,
              (Lines{"DOOR = pexhost", "VERSION = 1", "SYSTEM = pexhost", "CONTROLNAME = PEXHOST",
                     "CONTROLTYPE = ADD", "CONTROLTYPE = DROP", "MIXEDCASE = YES"}));
}

// A text longer than one block, and a text exactly one block long with its line end, take the
// blocks they need and no more.
TEST(QwkPacket, TextsTakeTheBlocksTheyNeed) {
    QwkSystem board;
    board.Post(1, kBob, "All", "Exact", {std::string(127, 'x')});  // 127 + 0xE3: one block
    board.Post(1, kBob, "All", "Longer", {std::string(200, 'y'), "end"});
    const Packet packet = board.Download(kAnn);
    ASSERT_EQ(packet.messages.size(), 2u);
    EXPECT_EQ(packet.messages[0].blocks, "2");
    EXPECT_EQ(packet.messages[0].lines, (Lines{std::string(127, 'x')}));
    EXPECT_EQ(packet.messages[1].blocks, "3");
    EXPECT_EQ(packet.messages[1].lines, (Lines{std::string(200, 'y'), "end"}));
    EXPECT_EQ(packet.messages[1].block, 4u);
    EXPECT_EQ(packet.indexes.at("001.NDX")[1].block, 4.0);
}

// An index record's float holds every block number a packet can reach, exactly: the powers of
// two where the exponent steps, and the most a single float's 24 bits hold.
TEST(QwkPacket, IndexFloatsHoldEveryBlockNumber) {
    for (const uint32_t block : {1u, 2u, 3u, 127u, 128u, 129u, 65535u, 65536u, 81920u,
                                 (1u << 23) - 1, 1u << 23, (1u << 24) - 1, 1u << 24}) {
        unsigned char record[4];
        qwk::PutBasicSingle(record, block);
        EXPECT_EQ(BasicSingle(record), static_cast<double>(block)) << block;
        EXPECT_EQ(record[2] & 0x80, 0) << block;  // never negative
    }
}

TEST(QwkPacket, NetmailHoldsOnlyTheCallersOwnButTheSysopsAll) {
    QwkSystem board;
    board.Post(2, kBob, kAnn, "To Ann", {"Netmail."}, true);
    board.Post(2, kBob, kCarol, "To Carol", {"Netmail."}, true);
    const Packet ann = board.Download(kAnn);
    ASSERT_EQ(ann.messages.size(), 1u);
    EXPECT_EQ(ann.messages[0].subject, "To Ann");
    EXPECT_EQ(ann.messages[0].status, '+');
    EXPECT_EQ(board.Download(harness::kSysop).messages.size(), 2u);
}

// Texts reach the reader as a caller's terminal gets them: in CP437, and with nothing that
// makes a terminal act (an OSC, a screen clear); colours stay.
TEST(QwkPacket, TextsAreCp437AndSafeForATerminal) {
    QwkSystem board;
    msgbase::NewMessage utf8;
    utf8.from = kBob;
    utf8.to = "All";
    utf8.subject = "Accents";
    utf8.date_written = kWritten;
    utf8.foreign = true;
    utf8.subfields = {{jam::kFtsKludge, "CHRS: UTF-8 4"}};
    utf8.text = "Caf\xC3\xA9 \x1B]0;title\x07\x1B[2J\x1B[1;31mred\x1B[0m\r";
    board.mail().Post(1, utf8);
    const Packet packet = board.Download(kAnn);
    ASSERT_EQ(packet.messages.size(), 1u);
    EXPECT_EQ(packet.messages[0].lines, (Lines{"Caf\x82 \x1B[1;31mred\x1B[0m"}));
}

TEST(QwkPacket, TheBoundsLeaveTheRestForTheNextPacket) {
    QwkSystem board("most_per_area = 3\nmost_messages = 5\n");
    for (int i = 1; i <= 4; ++i) board.Post(1, kBob, "All", "General " + std::to_string(i));
    for (int i = 1; i <= 4; ++i) board.Post(3, kBob, "All", "Echo " + std::to_string(i));
    const auto subjects = [](const Packet &packet) {
        Lines out;
        for (const PacketMessage &m : packet.messages) out.push_back(m.subject);
        return out;
    };
    const struct {
        Lines subjects;
        bool more;  // the sysop is told that more waits
    } rounds[] = {
        {{"General 1", "General 2", "General 3", "Echo 1", "Echo 2"}, true},
        {{"General 4", "Echo 3", "Echo 4"}, false},
        {{}, false},
    };
    for (const auto &round : rounds) {
        const std::string file = board.Path("round-" + std::to_string(&round - rounds) + ".qwk");
        const harness::CommandResult exported = board.Export(kAnn, file);
        ASSERT_EQ(exported.exit_code, 0) << exported.output;
        EXPECT_EQ(exported.output.find("more new mail waits for the next packet") !=
                      std::string::npos,
                  round.more)
            << exported.output;
        Packet packet;
        std::string error;
        ASSERT_TRUE(ReadPacket(file, &packet, &error)) << error;
        EXPECT_EQ(subjects(packet), round.subjects);
    }
}

// The caller's choice: an area left out is not packed, but still offered; --areas packs the
// areas it names only, and refuses one she may not read.
TEST(QwkPacket, AreasLeftOutAreOfferedButNotPacked) {
    QwkSystem board;
    board.Post(1, kBob, "All", "General");
    board.Post(3, kBob, "All", "Echo");
    const config::System system = board.System();
    const PexUserRecord ann = board.User(kAnn);
    std::string error;
    auto db = config::UserDb::Open(system, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(qwk::KeepChoice(ann, *db, 3, false, &error)) << error;
    const Packet packet = board.Download(kAnn);
    ASSERT_EQ(packet.messages.size(), 1u);
    EXPECT_EQ(packet.messages[0].subject, "General");
    EXPECT_EQ(packet.to_reader[3], "AREA 3 EO");
    EXPECT_EQ(packet.control[10], "3");

    const Packet only_echo = board.Download(kAnn, "3");
    ASSERT_EQ(only_echo.messages.size(), 1u);
    EXPECT_EQ(only_echo.messages[0].subject, "Echo");
    const harness::CommandResult staff = board.Export(kAnn, board.Path("staff.qwk").string(), "5");
    EXPECT_EQ(staff.exit_code, 1);
    EXPECT_NE(staff.output.find("the caller may not read area 5"), std::string::npos)
        << staff.output;
    EXPECT_FALSE(std::filesystem::exists(board.Path("staff.qwk")));
}

// Packing moves nothing; only the packet taken moves the caller's lastread, past what it holds.
TEST(QwkPacket, TheLastreadMovesOnlyOnceThePacketIsTaken) {
    QwkSystem board;
    board.Post(1, kBob, "All", "One");
    const uint32_t two = board.Post(1, kBob, "All", "Two");
    const config::System system = board.System();
    const PexUserRecord ann = board.User(kAnn);
    std::string error;
    auto db = config::UserDb::Open(system, &error);
    ASSERT_TRUE(db) << error;
    std::vector<qwk::OfferedArea> areas;
    ASSERT_TRUE(qwk::CallersAreas(system, ann, *db, &areas, &error)) << error;
    const auto lastread = [&] {
        msgbase::Base base;
        msgbase::LastRead read;
        std::string problem;
        EXPECT_EQ(msgbase::Open(board.mail().BasePath(1), msgbase::Mode::Read, &base),
                  msgbase::Status::Ok);
        EXPECT_EQ(msgbase::ReadLastRead(base, kAnn, &read, &problem), msgbase::Status::Ok);
        return read.last_read;
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        qwk::WorkFolder work(board.root());
        qwk::Packet packet;
        ASSERT_TRUE(qwk::PackNewMail(system, ann, areas, work.path(), kWritten, &packet, &error))
            << error;
        EXPECT_EQ(packet.messages, 2u) << attempt;
        EXPECT_EQ(lastread(), 0u) << attempt;  // a transfer that failed: the same mail again
    }
    qwk::WorkFolder work(board.root());
    qwk::Packet packet;
    ASSERT_TRUE(qwk::PackNewMail(system, ann, areas, work.path(), kWritten, &packet, &error));
    const uint32_t three = board.Post(1, kBob, "All", "Three, after the packing");
    std::vector<std::string> problems;
    qwk::MarkPacketTaken(ann, packet, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(lastread(), two);
    const Packet next = board.Download(kAnn);
    ASSERT_EQ(next.messages.size(), 1u);
    EXPECT_EQ(next.messages[0].number, std::to_string(three));
}

TEST(QwkPacket, ABoardWithoutAnIdMakesNoPacket) {
    message_test::MessageSystem mail;
    mail.AddArea(1, "General");
    const harness::CommandResult exported = harness::RunPexhost(
        {"qwk", "export", "--system", mail.fixture().root().string(), "--user", harness::kSysop,
         (mail.fixture().root() / "out.qwk").string()});
    EXPECT_EQ(exported.exit_code, 1);
    EXPECT_NE(exported.output.find("offline mail is not set up on this board ([qwk] bbs_id"),
              std::string::npos)
        << exported.output;
}

}  // namespace
}  // namespace qwk_test
