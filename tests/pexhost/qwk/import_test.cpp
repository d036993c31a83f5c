// import_test.cpp - reply packets written by the tests from the format, posted by `pexhost qwk
// import` and listed by `pexhost messages`: as the caller, threaded, private where they say so,
// the extended format's long fields, netmail addresses; a packet uploaded twice; the areas a
// reader takes in or leaves out; every bad input refused with its one line, nothing posted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "pexhost/config/atomic_file.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/qwk/import.h"
#include "tests/harness/qwk_system.h"

namespace qwk_test {
namespace {

namespace fs = std::filesystem;

// A public reply in `conference` to `to`, answering `reference` (0: none).
Reply ReplyIn(int conference, const std::string &to, const std::string &subject,
              uint32_t reference = 0, std::vector<std::string> lines = {"A reply."}) {
    Reply reply;
    reply.number = std::to_string(conference);
    reply.conference = conference;
    reply.to = to;
    reply.from = "ANN ABLE";
    reply.subject = subject;
    reply.reference = reference == 0 ? "" : std::to_string(reference);
    reply.lines = std::move(lines);
    return reply;
}

harness::CommandResult Listed(QwkSystem &board, int area) {
    return harness::RunPexhost({"messages", "--system", board.root().string(),
                                std::to_string(area)});
}

TEST(QwkImport, RepliesArePostedAsTheCallerThreadedAndListed) {
    QwkSystem board;
    const uint32_t hello = board.Post(1, kBob, "All", "Hello");
    Reply answer = ReplyIn(1, kBob, "Re: Hello", hello, {"Thanks, Bob.", "", "Ann"});
    answer.from = "SOMEBODY ELSE";  // the board posts as the caller, whatever this says
    const std::string packet =
        board.ReplyPacket({answer, ReplyIn(3, "All", "Something new", 0, {"Echo text."})});
    const harness::CommandResult imported = board.Import(kAnn, packet);
    ASSERT_EQ(imported.exit_code, 0) << imported.output;
    EXPECT_EQ(imported.output, "2 replies posted: 1 in General, 1 in Echo.\n");

    const harness::CommandResult listed = Listed(board, 1);
    EXPECT_NE(listed.output.find("Ann Able              Bob Baker             Re: Hello"),
              std::string::npos)
        << listed.output;
    EXPECT_EQ(listed.output.find("SOMEBODY"), std::string::npos) << listed.output;

    const std::vector<msgbase::Message> general = board.Messages(1);
    ASSERT_EQ(general.size(), 2u);
    const msgbase::Message &reply = general[1];
    EXPECT_EQ(reply.from, kAnn);
    EXPECT_EQ(reply.to, kBob);
    EXPECT_EQ(reply.reply_to, hello);
    EXPECT_EQ(reply.replyid, general[0].msgid);
    EXPECT_EQ(general[0].reply_first, reply.number);
    std::tm written{};  // the header's 11-20-23 10:30, as JAM keeps local time
    written.tm_year = 123;
    written.tm_mon = 10;
    written.tm_mday = 20;
    written.tm_hour = 10;
    written.tm_min = 30;
    EXPECT_EQ(reply.date_written, static_cast<uint32_t>(timegm(&written)));
    EXPECT_EQ(board.Text(1, reply.number), "Thanks, Bob.\n\nAnn\n");

    const std::vector<msgbase::Message> echo = board.Messages(3);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].subject, "Something new");
    EXPECT_EQ(echo[0].reply_to, 0u);
    EXPECT_NE(echo[0].attributes & jam::kTypeEcho, 0u);
    EXPECT_NE(board.Text(3, echo[0].number).find("Echo text.\n---"), std::string::npos);
}

// A private reply; the extended format's lines give the full addressee and subject and are
// not part of the text; an addressee the header cut to 25 bytes is completed from the message
// it answers.
TEST(QwkImport, PrivateRepliesLongFieldsAndCutNames) {
    QwkSystem board;
    const std::string long_name = "Bartholomew Featherstonehaugh";
    const std::string long_subject = "Re: A subject longer than the header holds";
    const uint32_t first = board.Post(1, long_name, kAnn, "Long");
    Reply with_lines = ReplyIn(1, long_name.substr(0, 25), long_subject.substr(0, 25), first,
                               {"To: " + long_name, "Subject: " + long_subject, "", "Body."});
    with_lines.status = '+';
    Reply cut = ReplyIn(1, long_name.substr(0, 25), "Re: Long", first, {"Cut."});
    // A first line that only looks like one of those lines stays text.
    Reply plain = ReplyIn(1, kBob, "Plain", 0, {"To: you, Bob, thanks.", "Bye."});
    ASSERT_EQ(board.Import(kAnn, board.ReplyPacket({with_lines, cut, plain})).exit_code, 0);

    const std::vector<msgbase::Message> general = board.Messages(1);
    ASSERT_EQ(general.size(), 4u);
    EXPECT_EQ(general[1].to, long_name);
    EXPECT_EQ(general[1].subject, long_subject);
    EXPECT_NE(general[1].attributes & jam::kPrivate, 0u);
    EXPECT_EQ(general[1].reply_to, first);
    EXPECT_EQ(board.Text(1, general[1].number), "Body.\n");
    EXPECT_EQ(general[2].to, long_name);
    EXPECT_EQ(general[2].reply_to, first);
    EXPECT_EQ(general[2].attributes & jam::kPrivate, 0u);
    EXPECT_EQ(board.Text(1, general[3].number), "To: you, Bob, thanks.\nBye.\n");
}

