// offline_test.cpp - offline mail over telnet from the caller's menu: his packet received by
// lrzsz's rz at his end (his new mail then read), a download he cancels (his mail stays new),
// his reply packet sent by sz at his end and posted, an upload past the board's limit stopped
// with nothing kept.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness/child.h"
#include "tests/harness/qwk_packet.h"
#include "tests/pexhost/serve/serve_system.h"

namespace {

namespace fs = std::filesystem;
using harness::TelnetCaller;
using serve_test::AtCallersEnd;
using serve_test::Play;
using serve_test::Step;
using serve_test::ServeSystem;

class ServeOffline : public testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/rz", X_OK) != 0 || ::access("/usr/bin/sz", X_OK) != 0) {
            GTEST_SKIP() << "lrzsz is not installed (scripts/deps)";
        }
        dir_ = system_.root() / "caller";
        fs::create_directories(dir_);
    }

    void Open() {
        ASSERT_TRUE(system_.Start());
        ASSERT_TRUE(system_.LogIn(caller_, serve_test::kRupert, serve_test::kRupertPassword));
        Play(caller_, {{"o", "new messages wait there"}});
    }

    ServeSystem system_;
    TelnetCaller caller_;
    fs::path dir_;
};

TEST_F(ServeOffline, TheCallersRzTakesThePacketAndHisMailIsReadThen) {
    Open();
    const std::string before = caller_.screen();
    EXPECT_NE(before.find("Your packets hold 11 of the 11 areas you may read.\n"
                          "  238 new messages wait there."),
              std::string::npos)
        << before;
    Play(caller_, {{"d", "Start your download."}});
    EXPECT_EQ(AtCallersEnd(caller_, {"/usr/bin/rz", "-q"}, dir_), 0);
    ASSERT_TRUE(caller_.WaitForScreen("Your new mail now counts as read")) << caller_.screen();
    qwk_test::Packet packet;
    std::string error;
    ASSERT_TRUE(qwk_test::ReadPacket(dir_ / "SALTMRSH.QWK", &packet, &error)) << error;
    EXPECT_EQ(packet.messages.size(), 238u);
    EXPECT_EQ(packet.control[4], "00000,SALTMRSH");
    Play(caller_, {{"\r", "0 new messages wait there"}});
    EXPECT_TRUE(system_.WaitForLog("Offline mail packet taken: 238 messages from 9 areas"))
        << system_.Log();
}

TEST_F(ServeOffline, ACancelledDownloadLeavesTheMailNew) {
    Open();
    Play(caller_, {{"d", "Start your download."}});
    // Once sz's first header has come, the caller's client cancels as its caller asks it to.
    ASSERT_TRUE(caller_.WaitFor("**\x18" "B00")) << caller_.shown();
    caller_.Type(std::string(8, '\x18'));
    ASSERT_TRUE(caller_.WaitForScreen("your new mail stays new")) << caller_.screen();
    Play(caller_, {{"\r", "238 new messages wait there"}});
    EXPECT_TRUE(system_.WaitForLog("by ZMODEM did not complete")) << system_.Log();
    EXPECT_EQ(system_.Log().find("Offline mail packet taken"), std::string::npos);
}

TEST_F(ServeOffline, TheCallersSzSendsTheReplyPacketAndItIsPosted) {
    qwk_test::Reply reply;
    reply.number = "1";
    reply.conference = 1;
    reply.to = "Hollis Pemberton";
    reply.from = "RUPERT BLAKEMORE";
    reply.subject = "Re: Saltmarsh Relay is open";
    reply.reference = "1";
    reply.lines = {"Subject: Re: Saltmarsh Relay is open", "", "Glad to have the board back."};
    ASSERT_TRUE(qwk_test::Zip(dir_ / "SALTMRSH.REP",
                              {{"SALTMRSH.MSG", qwk_test::ReplyFile("SALTMRSH", {reply})}}));
    Open();
    Play(caller_, {{"u", "Send your reply packet by ZMODEM now"}});
    EXPECT_EQ(AtCallersEnd(caller_, {"/usr/bin/sz", "-q", "SALTMRSH.REP"}, dir_), 0);
    ASSERT_TRUE(caller_.WaitForScreen("1 reply posted: 1 in Saltmarsh General.")) << caller_.screen();
    const std::string listed =
        harness::RunPexhost({"messages", "--system", system_.root().string(), "1"}).output;
    EXPECT_NE(listed.find("Rupert Blakemore      Hollis Pemberton      Re: Saltmarsh Relay is open"),
              std::string::npos)
        << listed;
    EXPECT_TRUE(fs::is_empty(system_.root() / "nodes" / "1" / "upload"));
}

