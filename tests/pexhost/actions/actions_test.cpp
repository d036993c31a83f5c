// actions_test.cpp - the host's own actions in headless runs at the console: the offline mail
// screen (its counts, the areas chosen and kept, a download copied and taken, an upload from a
// path posted or refused, a board without offline mail), and a message from an uploaded text
// (UTF-8 or CP437, the file's faults, the caller's write access first).
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "pexhost/config/offline_rows.h"
#include "pexhost/config/user_db.h"
#include "tests/harness/qwk_system.h"

namespace qwk_test {
namespace {

namespace fs = std::filesystem;

// Runs the offline mail action alone and returns its traces, log and screens. The key script types
// what stands in quotes and presses Enter at enter. Each snap keeps a screen, which Snap(n)
// returns counted from 1 in script order, so adding a snap to a script shifts the numbers of those
// after it.
harness::RunResult Offline(QwkSystem &board, const std::string &keys,
                           const std::string &user = kAnn) {
    return board.mail().RunPlugin({"__runqwk"}, user, keys);
}

// A quoted text of a key script.
std::string Typed(const std::string &text) { return "\"" + text + "\""; }

TEST(OfflineMailScreen, SaysWhatItsPacketsHoldAndRunsAsAnAction) {
    QwkSystem board;
    // One message in each of two areas gives the 2 new messages of row 5. Row 4 counts the 4 areas
    // Ann may read, whether or not they hold mail.
    board.Post(1, kBob, "All", "One");
    board.Post(3, kBob, "All", "Two");
    const harness::RunResult run = Offline(board, "snap \"q\"");
    EXPECT_TRUE(run.Traced("action __RUNQWK")) << run.output;
    EXPECT_TRUE(run.Traced("action end __RUNQWK"));
    const harness::Screen &screen = run.Snap(1);
    EXPECT_EQ(screen.Row(1), " Harness Test BBS \u00b7 Offline mail");
    EXPECT_EQ(screen.Row(4), "  Your packets hold 4 of the 4 areas you may read.");
    EXPECT_EQ(screen.Row(5), "  2 new messages wait there.");
    EXPECT_EQ(screen.Row(7), "    D  Download a packet of your new mail (TESTBBS.QWK)");
    EXPECT_EQ(screen.Row(8), "    U  Upload your reply packet (TESTBBS.REP)");
}

TEST(OfflineMailScreen, TheAreasChosenAreKeptWithTheCaller) {
    QwkSystem board;
    // The script by its snaps: 1 is the area list as it opens, 2 follows the number 3, which takes
    // the mark off area 3, and 3 shows the refusal of 9, left by a lone Enter. Snap 4 follows "-",
    // which clears every mark. Then "+" sets them all again, 3 and 4 are taken out, and an empty
    // Enter leads back to the first screen for snap 5, with 4 - 2 = 2 areas left.
    const harness::RunResult run = Offline(
        board, "\"a\" snap \"3\" enter snap \"9\" enter snap enter \"-\" enter snap \"+\" enter "
               "\"3\" enter \"4\" enter enter snap \"q\"");
    const harness::Screen &first = run.Snap(1);
    EXPECT_EQ(first.Row(1), " Harness Test BBS \u00b7 Areas of your packets");
    EXPECT_EQ(first.Row(4), "  Page 1 of 1; [\u221a] marks an area your packets hold.");
    EXPECT_EQ(first.Row(6), "  [\u221a]     1  General");
    EXPECT_EQ(first.Row(8), "  [\u221a]     3  Echo");
    EXPECT_EQ(first.Row(9), "  [\u221a]     4  Notices (read only)");
    EXPECT_EQ(first.Row(10), "");  // area 5 is staff's
    EXPECT_EQ(run.Snap(2).Row(8), "  [ ]     3  Echo");
    EXPECT_NE(run.Snap(3).Text().find("There is no area 9 among yours."), std::string::npos)
        << run.Snap(3).Text();
    // Only the first six characters are compared, the brackets with a blank between them, since
    // the rest of each row is the area's own number and name.
    for (int row = 6; row <= 9; ++row) EXPECT_EQ(run.Snap(4).Row(row).substr(0, 6), "  [ ] ");
    EXPECT_EQ(run.Snap(5).Row(4), "  Your packets hold 2 of the 4 areas you may read.");

    // The choice is read back from the user database after the run has ended, so the test covers
    // what was stored and not just what the screen showed.
    const config::System system = board.System();
    std::string error;
    auto db = config::UserDb::Open(system, &error);
    ASSERT_TRUE(db) << error;
    std::set<int> left_out;
    // What is stored are the areas left out, not those chosen: 3 and 4 here, although the screen
    // speaks of the 2 areas held.
    ASSERT_TRUE(config::LeftOutAreas(*db, static_cast<int>(board.User(kAnn).user_id), &left_out));
    EXPECT_EQ(left_out, (std::set<int>{3, 4}));
    // A packet made in a later run must follow the stored choice too.
    EXPECT_EQ(board.Download(kAnn).to_reader[3], "AREA 3 EO");
}

TEST(OfflineMailScreen, ADownloadAtTheConsoleIsCopiedAndTakesTheMail) {
    QwkSystem board;
    board.Post(1, kBob, "All", "One");
    // Snap 1 is the report of the first download, snap 2 the main screen after it, and snap 3 the
    // answer to a second download when nothing is new any more.
    const harness::RunResult run = Offline(board, "\"d\" snap enter snap \"d\" snap enter \"q\"");
    EXPECT_NE(run.Snap(1).Text().find("1 new message from 1 area packed ("), std::string::npos)
        << run.Snap(1).Text();
    const fs::path copy = board.root() / "downloads" / "TESTBBS.QWK";
    // The path is looked for in one piece. Text() holds a newline where a text goes on in the next
    // row, so a root folder long enough to wrap would make this search fail.
    EXPECT_NE(run.Snap(1).Text().find("The file is now " + copy.string()), std::string::npos);
    EXPECT_NE(run.Snap(1).Text().find("Your new mail now counts as read"), std::string::npos);
    EXPECT_EQ(run.Snap(2).Row(5), "  0 new messages wait there.");
    EXPECT_NE(run.Snap(3).Text().find("There is no new mail in the areas your packets hold."),
              std::string::npos)
        << run.Snap(3).Text();
    Packet packet;
    std::string error;
    // The second download packed nothing, so the copy must still be the packet of the first one,
    // with its single message.
    ASSERT_TRUE(ReadPacket(copy, &packet, &error)) << error;
    ASSERT_EQ(packet.messages.size(), 1u);
    EXPECT_EQ(packet.messages[0].subject, "One");
    // The log line keeps its plural for a count of one, unlike the screen's "1 new message from 1
    // area".
    EXPECT_TRUE(run.Logged("Offline mail packet taken: 1 messages from 1 areas"));
}

TEST(OfflineMailScreen, AnUploadFromAPathIsPostedOrRefusedWithItsLine) {
    QwkSystem board("");
    // The number the base gave this message goes into the reply as its reference, so the message
    // must be posted before the packet is built.
    const uint32_t hello = board.Post(1, kBob, "All", "Hello");
    Reply reply;
    reply.number = "1";
    reply.to = kBob;
    reply.subject = "Re: Hello";
    reply.reference = std::to_string(hello);
    reply.lines = {"Hi Bob."};
    const std::string good = board.ReplyPacket({reply});
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the action reads it.
    std::ofstream(board.Path("text.rep")) << "no zip\n";
    const struct {
        std::string path;
        const char *says;
    } cases[] = {
        {good, "1 reply posted: 1 in General."},
        {good, "This reply packet was imported before"},
        {board.Path("missing.rep").string(), "There is no file "},
        {board.Path("text.rep").string(),
         "The reply packet was not taken: the file is not a zip file, which a reply\npacket is."},
        {"", "Nothing was taken."},
    };
    // The cases share one board and their order matters: the second sends the same packet as the
    // first and is refused only because the first was imported.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const harness::RunResult run =
            Offline(board, "\"u\" " + Typed(c.path) + " enter snap enter \"q\"");
        EXPECT_NE(run.Snap(1).Text().find(c.says), std::string::npos) << run.Snap(1).Text();
        // Nothing may stay behind in the node's upload folder, whether the packet was posted or
        // refused.
        EXPECT_TRUE(fs::is_empty(board.root() / "nodes" / "1" / "upload"));
    }
    // Bob's Hello and the one reply make 2. The repeated packet and the three refused inputs added
    // nothing.
    EXPECT_EQ(board.Messages(1).size(), 2u);
}

// Uses the plain message fixture instead of QwkSystem, so no bbs_id is set. The caller gets a
// general sentence, while the log names the missing setting for the sysop.
TEST(OfflineMailScreen, ABoardWithoutOfflineMailSaysSo) {
    message_test::MessageSystem mail;
    mail.AddArea(1, "General");
    const harness::RunResult run = mail.RunPlugin({"__runqwk"}, "", "snap enter");
    EXPECT_NE(run.Snap(1).Text().find("Offline mail is not to be had on this board now."),
              std::string::npos)
        << run.Snap(1).Text();
    EXPECT_TRUE(run.Logged("Offline mail asked for: [qwk] bbs_id is not set"));
}

// A message from an uploaded text: its bytes as UTF-8 or CP437, the post's questions.
TEST(UploadedMessage, ATextFileBecomesAMessageInTheCurrentArea) {
    // In UTF-8, C3 A9 is one letter and becomes the CP437 byte 82. The leading mark is dropped,
    // and the euro sign, which CP437 lacks, becomes a question mark. A lone 82 is not valid UTF-8,
    // so that file is taken as CP437 and keeps its byte, while its CR LF is posted as LF.
    const struct {
        const char *what;
        std::string bytes;
        std::string text;  // as posted, CP437
    } cases[] = {
        {"UTF-8", "Caf\xC3\xA9 at noon\n", "Caf\x82 at noon\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFTea \xE2\x82\xAC\n", "Tea ?\n"},
        {"CP437", "Caf\x82 at noon\r\n", "Caf\x82 at noon\n"},
        {"ASCII", "Plain\n", "Plain\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QwkSystem board;
        std::ofstream(board.Path("note.txt"), std::ios::binary) << c.bytes;
        // After the path, a bare Enter leaves the addressee as offered, which is why the message
        // goes to All. The subject and the "y" that posts it follow.
        const harness::RunResult run = board.mail().RunPlugin(
            {"__uplmsg"}, kAnn,
            Typed(board.Path("note.txt").string()) + " enter enter \"Lunch\" enter \"y\"");
        EXPECT_TRUE(run.Traced("action __UPLMSG")) << run.output;
        const std::vector<msgbase::Message> general = board.Messages(1);
        // An ASSERT, because general[0] below would be out of range on an empty area. It ends the
        // whole test, so later cases do not run.
        ASSERT_EQ(general.size(), 1u) << run.End().Text();
        EXPECT_EQ(general[0].from, kAnn);
        EXPECT_EQ(general[0].to, "All");
        EXPECT_EQ(general[0].subject, "Lunch");
        EXPECT_EQ(board.Text(1, general[0].number), c.text);
    }
}

TEST(UploadedMessage, WhatIsNoPlainTextOrNoAreaOfHisIsRefused) {
    // The NUL case gives its length, as a plain literal would end at the NUL. In the second case
    // the mark takes bytes 1 to 3 and "Caf" 4 to 6, so the bad byte is number 7. That literal is
    // split because a C right after \xBF would be read as a further hex digit.
    const struct {
        const char *what;
        std::string bytes;
        const char *user;
        const char *says;
    } cases[] = {
        {"a NUL byte", std::string("a\0b", 3), kAnn,
         "The file is no plain text (it holds NUL bytes); nothing was posted."},
        {"not the UTF-8 it says", "\xEF\xBB\xBF" "Caf\x82\n", kAnn,
         "The file says it is UTF-8, but byte 7 is not; nothing was posted."},
        {"no write access", "Hello\n", kCarol, "You may not write in Notices."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QwkSystem board;
        if (std::string(c.user) == kCarol) {
            // The message goes to the caller's current area, so Carol is moved to area 4, Notices,
            // before the run. This needs the sqlite3 command on the machine.
            const std::string command = "sqlite3 '" + board.Path("users.db").string() +
                                        "' \"UPDATE users SET current_area = 4 WHERE name = '" +
                                        c.user + "'\"";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        std::ofstream(board.Path("note.txt"), std::ios::binary) << c.bytes;
        const harness::RunResult run = board.mail().RunPlugin(
            {"__uplmsg"}, c.user, Typed(board.Path("note.txt").string()) + " enter snap enter");
        EXPECT_NE(run.Snap(1).Text().find(c.says), std::string::npos) << run.Snap(1).Text();
        // The board starts without messages, so an empty base in all four areas shows that the
        // refusal posted nothing, not even elsewhere.
        for (int area = 1; area <= 4; ++area) EXPECT_TRUE(board.Messages(area).empty());
    }
}

}  // namespace
}  // namespace qwk_test
