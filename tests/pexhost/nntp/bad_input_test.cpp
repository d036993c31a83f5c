// bad_input_test.cpp - what a peer may send that no newsreader sends: lines past the
// protocol's bounds, a flood of commands, a POST that never ends, silence, bytes outside ASCII
// where group names go. The connection is closed with one line saying why, or the command is
// refused; nothing is posted, and the server takes the next connection.
#include <gtest/gtest.h>

#include <thread>

#include "tests/pexhost/nntp/news_board.h"

namespace nntp_test {
namespace {

class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board_.Start()); }

    // The server still answers a new connection after the bad one.
    void ExpectStillServing() {
        auto next = board_.Connect(kBob);
        EXPECT_EQ(next->Send("GROUP harbour.chat").code, 211);
    }

    NewsBoard board_;
};

TEST_F(BadInputTest, ACommandLinePastTheBoundClosesTheConnection) {
    auto client = board_.Connect(kAnn);
    // 512 bytes with the line end are a command line still (an unknown one).
    EXPECT_EQ(client->Send(std::string(510, 'X')).code, 500);
    client->SendRaw(std::string(513, 'X') + "\r\n");
    ASSERT_TRUE(client->WaitForClose());
    EXPECT_EQ(client->last_seen(), "400 The line is longer than the protocol allows; closing\r\n");
    EXPECT_TRUE(board_.WaitForLog("ended: a line too long"));
    // One that never ends does too, once it has passed the bound.
    auto endless = board_.Connect();
    endless->SendRaw(std::string(4096, 'Y'));
    EXPECT_TRUE(endless->WaitForClose());
    ExpectStillServing();
}

TEST_F(BadInputTest, AFloodOfCommandsClosesTheConnection) {
    auto client = board_.Connect(kAnn);
    std::string flood;
    for (int i = 0; i < 20000; ++i) flood += "DATE\r\n";
    std::thread sender([&] { client->SendRaw(flood); });
    const bool closed = client->WaitForClose();
    sender.join();
    ASSERT_TRUE(closed);
    EXPECT_NE(client->last_seen().find("400 Too many commands at once; closing"),
              std::string::npos);
    EXPECT_TRUE(board_.WaitForLog("ended: flood"));
    ExpectStillServing();
}

TEST_F(BadInputTest, APostWithoutItsEndingDotPostsNothing) {
    {
        auto hangs_up = board_.Connect(kAnn);
        ASSERT_EQ(hangs_up->Send("POST").code, 340);
        hangs_up->SendRaw("Newsgroups: harbour.chat\r\nSubject: Cut off\r\n\r\nHalf a text\r\n");
    }  // the newsreader goes away before the dot
    EXPECT_TRUE(board_.WaitForLog("ended: the newsreader closed the connection"));
    EXPECT_EQ(board_.Message(kChat, 7).number, 0u);
    // An article line past its bound ends the connection the same way.
    auto long_line = board_.Connect(kAnn);
    ASSERT_EQ(long_line->Send("POST").code, 340);
    long_line->SendRaw("Newsgroups: harbour.chat\r\nSubject: Long\r\n\r\n" +
                       std::string(1001, 'z') + "\r\n.\r\n");
    ASSERT_TRUE(long_line->WaitForClose());
    EXPECT_NE(long_line->last_seen().find("400 The line is longer"), std::string::npos);
    EXPECT_EQ(board_.Message(kChat, 7).number, 0u);
    ExpectStillServing();
}

TEST(Silence, ASilentConnectionIsClosedAndAPostLeftOpenPostsNothing) {
    NewsBoard board;
    board.Set("news", "idle_seconds", "3");
    ASSERT_TRUE(board.Start());
    auto idle = board.Connect();
    ASSERT_TRUE(idle->WaitForClose());
    EXPECT_EQ(idle->last_seen(), "400 Nothing came for too long; closing\r\n");
    auto silent = board.Connect(kAnn);
    ASSERT_EQ(silent->Send("POST").code, 340);
    silent->SendRaw("Newsgroups: harbour.chat\r\nSubject: Never ends\r\n\r\nAnd then nothing\r\n");
    ASSERT_TRUE(silent->WaitForClose());
    EXPECT_EQ(silent->last_seen(), "400 Nothing came for too long; closing\r\n");
    EXPECT_TRUE(board.WaitForLog("ended: inactivity"));
    EXPECT_EQ(board.Message(kChat, 7).number, 0u);
}

TEST_F(BadInputTest, GroupNamesWithBytesOutsideAsciiNameNoGroup) {
    auto client = board_.Connect(kAnn);
    for (const std::string name : {"harbour.ch\xC3\xA4t", "\xFF\xFE", "harbour.chat\x80",
                                   "h\xC3\xA4*"}) {
        EXPECT_EQ(client->Send("GROUP " + name).code, 411) << name;
        EXPECT_EQ(client->Send("LISTGROUP " + name).code, 411) << name;
        const NewsReply listed = client->Send("LIST ACTIVE " + name);
        EXPECT_EQ(listed.code, 215);
        EXPECT_TRUE(listed.data.empty());
        EXPECT_TRUE(client->Send("NEWNEWS " + name + " 19900101 000000").data.empty());
    }
    const NewsReply posted =
        client->Post({"Newsgroups: harbour.ch\xC3\xA4t", "Subject: x", "", "x"});
    EXPECT_EQ(posted.code, 441);
    // A name outside ASCII at AUTHINFO is just a name nobody has.
    auto other = board_.Connect();
    EXPECT_EQ(other->Send("AUTHINFO USER J\xF6rg \xFF").code, 381);
    EXPECT_EQ(other->Send("AUTHINFO PASS x").code, 481);
    EXPECT_EQ(client->Send("GROUP harbour.chat").code, 211);
}

}  // namespace
}  // namespace nntp_test
