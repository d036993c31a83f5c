// post_test.cpp - POST over the news door: what is written into the base (sender, addressee,
// subject and text in CP437, reply links, tear and origin), and every refusal with its reason.
#include <gtest/gtest.h>

#include "tests/pexhost/nntp/news_board.h"

namespace nntp_test {
namespace {

// Posts articles through a newsreader connection to a running board, then checks both the status
// line the client got and what ended up in the message base. Article() puts together header and
// body lines, and NewsClient::Post sends them. PostTest starts a new board for each test, so
// message numbers are predictable: the chat holds 6 messages at first and the first accepted post
// there is number 7, in the echo area number 2. The PostLimits tests build their own boards
// instead, because they change settings before the start.
std::vector<std::string> Article(const std::string &group, const std::string &subject,
                                 const std::vector<std::string> &more,
                                 const std::vector<std::string> &body) {
    // The From line never names the caller, so a test can tell whether the sender was taken from
    // the login or from the article. An empty subject still gives a "Subject: " header, which is a
    // different case from an article without that header.
    std::vector<std::string> lines = {"From: Someone <someone@example.org>",
                                      "Newsgroups: " + group, "Subject: " + subject};
    lines.insert(lines.end(), more.begin(), more.end());
    // The empty line ends the headers; without it the body would be read as more of them.
    lines.push_back("");
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

class PostTest : public ::testing::Test {
protected:
    // The assertion is fatal, so a board that did not start fails the test here and its body is
    // not run.
    void SetUp() override { ASSERT_TRUE(board_.Start()); }

    // The number of the base's last message.
    uint32_t Last(int area) {
        // Message() gives number 0 for a message that is not there, so only numbers that exist
        // match. A gap does not end the search, an empty base gives 0, and numbers from 100 on are
        // not looked at.
        uint32_t last = 0;
        for (uint32_t n = 1; n < 100; ++n) {
            if (board_.Message(area, n).number == n) last = n;
        }
        return last;
    }

    NewsBoard board_;
};

TEST_F(PostTest, ANewArticleIsTheCallersMessageInCp437) {
    auto client = board_.Connect(kAnn);
    // The subject is sent as bare UTF-8, not as an encoded word. The body has a character CP437
    // lacks (the snowman), a line that begins with dots, an empty line and an escape character.
    const NewsReply posted = client->Post(Article(
        "harbour.chat", "Caf\xC3\xA9 opens",
        {"Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: 8bit",
         "X-Injected: yes"},
        {"The caf\xC3\xA9 by the slip \xE2\x98\x83 opens at nine.", ".. and closes late", "",
         "\x1b[2JAnn"}));
    EXPECT_EQ(posted.code, 240) << posted.line;
    const msgbase::Message message = board_.Message(kChat, 7);
    EXPECT_EQ(message.from, kAnn);  // whatever the From header says
    EXPECT_EQ(message.to, "All");
    EXPECT_EQ(message.subject, "Caf\x82 opens");
    EXPECT_EQ(message.reply_to, 0u);
    // The three bytes of the snowman become one question mark, and the escape character is dropped
    // while the printable "[2J" after it stays. Both leading dots survive, so the dot-stuffing was
    // undone exactly once. Lines end in CR alone, which makes the empty line a second CR.
    EXPECT_EQ(board_.Text(kChat, 7),
              "The caf\x82 by the slip ? opens at nine.\r.. and closes late\r\r[2JAnn\r");
    EXPECT_TRUE(board_.WaitForLog("[news] Posted message 7 in area 1 from Ann Able to All"));
    // The new article is there for the next reader.
    auto bob = board_.Connect(kBob);
    bob->Send("GROUP harbour.chat");
    // The way back out: 0x82 from the base becomes UTF-8 again and, being outside ASCII, goes into
    // a base64 encoded word.
    EXPECT_EQ(bob->Send("HDR Subject 7").data,
              (std::vector<std::string>{"7 =?UTF-8?B?Q2Fmw6kgb3BlbnM=?="}));
}

TEST_F(PostTest, AFollowUpIsThreadedAsTheBoardsRepliesAre) {
    auto client = board_.Connect(kCora);
    client->Send("GROUP harbour.chat");
    const NewsReply first = client->Send("STAT 1");
    // The answer reads "223 1 <id>", so the Message-ID begins at offset 6. That holds for article
    // numbers of one digit only.
    const std::string parent = first.line.substr(6);
    // References runs from the oldest article to the newest, so the last entry is the one
    // answered; the first names an article this board does not have.
    const NewsReply posted = client->Post(Article("harbour.chat", "Re: Tide tables",
                                                  {"References: <older@example.org> " + parent},
                                                  {"Mine are old too."}));
    ASSERT_EQ(posted.code, 240) << posted.line;
    const msgbase::Message reply = board_.Message(kChat, 7);
    EXPECT_EQ(reply.to, kAnn);  // the sender of the article answered
    EXPECT_EQ(reply.reply_to, 1u);
    EXPECT_EQ(reply.replyid, board_.Message(kChat, 1).msgid);
    // Message 1's chain of replies now ends in it: 2 first, then 7.
    EXPECT_EQ(board_.Message(kChat, 1).reply_first, 2u);
    // Message 1 already had a first reply, so the new one is hung behind message 2 and reply_first
    // stays as it was.
    EXPECT_EQ(board_.Message(kChat, 2).reply_next, 7u);
    const NewsReply article = client->Send("HEAD 7");
    // The whole line has to match, so the older reference the client sent is not given out again.
    EXPECT_NE(std::find(article.data.begin(), article.data.end(), "References: " + parent),
              article.data.end());
    EXPECT_TRUE(board_.WaitForLog("to Ann Able, a reply to message 1 of area 1"));
}

// A follow-up to a private article is private too: the answer to Ann's private message to Bob
// is not for the group to read.
TEST_F(PostTest, AFollowUpToAPrivateArticleIsPrivate) {
    auto bob = board_.Connect(kBob);
    bob->Send("GROUP harbour.chat");
    // Bob can fetch this Message-ID because he is the addressee of message 4.
    const std::string parent = bob->Send("STAT 4").line.substr(6);
    const NewsReply posted = bob->Post(Article("harbour.chat", "Re: Private matter",
                                               {"References: " + parent}, {"Agreed."}));
    ASSERT_EQ(posted.code, 240) << posted.line;
    const msgbase::Message reply = board_.Message(kChat, 7);
    EXPECT_EQ(reply.to, kAnn);
    EXPECT_EQ(reply.reply_to, 4u);
    // Nothing in the posted article asks for privacy; the flag can only come from the message it
    // answers.
    EXPECT_NE(reply.attributes & jam::kPrivate, 0u);
    auto cora = board_.Connect(kCora);
    cora->Send("GROUP harbour.chat");
    // Cora gets 423, the answer for a number that does not exist, while Ann as the addressee gets
    // 223 below.
    EXPECT_EQ(cora->Send("STAT 7").code, 423);
    auto ann = board_.Connect(kAnn);
    ann->Send("GROUP harbour.chat");
    EXPECT_EQ(ann->Send("STAT 7").code, 223);
}

TEST_F(PostTest, AFollowUpToAnotherGroupCarriesOnlyTheMsgidItAnswers) {
    auto client = board_.Connect(kBob);
    // The part before the @ is the MSGID's serial and the part after it the address, with %3A for
    // the colon: this one gives "2:280/5 0000abcd".
    const NewsReply posted = client->Post(Article(
        "harbour.chat", "Re: Gruesse", {"References: <0000abcd@2%3A280/5>"}, {"Hello there."}));
    ASSERT_EQ(posted.code, 240) << posted.line;
    const msgbase::Message reply = board_.Message(kChat, 7);
    // reply_to is a number within one base, so it stays 0 when the article answered lies in
    // another group; replyid carries the link instead.
    EXPECT_EQ(reply.reply_to, 0u);
    EXPECT_EQ(reply.replyid, "2:280/5 0000abcd");
    EXPECT_EQ(reply.to, "J\x94rg Ode");  // the sender as the board's record holds him
}

TEST_F(PostTest, AnEchomailPostEndsInTheBoardsTearAndOriginLines) {
    auto client = board_.Connect(kAnn);
    ASSERT_EQ(client->Post(Article("ham.echo", "Antenna", {}, {"Up on the roof."})).code, 240);
    const std::string text = board_.Text(kEcho, 2);
    // 16 is the 15 characters of the line and its CR, so the caller's text comes first and the
    // board's lines follow it.
    EXPECT_EQ(text.substr(0, 16), "Up on the roof.\r");
    EXPECT_NE(text.find("\r * Origin: "), std::string::npos) << text;
    EXPECT_NE(text.find("(2:280/1)"), std::string::npos) << text;
    EXPECT_NE(board_.Message(kEcho, 2).attributes & jam::kTypeEcho, 0u);
}

TEST_F(PostTest, TransferEncodingsAndCharsetsAreUndone) {
    auto client = board_.Connect(kAnn);
    // The first case turns =FC and =DF into 0x81 and 0xE1 and joins its two lines at the closing
    // "=". The IBM437 bytes go through unchanged, and text without a charset is read as UTF-8. The
    // literal is split after \xE1 because the "e" would otherwise count as another hex digit.
    const struct {
        std::vector<std::string> headers;
        std::vector<std::string> body;
        std::string text;
    } cases[] = {
        {{"Content-Type: text/plain; charset=\"iso-8859-1\"",
          "Content-Transfer-Encoding: quoted-printable"},
         {"Gr=FC=DFe aus K=F6ln, eine lange Zeile mit wei=", "chem Umbruch."},
         "Gr\x81\xE1" "e aus K\x94ln, eine lange Zeile mit weichem Umbruch.\r"},
        {{"Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: base64"},
         {"SGVsbG8sIHdvcmxkIQpTZWNvbmQgbGluZS4K"},
         "Hello, world!\rSecond line.\r"},
        {{"Content-Type: text/plain; charset=IBM437"}, {"Box \xC9\xCD\xBB"}, "Box \xC9\xCD\xBB\r"},
        {{}, {"No headers at all: \xC3\xA9"}, "No headers at all: \x82\r"},
    };
    uint32_t number = 7;
    for (const auto &c : cases) {
        const NewsReply posted =
            client->Post(Article("harbour.chat", "Encoded", c.headers, c.body));
        // Fatal, because a refused post would shift the numbers that the later cases read.
        ASSERT_EQ(posted.code, 240) << posted.line;
        EXPECT_EQ(board_.Text(kChat, number++), c.text) << c.body.front();
    }
}

TEST_F(PostTest, ARefusedPostSaysWhyAndWritesNothing) {
    auto client = board_.Connect(kAnn);
    // `why` is a piece of the expected status line. The staff room, which Ann may not read, gets
    // the same answer as a group that does not exist, while netmail is admitted to exist but
    // closed to posting. The two encoded subjects are plain printable text until decoded, so the
    // check has to look at the decoded form.
    const struct {
        std::vector<std::string> article;
        const char *why;
    } cases[] = {
        {{"Subject: No group", "", "x"}, "no Newsgroups header"},
        {Article("harbour.chat,ham.echo", "Two", {}, {"x"}), "one newsgroup at a time"},
        {Article("no.such.group", "None", {}, {"x"}), "There is no newsgroup no.such.group"},
        {Article("staff.room", "Staff", {}, {"x"}), "There is no newsgroup staff.room"},
        {Article("netmail", "Net", {}, {"x"}), "You may not post to netmail"},
        {Article("harbour.chat", "", {}, {"x"}), "no Subject"},
        {{"Newsgroups: harbour.chat", "", "x"}, "no Subject"},
        {Article("harbour.chat", "Control", {"Control: cancel <a@b>"}, {"x"}),
         "Control messages are not taken"},
        {Article("harbour.chat", "Mixed", {"Content-Type: multipart/mixed; boundary=x"}, {"x"}),
         "Only plain text"},
        {Article("harbour.chat", "Koi", {"Content-Type: text/plain; charset=koi8-r"}, {"x"}),
         "The charset koi8-r is not taken"},
        {Article("harbour.chat", "Uu", {"Content-Transfer-Encoding: x-uuencode"}, {"x"}),
         "The transfer encoding x-uuencode is not taken"},
        {Article("harbour.chat", "B64", {"Content-Transfer-Encoding: base64"}, {"@@@@"}),
         "The base64 body is broken"},
        {{"Newsgroups: harbour.chat", "Subject: Broken head", "this is no header", "", "x"},
         "no header"},
        // Header injection: an encoded line end in Subject would make a header of its own.
        {Article("harbour.chat", "Hi =?UTF-8?Q?there=0D=0AX-Evil:_1?=", {}, {"x"}),
         "Subject holds control characters"},
        {Article("harbour.chat", "Hi =?UTF-8?B?dGhlcmUNCkJjYzogeA==?=", {}, {"x"}),
         "Subject holds control characters"},
    };
    for (const auto &c : cases) {
        const NewsReply refused = client->Post(c.article);
        EXPECT_EQ(refused.code, 441) << c.why;
        EXPECT_NE(refused.line.find(c.why), std::string::npos) << refused.line;
    }
    // The counts are still those of a new board, so no case left a message behind.
    EXPECT_EQ(Last(kChat), 6u);
    EXPECT_EQ(Last(kEcho), 1u);
    EXPECT_TRUE(board_.WaitForLog("[news] Post of Ann Able refused: Control messages"));
}

TEST(PostLimits, APostPastTheBoardsLimitIsRefused) {
    NewsBoard board;
    // The setting has to be made before Start.
    board.Set("system", "post_limit", "1024");
    ASSERT_TRUE(board.Start());
    auto client = board.Connect(kAnn);
    // 30 lines of 50 characters are 1500, over the limit of 1024 but still short enough to be read
    // whole. The 200 lines further down come to 10000 and meet the other refusal.
    const std::vector<std::string> long_line(30, std::string(50, 'x'));
    const NewsReply over = client->Post(Article("harbour.chat", "Long", {}, long_line));
    EXPECT_EQ(over.code, 441);
    EXPECT_NE(over.line.find("more than the 1024 this system takes"), std::string::npos)
        << over.line;
    // Past what is read at all for the limit: refused without the text being kept.
    const std::vector<std::string> huge(200, std::string(50, 'y'));
    const NewsReply past = client->Post(Article("harbour.chat", "Huge", {}, huge));
    EXPECT_EQ(past.code, 441);
    EXPECT_NE(past.line.find("longer than this board takes"), std::string::npos) << past.line;
    // An answer to DATE shows that the rest of the long article was read away and not taken for
    // commands.
    EXPECT_EQ(client->Send("DATE").code, 111);  // the connection goes on
    EXPECT_EQ(board.Message(kChat, 7).number, 0u);
}

TEST(PostLimits, AGuestMayNotPostEvenInAGuestArea) {
    NewsBoard board;
    board.Set("news", "guest_areas", "1");
    ASSERT_TRUE(board.Start());
    // 480 asks for a login. It comes in answer to POST itself, before an article is sent; opening
    // area 1 to guests does not change that.
    EXPECT_EQ(board.Connect()->Send("POST").code, 480);
}

}  // namespace
}  // namespace nntp_test