// A netmail goes where its subject says ("@zone:net/node", the real subject in the extended
// line), or back to the sender of the netmail it answers.
TEST(QwkImport, NetmailFindsItsAddress) {
    QwkSystem board;
    const uint32_t asked = board.Post(2, kBob, kAnn, "A question", {"?"}, true);
    Reply by_subject = ReplyIn(2, "Zed Zimmer", "@2:280/5", 0,
                               {"Subject: Meeting on Friday", "", "See you."});
    Reply answering = ReplyIn(2, kBob, "Re: A question", asked, {"An answer."});
    ASSERT_EQ(board.Import(kAnn, board.ReplyPacket({by_subject, answering})).exit_code, 0);
    const std::vector<msgbase::Message> netmail = board.Messages(2);
    ASSERT_EQ(netmail.size(), 3u);
    EXPECT_EQ(netmail[1].dest, (msgbase::Address{2, 280, 5, 0}));
    EXPECT_EQ(netmail[1].subject, "Meeting on Friday");
    EXPECT_NE(netmail[1].attributes & jam::kPrivate, 0u);
    EXPECT_EQ(netmail[2].dest, (msgbase::Address{2, 280, 7, 0}));
    EXPECT_EQ(netmail[2].reply_to, asked);
}

TEST(QwkImport, APacketUploadedAgainPostsNothingTheSecondTime) {
    QwkSystem board;
    const std::vector<Reply> replies = {ReplyIn(1, "All", "One"), ReplyIn(1, "All", "Two")};
    const std::string packet = board.ReplyPacket(replies);
    ASSERT_EQ(board.Import(kAnn, packet).exit_code, 0);
    const harness::CommandResult again = board.Import(kAnn, packet);
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(again.output,
              "This reply packet was imported before: its 2 replies were posted then, and "
              "nothing was posted now.\n");
    EXPECT_EQ(board.Messages(1).size(), 2u);
    // A packet with one reply posted before and one new posts the new one.
    const harness::CommandResult mixed =
        board.Import(kAnn, board.ReplyPacket({replies[1], ReplyIn(1, "All", "Three")}));
    EXPECT_EQ(mixed.output, "1 reply posted: 1 in General. 1 reply posted before is left out.\n");
    EXPECT_EQ(board.Messages(1).size(), 3u);
    // Another caller's same replies are his own.
    EXPECT_EQ(board.Import(kBob, packet).output, "2 replies posted: 2 in General.\n");
}

// How many processes wait for the flock of `file`: the pids of the lines "-> FLOCK" of its
// inode in /proc/locks, counted once each (a line may come twice when the table changes while
// it is read).
size_t LockWaiters(const fs::path &file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return 0;
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    std::set<std::string> waiters;
    for (std::string line; std::getline(locks, line);) {
        const size_t at = line.find("-> FLOCK");
        if (at == std::string::npos || line.find(inode) == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 8));
        std::string advisory, mode, pid;
        fields >> advisory >> mode >> pid;
        waiters.insert(pid);
    }
    return waiters.size();
}

// The same packet sent twice at once (from two nodes) posts its replies once: both imports have
// checked it and wait to post while the test holds their lock; the one that posts second finds
// them noted.
TEST(QwkImport, TheSamePacketSentTwiceAtOncePostsItsRepliesOnce) {
    QwkSystem board;
    const std::string packet =
        board.ReplyPacket({ReplyIn(1, "All", "One"), ReplyIn(1, "All", "Two")});
    const fs::path importing = qwk::ImportingFile(config::UserDbPath(board.System()));
    fs::path lock_file = importing;  // config::FileLock's name for it
    lock_file += ".lock";
    std::future<harness::CommandResult> first, second;
    {
        const config::FileLock held(importing);
        std::string error;
        ASSERT_TRUE(held.held(&error)) << error;
        const auto import = [&] { return board.Import(kAnn, packet); };
        first = std::async(std::launch::async, import);
        second = std::async(std::launch::async, import);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        size_t waiting = 0;
        while ((waiting = LockWaiters(lock_file)) < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(waiting, 2u);
    }
    std::vector<std::string> outputs = {first.get().output, second.get().output};
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs[0], "2 replies posted: 2 in General.\n");
    EXPECT_EQ(outputs[1],
              "This reply packet was imported before: its 2 replies were posted then, and "
              "nothing was posted now.\n");
    EXPECT_EQ(board.Messages(1).size(), 2u);
}