TEST_F(ServeOffline, AnUploadPastTheLimitIsStoppedAndNothingIsKept) {
    system_.Set("system", "upload_limit", "4096");
    std::ofstream(dir_ / "SALTMRSH.REP", std::ios::binary) << std::string(200000, 'x');
    Open();
    Play(caller_, {{"u", "Send your reply packet by ZMODEM now, at most 4096 bytes."}});
    // The host stops its rz at the limit and tells the caller's sz to give up, which it does;
    // what the host says next may reach the caller while sz still reads his line.
    EXPECT_NE(AtCallersEnd(caller_, {"/usr/bin/sz", "-q", "SALTMRSH.REP"}, dir_), 0);
    ASSERT_TRUE(caller_.WaitFor("The file is larger than the 4096 bytes this board takes"))
        << caller_.shown();
    EXPECT_TRUE(system_.WaitForLog("Upload of a reply packet refused: larger than upload_limit"))
        << system_.Log();
    EXPECT_TRUE(fs::is_empty(system_.root() / "nodes" / "1" / "upload"));
    Play(caller_, {{"\r", "new messages wait there"}});
}

// Debian's telnet client on a pseudo terminal carries both transfers, its terminal the test's
// relay to lrzsz at the caller's end: the packet down, the reply packet up. The client runs with
// an 8-bit path and no escape character, as a caller's transfers want; the programs at the
// caller's end escape every control byte, which a terminal between them may act on.
TEST(ServeOfflineTelnet, DebiansTelnetCarriesThePacketAndTheReplyPacket) {
    if (::access("/usr/bin/telnet", X_OK) != 0 || ::access("/usr/bin/rz", X_OK) != 0) {
        GTEST_SKIP() << "telnet or lrzsz is not installed (scripts/deps)";
    }
    ServeSystem system;
    const fs::path dir = system.root() / "caller";
    fs::create_directories(dir);
    qwk_test::Reply reply;
    reply.number = "9";
    reply.conference = 9;
    reply.to = "All";
    reply.from = "RUPERT BLAKEMORE";
    reply.subject = "Tide tables by telnet";
    reply.lines = {"Sent through Debian's telnet."};
    ASSERT_TRUE(qwk_test::Zip(dir / "SALTMRSH.REP",
                              {{"SALTMRSH.MSG", qwk_test::ReplyFile("SALTMRSH", {reply})}}));
    ASSERT_TRUE(system.Start());
    harness::Child telnet;
    telnet.StartProgramOnTerminal({"/usr/bin/telnet", "-8", "-E", "127.0.0.1",
                                   std::to_string(system.server().port())},
                                  {{"TERM", "xterm"}});
    ASSERT_TRUE(telnet.WaitForShown("Your name: ")) << telnet.shown();
    telnet.Type(std::string(serve_test::kRupert) + "\r");
    ASSERT_TRUE(telnet.WaitForShown("Password: ")) << telnet.shown();
    telnet.Type(std::string(serve_test::kRupertPassword) + "\r");
    ASSERT_TRUE(telnet.WaitForShown("Press Enter to continue")) << telnet.shown();
    telnet.Type("\r");
    ASSERT_TRUE(telnet.WaitForShown("Your choice: ")) << telnet.shown();
    telnet.Type("o");
    ASSERT_TRUE(telnet.WaitForShown("new messages wait there.")) << telnet.shown();
    telnet.Type("d");
    ASSERT_TRUE(telnet.WaitForShown("Start your download.")) << telnet.shown();
    EXPECT_EQ(telnet.RunAtCallersEnd({"/usr/bin/rz", "-q", "-e"}, dir), 0);
    ASSERT_TRUE(telnet.WaitForShown("Your new mail now counts as read")) << telnet.shown();
    qwk_test::Packet packet;
    std::string error;
    ASSERT_TRUE(qwk_test::ReadPacket(dir / "SALTMRSH.QWK", &packet, &error)) << error;
    EXPECT_EQ(packet.messages.size(), 238u);
    telnet.Type("\r");
    ASSERT_TRUE(telnet.WaitForShown("0 new messages wait there.")) << telnet.shown();
    telnet.Type("u");
    ASSERT_TRUE(telnet.WaitForShown("Ctrl-X five times cancels it.")) << telnet.shown();
    EXPECT_EQ(telnet.RunAtCallersEnd({"/usr/bin/sz", "-q", "-e", "SALTMRSH.REP"}, dir), 0);
    ASSERT_TRUE(telnet.WaitForShown("1 reply posted: 1 in Boats and Tides.")) << telnet.shown();
}

}  // namespace