// A caller's own reply is no new mail to him when he had read everything before it; with
// another's message between, his lastread stays, and both come in his next packet.
TEST(QwkImport, ACallersOwnRepliesAreNoNewMailToHimWhenHeHadReadTheRest) {
    QwkSystem board;
    const uint32_t hello = board.Post(1, kBob, "All", "Hello");
    ASSERT_EQ(board.Download(kAnn).messages.size(), 1u);
    ASSERT_EQ(board.Import(kAnn, board.ReplyPacket({ReplyIn(1, kBob, "Re: Hello", hello)}))
                  .exit_code,
              0);
    EXPECT_TRUE(board.Download(kAnn).messages.empty());
    board.Post(1, kBob, "All", "Meanwhile");
    ASSERT_EQ(board.Import(kAnn, board.ReplyPacket({ReplyIn(1, kBob, "Re: Hello again", hello)}))
                  .exit_code,
              0);
    const Packet next = board.Download(kAnn);
    ASSERT_EQ(next.messages.size(), 2u);
    EXPECT_EQ(next.messages[0].subject, "Meanwhile");
    EXPECT_EQ(next.messages[1].subject, "Re: Hello again");
}

// The areas a reader takes in or leaves out: control messages to the door's name (ADD, DROP)
// and TODOOR.EXT's lines; neither is posted.
TEST(QwkImport, ReadersChooseTheAreasOfThePackets) {
    QwkSystem board;
    board.Post(1, kBob, "All", "General");
    board.Post(3, kBob, "All", "Echo");
    board.Post(4, kBob, "All", "Notice");
    const harness::CommandResult chosen = board.Import(
        kAnn, board.ReplyPacket({ReplyIn(3, "PEXHOST", "DROP")}, {{"TODOOR.EXT", "AREA 4 D\r\n"}}));
    ASSERT_EQ(chosen.exit_code, 0) << chosen.output;
    EXPECT_EQ(chosen.output, "Your packets now take in 0 area(s) more and leave out 2.\n");
    EXPECT_EQ(board.Messages(3).size(), 1u);
    Packet packet = board.Download(kAnn);
    ASSERT_EQ(packet.messages.size(), 1u);
    EXPECT_EQ(packet.messages[0].subject, "General");
    board.Post(3, kBob, "All", "Echo again");
    ASSERT_EQ(board.Import(kAnn, board.ReplyPacket({ReplyIn(3, "pexhost", "add")})).exit_code, 0);
    packet = board.Download(kAnn);
    ASSERT_EQ(packet.messages.size(), 2u);
    EXPECT_EQ(packet.messages[1].subject, "Echo again");
}

// A zip whose one member unpacks to more than a reply packet may hold (65 MiB of zeros,
// deflated to a few kilobytes), made by Python's zipfile.
std::string BombPacket(QwkSystem &board) {
    const fs::path bomb = board.Path("bomb.rep");
    const std::string command =
        "python3 -c 'import zipfile\n"
        "with zipfile.ZipFile(\"" + bomb.string() + "\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
        "    with z.open(\"TESTBBS.MSG\", \"w\", force_zip64=True) as f:\n"
        "        block = bytes(1 << 20)\n"
        "        for _ in range(65): f.write(block)\n'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return bomb.string();
}

struct BadCase {
    const char *what;
    std::function<std::string(QwkSystem &)> packet;
    const char *says;
};

TEST(QwkImport, BadInputsAreRefusedWithOneLineAndPostNothing) {
    const BadCase cases[] = {
        {"a file that is no zip",
         [](QwkSystem &board) {
             std::ofstream(board.Path("text.rep")) << "just some text\n";
             return board.Path("text.rep").string();
         },
         "the file is not a zip file, which a reply packet is"},
        {"a member with a path",
         [](QwkSystem &board) {
             const fs::path file = board.Path("path.rep");
             EXPECT_TRUE(Zip(file, {{"sub/TESTBBS.MSG", ReplyFile(kBoardId, {ReplyIn(1, "All",
                                                                                   "Hi")})}}));
             return file.string();
         },
         "the reply packet cannot be unpacked: member 'sub/TESTBBS.MSG' is no plain file name"},
        {"a member past the bound", BombPacket,
         "the reply packet cannot be unpacked: member 'TESTBBS.MSG' unpacks to "},
        {"no replies file",
         [](QwkSystem &board) {
             const fs::path file = board.Path("none.rep");
             EXPECT_TRUE(Zip(file, {{"TODOOR.EXT", "AREA 1 a\r\n"}}));
             return file.string();
         },
         "the reply packet holds no TESTBBS.MSG"},
        {"another board's replies",
         [](QwkSystem &board) { return board.ReplyPacket({ReplyIn(1, "All", "Hi")}, {}, "OTHER"); },
         "the reply packet holds OTHER.MSG, not TESTBBS.MSG: it is for another board"},
        {"a first block naming another board",
         [](QwkSystem &board) {
             const fs::path file = board.Path("named.rep");
             EXPECT_TRUE(Zip(file, {{"TESTBBS.MSG", ReplyFile("OTHER", {ReplyIn(1, "All", "Hi")})}}));
             return file.string();
         },
         "TESTBBS.MSG is for the board 'OTHER', not this one (TESTBBS)"},
        {"an odd size",
         [](QwkSystem &board) {
             const fs::path file = board.Path("odd.rep");
             EXPECT_TRUE(Zip(file, {{"TESTBBS.MSG",
                                     ReplyFile(kBoardId, {ReplyIn(1, "All", "Hi")}) + "tail"}}));
             return file.string();
         },
         "TESTBBS.MSG has 388 bytes, which are no whole number of 128-byte blocks"},
        {"more blocks than the file holds",
         [](QwkSystem &board) {
             Reply reply = ReplyIn(1, "All", "Hi");
             reply.blocks = "9";
             return board.ReplyPacket({reply});
         },
         "reply 1 claims 9 blocks, but the file holds only 2 more"},
        {"a block count holding a line end",
         [](QwkSystem &board) {
             Reply reply = ReplyIn(1, "All", "Hi");
             reply.blocks = "2\r\n\x1b[2J";
             return board.ReplyPacket({reply});
         },
         "reply 1 has no sound block count ('2   [2')"},
        {"a status no reply has",
         [](QwkSystem &board) {
             Reply reply = ReplyIn(1, "All", "Hi");
             reply.status = '%';
             return board.ReplyPacket({reply});
         },
         "reply 1 has the status '%', which is no reply this board takes"},
        {"a conference that is no area",
         [](QwkSystem &board) { return board.ReplyPacket({ReplyIn(44, "All", "Hi")}); },
         "reply 1 is for conference 44, which is no area of this board"},
        {"an area the caller may not write in",
         [](QwkSystem &board) {
             return board.ReplyPacket({ReplyIn(1, "All", "Fine"), ReplyIn(4, "All", "Hi")});
         },
         "reply 2 is for Notices, where you may not write"},
        {"CP437 bytes where UTF-8 was said",
         [](QwkSystem &board) {
             return board.ReplyPacket(
                 {ReplyIn(1, "All", "Hi", 0, {"\x01" "CHRS: UTF-8 4", "Caf\x82 au lait"})});
         },
         "reply 1 says its text is UTF-8, but byte 19 of it is not"},
        {"a private reply in echomail",
         [](QwkSystem &board) {
             Reply reply = ReplyIn(3, kBob, "Hi");
             reply.status = '+';
             return board.ReplyPacket({reply});
         },
         "reply 1 is private, and Echo takes public messages only"},
        {"a netmail without an address",
         [](QwkSystem &board) { return board.ReplyPacket({ReplyIn(2, kBob, "Hi")}); },
         "reply 1 is a netmail without an address"},
        {"a text past the post limit",
         [](QwkSystem &board) {
             return board.ReplyPacket(
                 {ReplyIn(1, "All", "Long", 0, std::vector<std::string>(3000, std::string(99, 'z')))});
         },
         "reply 1: The message has 300000 bytes, more than the 262144 this system takes."},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.what);
        QwkSystem board;
        const harness::CommandResult imported = board.Import(kAnn, c.packet(board));
        EXPECT_EQ(imported.exit_code, 1) << imported.output;
        EXPECT_NE(imported.output.find(std::string("pexhost qwk: ") + c.says), std::string::npos)
            << imported.output;
        EXPECT_NE(imported.output.find("; nothing was posted\n"), std::string::npos)
            << imported.output;
        EXPECT_EQ(std::count(imported.output.begin(), imported.output.end(), '\n'), 1)
            << imported.output;
        for (int area = 1; area <= 4; ++area) EXPECT_TRUE(board.Messages(area).empty()) << area;
    }
}

}  // namespace
}  // namespace qwk_test
