// door_test.cpp - the news door over loopback with the tests' own newsreader end: every command
// of the reader protocol and its answers, AUTHINFO on the board's login rules, guests.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "pexhost/msgbase/lastread.h"
#include "tests/pexhost/nntp/news_board.h"

namespace nntp_test {
namespace {

// Drives a running board through its news port and compares reply codes, status lines and data
// blocks with what the board's fixed messages must give. Tests on the DoorTest fixture share one
// default setup, while the plain TEST cases build their own NewsBoard, some of them to change its
// settings before Start. Within a test the order of commands matters, because a connection keeps
// its login, selected group and current article from one Send to the next. Some tests also look
// behind the protocol, at the system log, the stored messages and the lastread records.
bool Holds(const std::vector<std::string> &lines, const std::string &wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The value of a header in an article's lines.
std::string HeaderOf(const std::vector<std::string> &article, const std::string &name) {
    for (const std::string &line : article) {
        // The head ends at the first empty line, so a body line that looks like a header is never
        // taken for one.
        if (line.empty()) break;
        // The name must match in case, and the first match wins. For "Subject: Re: Tide tables"
        // the cut is 7 + 2 = 9 characters, which leaves "Re: Tide tables".
        if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
    }
    // An absent header and one with an empty value both come out as "".
    return "";
}

// GoogleTest makes a new fixture object for each test, so every TEST_F has its own board and
// server, and nothing read or changed in one test shows in another.
class DoorTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can count on a
    // started server.
    void SetUp() override { ASSERT_TRUE(board_.Start()); }
    NewsBoard board_;
};

TEST_F(DoorTest, GreetsAndDescribesItselfBeforeAndAfterALogin) {
    auto client = board_.Connect();
    EXPECT_EQ(client->greeting().code, 200) << client->greeting().line;
    const NewsReply before = client->Send("CAPABILITIES");
    // Fatal, because front() on an empty block would be undefined.
    ASSERT_EQ(before.code, 101);
    EXPECT_EQ(before.data.front(), "VERSION 2");
    for (const char *line : {"READER", "OVER MSGID", "HDR", "NEWNEWS", "AUTHINFO USER",
                             "LIST ACTIVE NEWSGROUPS OVERVIEW.FMT HEADERS"}) {
        EXPECT_TRUE(Holds(before.data, line)) << line;
    }
    // POST and AUTHINFO USER trade places at the login: before it only AUTHINFO USER is offered,
    // after it only POST.
    EXPECT_FALSE(Holds(before.data, "POST"));
    ASSERT_TRUE(client->LogIn(kAnn, kPassword));
    const NewsReply after = client->Send("CAPABILITIES");
    EXPECT_TRUE(Holds(after.data, "POST"));
    EXPECT_FALSE(Holds(after.data, "AUTHINFO USER"));
    EXPECT_EQ(client->Send("mode reader").code, 200);
    EXPECT_EQ(client->Send("MODE WRITER").code, 501);
    const NewsReply date = client->Send("DATE");
    // regex_match has to cover the whole line: the code, a blank and exactly 14 digits, beginning
    // with 20 for the century.
    EXPECT_TRUE(std::regex_match(date.line, std::regex("111 20[0-9]{12}"))) << date.line;
    const NewsReply help = client->Send("HELP");
    ASSERT_EQ(help.code, 100);
    EXPECT_TRUE(Holds(help.data, "OVER [message-id|range]"));
    EXPECT_EQ(client->Send("QUIT").code, 205);
    EXPECT_TRUE(client->WaitForClose());
}

TEST_F(DoorTest, AnswersUnknownCommandsAndWrongArguments) {
    auto client = board_.Connect(kAnn);
    // Some of these are wrong in form and others only in value: 241301 has a month 13, 250000 an
    // hour 25, and UTC stands where only GMT is taken. The empty command goes out as a bare line
    // end and must still be answered.
    const struct {
        const char *command;
        int code;
    } cases[] = {
        {"FROBNICATE", 500}, {"", 500},           {"GROUP", 501},
        {"GROUP a b", 501},  {"ARTICLE x", 501},  {"LIST FOO", 501},
        {"OVER 1-x", 501},   {"LISTGROUP harbour.chat 5-x", 501},
        {"NEWGROUPS 241301 000000", 501},           {"NEWNEWS * 20240101 250000", 501},
        {"NEWGROUPS 20240101 000000 UTC", 501},
        {"AUTHINFO SASL PLAIN", 502},  // no AUTHINFO at all once logged in
    };
    // All the commands go over one connection, so the loop also shows that an error answer neither
    // ends the session nor leaves stray lines that would shift the next answer.
    for (const auto &c : cases) EXPECT_EQ(client->Send(c.command).code, c.code) << c.command;
}

TEST_F(DoorTest, ListsTheGroupsTheCallerMayReadWithTheirMarks) {
    auto ann = board_.Connect(kAnn);
    const NewsReply active = ann->Send("LIST ACTIVE");
    ASSERT_EQ(active.code, 215);
    // Ann sees five of six in the chat (1 to 5: Cora's private message to the sysop is last),
    // the netmail to her, no staff room; netmail takes no post from a newsreader.
    EXPECT_EQ(active.data, (std::vector<std::string>{"harbour.chat 5 1 y", "netmail 1 1 n",
                                                     "ham.echo 1 1 y", "board.lobby 1 1 y"}));
    // The pattern after the exclamation mark takes out what an earlier one let in: board.* matches
    // board.lobby, !board.lobby removes it, and ham.echo is left.
    EXPECT_EQ(ann->Send("LIST ACTIVE ham.*,board.*,!board.lobby").data,
              (std::vector<std::string>{"ham.echo 1 1 y"}));
    // The groups come in the order of their area numbers, 1 and then 4; by the alphabet ham.echo
    // would stand first.
    const NewsReply names = ann->Send("LIST NEWSGROUPS h*");
    EXPECT_EQ(names.data, (std::vector<std::string>{"harbour.chat\tHarbour Chat",
                                                    "ham.echo\tHam Echo"}));
    EXPECT_EQ(ann->Send("LIST").data, active.data);
    const NewsReply format = ann->Send("LIST OVERVIEW.FMT");
    EXPECT_EQ(format.data, (std::vector<std::string>{"Subject:", "From:", "Date:", "Message-ID:",
                                                     "References:", ":bytes", ":lines"}));
    EXPECT_EQ(ann->Send("LIST HEADERS").data,
              (std::vector<std::string>{":", ":bytes", ":lines"}));
    auto sysop = board_.Connect(kSysop);
    const NewsReply all = sysop->Send("LIST ACTIVE");
    // The sixth message is addressed to the sysop, so his high mark is 6 where Ann's is 5.
    EXPECT_TRUE(Holds(all.data, "harbour.chat 6 1 y"));
    EXPECT_TRUE(Holds(all.data, "staff.room 1 1 y"));
    // This netmail is between Bob and Ann, yet it counts for the sysop: both his marks are 1.
    EXPECT_TRUE(Holds(all.data, "netmail 1 1 n"));
}

TEST_F(DoorTest, SelectsGroupsAndWalksTheirArticles) {
    auto client = board_.Connect(kAnn);
    EXPECT_EQ(client->Send("NEXT").code, 412);
    EXPECT_EQ(client->Send("ARTICLE").code, 412);
    // A group the caller may not read gets the same code as one that does not exist, so the answer
    // does not give away the staff room.
    EXPECT_EQ(client->Send("GROUP staff.room").code, 411);
    EXPECT_EQ(client->Send("GROUP no.such.group").code, 411);
    const NewsReply group = client->Send("GROUP harbour.chat");
    // The numbers after 211 are the count, the low mark and the high mark, all reckoned from what
    // Ann may see.
    EXPECT_EQ(group.line, "211 5 1 5 harbour.chat");
    // GROUP makes the first article current. Only six characters are compared, the code and a
    // one-digit number, because the Message-ID that follows is not fixed by the test.
    EXPECT_EQ(client->Send("STAT").line.substr(0, 6), "223 1 ");
    // A failed LAST leaves the current article at 1, which is why the NEXT after it gives 2.
    EXPECT_EQ(client->Send("LAST").code, 422);
    EXPECT_EQ(client->Send("NEXT").line.substr(0, 6), "223 2 ");
    EXPECT_EQ(client->Send("NEXT").line.substr(0, 6), "223 3 ");
    EXPECT_EQ(client->Send("NEXT").line.substr(0, 6), "223 4 ");  // her own private one
    EXPECT_EQ(client->Send("NEXT").line.substr(0, 6), "223 5 ");
    EXPECT_EQ(client->Send("NEXT").code, 421);  // Cora's private one to the sysop is none
    // The failed NEXT stayed at 5, so one step back is 4.
    EXPECT_EQ(client->Send("LAST").line.substr(0, 6), "223 4 ");
    // The range narrows the list of numbers only; the status line still gives the count and marks
    // of the whole group.
    const NewsReply listed = client->Send("LISTGROUP harbour.chat 2-");
    EXPECT_EQ(listed.line, "211 5 1 5 harbour.chat list follows");
    EXPECT_EQ(listed.data, (std::vector<std::string>{"2", "3", "4", "5"}));
    EXPECT_EQ(client->Send("STAT").line.substr(0, 6), "223 1 ");  // LISTGROUP selects anew
    EXPECT_EQ(client->Send("LISTGROUP").data.size(), 5u);
    // A group with nothing Cora may see: no count, the low mark past the high one.
    auto cora = board_.Connect(kCora);
    EXPECT_EQ(cora->Send("GROUP netmail").line, "211 0 2 1 netmail");
    // The empty group is selected all the same, but has no current article: the code is 420, not
    // the 412 of a connection without a group.
    EXPECT_EQ(cora->Send("STAT").code, 420);
    EXPECT_EQ(cora->Send("NEXT").code, 420);
    EXPECT_EQ(cora->Send("OVER").code, 420);
}

TEST_F(DoorTest, GivesArticlesByNumberAndByMessageId) {
    auto client = board_.Connect(kAnn);
    client->Send("GROUP harbour.chat");
    const NewsReply article = client->Send("ARTICLE 2");
    ASSERT_EQ(article.code, 220) << article.line;
    // The status line is "220 2 <...>", so dropping six characters leaves the Message-ID with its
    // angle brackets. This fits one-digit article numbers only.
    const std::string id = article.line.substr(6);
    EXPECT_EQ(HeaderOf(article.data, "Message-ID"), id);
    // The address is built from the name, with a dot for the blank, and from the origin 2:280/1
    // read from its smallest part up: f1.n280.z2.
    EXPECT_EQ(HeaderOf(article.data, "From"), "\"Bob Baker\" <Bob.Baker@f1.n280.z2.fidonet>");
    EXPECT_EQ(HeaderOf(article.data, "Newsgroups"), "harbour.chat");
    EXPECT_EQ(HeaderOf(article.data, "Subject"), "Re: Tide tables");
    // The board's local messages are all written at 1700000000 seconds, which is this moment in
    // UTC.
    EXPECT_EQ(HeaderOf(article.data, "Date"), "Tue, 14 Nov 2023 22:13:20 +0000");
    EXPECT_EQ(HeaderOf(article.data, "X-FTN-To"), "Ann Able");
    EXPECT_EQ(HeaderOf(article.data, "Path"), "f1.n280.z2.fidonet!not-for-mail");
    EXPECT_EQ(HeaderOf(article.data, "Content-Type"), "text/plain; charset=UTF-8");
    // This STAT serves two checks: it gives the ID that article 2 must refer to, as a reply to 1,
    // and it makes article 1 current for the BODY further down.
    const NewsReply first = client->Send("STAT 1");
    EXPECT_EQ(HeaderOf(article.data, "References"), first.line.substr(6));
    EXPECT_EQ(article.data.back(), "Pinned at the office.");
    // The ID belongs to the selected group, so the answer carries the real number 2. Fetching by
    // ID does not move the current article, which stays at 1.
    const NewsReply head = client->Send("HEAD " + id);
    ASSERT_EQ(head.code, 221);
    EXPECT_EQ(head.line, "221 2 " + id);
    // HEAD sends header lines alone; the empty line that parts head and body must not be among
    // them.
    EXPECT_EQ(std::find(head.data.begin(), head.data.end(), ""), head.data.end());
    const NewsReply body = client->Send("BODY");  // the current article: 1, from STAT 1
    EXPECT_EQ(body.line.substr(0, 6), "222 1 ");
    EXPECT_EQ(body.data, (std::vector<std::string>{"Who has this week's?"}));
    EXPECT_EQ(client->Send("ARTICLE 99").code, 423);
    // A hidden article answers just like number 99, which does not exist.
    EXPECT_EQ(client->Send("ARTICLE 6").code, 423);  // Cora's private message to the sysop
    EXPECT_EQ(client->Send("ARTICLE <nobody@nowhere>").code, 430);
    // An argument that opens with an angle bracket counts as a Message-ID even when unfinished, so
    // it is not found (430) rather than a wrong argument (501), as "ARTICLE x" is.
    EXPECT_EQ(client->Send("STAT <broken").code, 430);
    // By Message-ID from another group: found, numbered 0, the current article kept.
    client->Send("GROUP board.lobby");
    EXPECT_EQ(client->Send("STAT " + id).line, "223 0 " + id);
    EXPECT_EQ(client->Send("STAT").line.substr(0, 6), "223 1 ");
}

TEST_F(DoorTest, GivesOverviewsAndHeaders) {
    auto client = board_.Connect(kAnn);
    EXPECT_EQ(client->Send("OVER 1-2").code, 412);
    client->Send("GROUP harbour.chat");
    const NewsReply over = client->Send("OVER 1-");
    ASSERT_EQ(over.code, 224);
    ASSERT_EQ(over.data.size(), 5u);
    const NewsReply article = client->Send("ARTICLE 2");
    std::string whole;
    // Rebuilds the article as it was sent, with two bytes of line end for each line, to get the
    // value of :bytes. The client has already taken off doubled dots, so they do not count.
    for (const std::string &line : article.data) whole += line + "\r\n";
    // The fields follow LIST OVERVIEW.FMT after the article number; the last one is :lines, 1 for
    // Bob's single line of text.
    const std::string expected = "2\tRe: Tide tables\t\"Bob Baker\" <Bob.Baker@f1.n280.z2.fidonet>"
                                 "\tTue, 14 Nov 2023 22:13:20 +0000\t" +
                                 HeaderOf(article.data, "Message-ID") + "\t" +
                                 HeaderOf(article.data, "References") + "\t" +
                                 std::to_string(whole.size()) + "\t1";
    EXPECT_EQ(over.data[1], expected);
    EXPECT_EQ(client->Send("XOVER 2").data, (std::vector<std::string>{expected}));
    EXPECT_EQ(client->Send("OVER 7-9").code, 423);
    // A range that runs backwards is valid but empty: it gives 423, not the 501 of a malformed
    // one.
    EXPECT_EQ(client->Send("OVER 3-2").code, 423);
    const NewsReply by_id = client->Send("OVER " + HeaderOf(article.data, "Message-ID"));
    // Found by Message-ID, the article is numbered 0, so the leading "2" of the expected line is
    // exchanged for "0" and the rest must stay the same.
    EXPECT_EQ(by_id.data, (std::vector<std::string>{"0" + expected.substr(1)}));
    const NewsReply subjects = client->Send("HDR Subject 4-");
    EXPECT_EQ(subjects.code, 225);
    // Ann wrote the private article 4 and so sees it; the open range ends at 5 because number 6 is
    // hidden from her.
    EXPECT_EQ(subjects.data, (std::vector<std::string>{"4 Private matter", "5 Boat for sale"}));
    // XHDR answers 221 where HDR answers 225, with the same lines after it. The name of the header
    // is taken in any case.
    EXPECT_EQ(client->Send("XHDR subject 5").line.substr(0, 3), "221");
    EXPECT_EQ(client->Send("XHDR subject 5").data, (std::vector<std::string>{"5 Boat for sale"}));
    EXPECT_EQ(client->Send("HDR :lines 2").data, (std::vector<std::string>{"2 1"}));
    // Only the article number and the address that opens the MSGID are compared; what follows the
    // address is not fixed by the test.
    EXPECT_EQ(client->Send("HDR X-FTN-MSGID 1").data.front().substr(0, 10), "1 2:280/1 ");
    // An article without the header still gets its line, the number and a blank, so a reader can
    // tell it from an article that is missing.
    EXPECT_EQ(client->Send("HDR X-No-Such 1").data, (std::vector<std::string>{"1 "}));
}

TEST_F(DoorTest, ShowsAMessageFromElsewhereWithItsControlLinesAsHeaders) {
    auto client = board_.Connect(kAnn);
    client->Send("GROUP ham.echo");
    const NewsReply article = client->Send("ARTICLE 1");
    ASSERT_EQ(article.code, 220);
    // The ID is made from the MSGID "2:280/5 0000abcd" turned round: the serial stands before the
    // @ and the address after it, with its colon written as %3A.
    EXPECT_EQ(article.line, "220 1 <0000abcd@2%3A280/5>");
    // The sender's name has a letter outside ASCII, so it travels as an encoded word. In the
    // address that letter, two bytes in UTF-8, becomes one underscore, and the blank becomes a
    // dot.
    EXPECT_EQ(HeaderOf(article.data, "From"),
              "=?UTF-8?B?SsO2cmcgT2Rl?= <J_rg.Ode@f5.n280.z2.fidonet>");
    EXPECT_EQ(HeaderOf(article.data, "Subject"), "=?UTF-8?B?R3LDvMOfZQ==?=");
    EXPECT_EQ(HeaderOf(article.data, "X-FTN-MSGID"), "2:280/5 0000abcd");
    EXPECT_EQ(HeaderOf(article.data, "X-FTN-CHRS"), "UTF-8 4");
    EXPECT_EQ(HeaderOf(article.data, "X-FTN-SEEN-BY"), "280/1 5");
    EXPECT_EQ(HeaderOf(article.data, "X-FTN-PATH"), "280/5");
    // This one was not stored as a separate field like the four above: it stands as a kludge line
    // inside the message's text and has to be lifted out into the head.
    EXPECT_EQ(HeaderOf(article.data, "X-FTN-INTL"), "2:280/1 2:280/5");
    const auto blank = std::find(article.data.begin(), article.data.end(), "");
    // Fatal, because blank + 1 would otherwise step past the end.
    ASSERT_NE(blank, article.data.end());
    // The INTL line is gone from the body, while the tear line and the origin line stay, with
    // their trailing and leading blanks.
    EXPECT_EQ(std::vector<std::string>(blank + 1, article.data.end()),
              (std::vector<std::string>{"Schn\xC3\xA9" "e \xE2\x98\x83 on the mast.", "--- ",
                                        " * Origin: Far Shore (2:280/5)"}));
}

TEST_F(DoorTest, FindsNewGroupsAndNewArticles) {
    auto client = board_.Connect(kAnn);
    const NewsReply groups = client->Send("NEWGROUPS 19900101 000000 GMT");
    ASSERT_EQ(groups.code, 231);
    // Four of the five groups: the staff room is above Ann's level and is left out here as it is
    // in LIST.
    EXPECT_EQ(groups.data.size(), 4u);
    EXPECT_TRUE(client->Send("NEWGROUPS 990101 000000").data.size() == 4u);  // 1999
    EXPECT_TRUE(client->Send("NEWGROUPS 20990101 000000").data.empty());
    client->Send("GROUP harbour.chat");
    const std::string first = client->Send("STAT 1").line.substr(6);
    const NewsReply news = client->Send("NEWNEWS harbour.* 19900101 000000 GMT");
    ASSERT_EQ(news.code, 230);
    // The pattern covers the chat alone, and of its six messages Ann may see five.
    EXPECT_EQ(news.data.size(), 5u);
    EXPECT_EQ(news.data.front(), first);
    EXPECT_TRUE(client->Send("NEWNEWS * 20990101 000000 GMT").data.empty());
}

TEST_F(DoorTest, AuthinfoFollowsTheBoardsLoginRules) {
    auto client = board_.Connect();
    EXPECT_EQ(client->Send("AUTHINFO SASL PLAIN").code, 501);  // only USER and PASS
    // A password without a name before it is answered 482 and is not one of the three refusals
    // that close the connection; neither is the 501 above.
    EXPECT_EQ(client->Send("AUTHINFO PASS x").code, 482);
    EXPECT_EQ(client->Send("AUTHINFO USER " + std::string(kAnn)).code, 381);
    EXPECT_EQ(client->Send("AUTHINFO PASS wrong").code, 481);
    // An unknown name is asked for its password like a known one and refused with the same 481.
    // Only the log tells the two cases apart.
    EXPECT_EQ(client->Send("AUTHINFO USER Nobody Here").code, 381);
    EXPECT_EQ(client->Send("AUTHINFO PASS " + std::string(kPassword)).code, 481);
    // The third refusal closes the connection, as the line's login ends after three tries.
    EXPECT_EQ(client->Send("AUTHINFO USER " + std::string(kAnn)).code, 381);
    EXPECT_EQ(client->Send("AUTHINFO PASS wrong again").code, 481);
    EXPECT_TRUE(client->WaitForClose());
    // The server writes the log on its own time, so this waits for the closing entry before the
    // log is read once for the checks below.
    EXPECT_TRUE(board_.WaitForLog("[news] The news connection from 127.0.0.1 ended: too many "
                                  "refused logins"));
    const std::string log = board_.Log();
    EXPECT_NE(log.find("Login refused for 'Ann Able': wrong password"), std::string::npos);
    EXPECT_NE(log.find("Login refused for 'Nobody Here': no such user"), std::string::npos);
    // No password tried may reach the log, whether it was wrong or, like the next one, the right
    // one given with an unknown name. "wrong" alone could not be searched for, since the log
    // itself says "wrong password".
    EXPECT_EQ(log.find("wrong again"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    // By alias, with a password holding a blank.
    auto bob = board_.Connect();
    EXPECT_EQ(bob->Send("AUTHINFO USER Bobby").code, 381);
    EXPECT_EQ(bob->Send("AUTHINFO PASS " + std::string(kPassword)).code, 281);
    EXPECT_EQ(bob->Send("AUTHINFO USER Bobby").code, 502);
    // The login was by alias, but the log gives the caller's full name.
    EXPECT_TRUE(board_.WaitForLog("[news] Login of Bob Baker from 127.0.0.1"));
}

TEST(DoorLogin, ANameLockedByFailuresIsRefusedEvenWithItsPassword) {
    NewsBoard board;
    board.Set("system", "login_lock_failures", "2");
    ASSERT_TRUE(board.Start());
    auto client = board.Connect();
    // Two refusals reach the lock set above and stay below the three that close a connection, so
    // one connection is enough for both.
    for (int refused = 0; refused < 2; ++refused) {
        client->Send("AUTHINFO USER " + std::string(kCora));
        EXPECT_EQ(client->Send("AUTHINFO PASS nope").code, 481);
    }
    ASSERT_TRUE(board.WaitForLog("The name 'Cora Cole' is locked for 15 minutes"));
    // The lock belongs to the name, not to the connection: a fresh one with the right password is
    // refused as well.
    auto again = board.Connect();
    again->Send("AUTHINFO USER " + std::string(kCora));
    const NewsReply refused = again->Send("AUTHINFO PASS " + std::string(kPassword));
    EXPECT_EQ(refused.code, 481);
    // The code is the same as for a wrong password, so only the text of the answer shows that the
    // lock was the cause.
    EXPECT_NE(refused.line.find("locked"), std::string::npos);
    EXPECT_TRUE(board.WaitForLog("Login refused for 'Cora Cole': the name is locked"));
}

TEST(DoorGuests, SeeOnlyTheGuestAreasAndPostNothing) {
    NewsBoard closed;
    ASSERT_TRUE(closed.Start());
    auto nobody = closed.Connect();
    for (const char *command : {"LIST", "GROUP harbour.chat", "NEWNEWS * 19900101 000000",
                                "OVER", "ARTICLE <0000abcd@2%3A280/5>", "POST"}) {
        // The demand for a login comes before other checks: OVER gives 480 although no group is
        // selected, where a logged-in caller gets 412.
        EXPECT_EQ(nobody->Send(command).code, 480) << command;
    }
    // The overview format says nothing about the board's areas and is given without a login.
    EXPECT_EQ(nobody->Send("LIST OVERVIEW.FMT").code, 215);

    NewsBoard open;
    // 5 is the number of the lobby's area, kLobby.
    open.Set("news", "guest_areas", "5");
    ASSERT_TRUE(open.Start());
    auto guest = open.Connect();
    // The lobby ends in n for a guest and in y for Ann: the flag follows the caller's right to
    // post.
    EXPECT_EQ(guest->Send("LIST").data, (std::vector<std::string>{"board.lobby 1 1 n"}));
    EXPECT_EQ(guest->Send("GROUP board.lobby").code, 211);
    EXPECT_EQ(guest->Send("ARTICLE 1").code, 220);
    EXPECT_EQ(guest->Send("GROUP harbour.chat").code, 480);  // a caller may read it
    EXPECT_EQ(guest->Send("GROUP no.such").code, 411);
    // Asked for by ID, an article in an area closed to guests is simply not found, while its group
    // by name would ask for a login.
    EXPECT_EQ(guest->Send("ARTICLE <0000abcd@2%3A280/5>").code, 430);
    EXPECT_EQ(guest->Send("POST").code, 480);
    ASSERT_TRUE(guest->LogIn(kAnn, kPassword));
    // The lobby selected as a guest is dropped by the login, so there is no current group.
    EXPECT_EQ(guest->Send("STAT").code, 412);  // a login starts afresh
    EXPECT_EQ(guest->Send("LIST").data.size(), 4u);
}

TEST(DoorLimits, APerAddressLimitCountsNewsreadersAmongTheCalls) {
    NewsBoard board;
    board.Set("serve", "per_address", "2");
    ASSERT_TRUE(board.Start());
    // Both clients must stay alive, since destroying one closes its connection and frees its
    // place.
    auto first = board.Connect();
    auto second = board.Connect();
    NewsClient third;
    // Connect succeeds on any greeting that has a code, so the refusal passes here and is checked
    // by its 400 below.
    ASSERT_TRUE(third.Connect(board.port()));
    EXPECT_EQ(third.greeting().code, 400);
    EXPECT_NE(third.greeting().line.find("Too many calls from your address"), std::string::npos);
    EXPECT_EQ(first->Send("QUIT").code, 205);
    EXPECT_TRUE(first->WaitForClose());
    // The closed socket shows only the client's side; the log entry is waited for so that the
    // fourth connection does not come before the server has noted the end.
    ASSERT_TRUE(board.WaitForLog("ended (process"));
    NewsClient fourth;
    ASSERT_TRUE(fourth.Connect(board.port()));
    EXPECT_EQ(fourth.greeting().code, 200);
}

TEST(DoorLimits, AShutdownTellsTheNewsreaderAndEndsItsConnection) {
    NewsBoard board;
    ASSERT_TRUE(board.Start());
    auto client = board.Connect(kAnn);
    ASSERT_TRUE(board.WaitForLog("Login of Ann Able"));
    board.server().Signal(SIGTERM);
    ASSERT_TRUE(client->WaitForClose());
    // The 400 line comes unasked and is no reply to a Send, so it is looked for among the bytes
    // that WaitForClose gathered.
    EXPECT_NE(client->last_seen().find("400 The board is shutting down"), std::string::npos);
    EXPECT_EQ(board.server().Finish(), 0);
}

}  // namespace
}  // namespace nntp_test

namespace nntp_test {
namespace {

// What the caller has read in an area, as the lastread file keeps it.
uint32_t LastRead(NewsBoard &board, int area, const std::string &name) {
    msgbase::Base base;
    msgbase::LastRead lastread;
    std::string problem;
    // The base is opened anew on each call, so the result shows what the server has written up to
    // now.
    if (msgbase::Open(board.messages().BasePath(area), msgbase::Mode::Read, &base) !=
            msgbase::Status::Ok ||
        msgbase::ReadLastRead(base, name, &lastread, &problem) != msgbase::Status::Ok) {
        // 0 stands for a base that does not open or a record that cannot be read, as well as for
        // nothing read yet.
        return 0;
    }
    return lastread.last_read;
}

TEST(DoorLastread, ReadingMovesNothingUnlessTheBoardSaysSo) {
    NewsBoard quiet;
    ASSERT_TRUE(quiet.Start());
    auto ann = quiet.Connect(kAnn);
    ann->Send("GROUP harbour.chat");
    EXPECT_EQ(ann->Send("ARTICLE 2").code, 220);
    EXPECT_EQ(ann->Send("BODY 3").code, 222);
    EXPECT_EQ(ann->Send("QUIT").code, 205);
    // The session is over once this is logged, so a mark written at its end would show in the
    // checks below too.
    ASSERT_TRUE(quiet.WaitForLog("ended: QUIT"));
    EXPECT_EQ(LastRead(quiet, kChat, kAnn), 0u);
    // Message 2 is addressed to Ann, so its READ flag is the one her reading could have set.
    EXPECT_EQ(quiet.Message(kChat, 2).attributes & jam::kRead, 0u);

    NewsBoard marking;
    marking.Set("news", "lastread", "yes");
    ASSERT_TRUE(marking.Start());
    auto reader = marking.Connect(kAnn);
    reader->Send("GROUP harbour.chat");
    EXPECT_EQ(reader->Send("HEAD 3").code, 221);  // a head is no reading
    EXPECT_EQ(LastRead(marking, kChat, kAnn), 0u);
    EXPECT_EQ(reader->Send("ARTICLE 2").code, 220);
    EXPECT_EQ(LastRead(marking, kChat, kAnn), 2u);
    // Ann is its addressee: READ, as the lister's reading marks it.
    EXPECT_NE(marking.Message(kChat, 2).attributes & jam::kRead, 0u);
    // BODY counts as reading just as ARTICLE does, and the mark jumps from 2 to 5 although 3 and 4
    // were not fetched.
    EXPECT_EQ(reader->Send("BODY 5").code, 222);
    EXPECT_EQ(LastRead(marking, kChat, kAnn), 5u);
}

}  // namespace
}  // namespace nntp_test

namespace nntp_test {
namespace {

// The article format's rules for a head: header lines of printable ASCII "Name: value" (or a
// folded line's blank start), lines within 998 bytes, the six headers a news article needs
// once each, a Message-ID and a date of their syntax.
void ExpectArticleFormat(const std::vector<std::string> &article, const std::string &which) {
    // The two ranges cover printable ASCII without the blank and leave out the colon, which lies
    // between 9 and the semicolon.
    const std::regex field("[!-9;-~]+: .*");
    const std::string atext = "[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+";
    const std::regex message_id("<" + atext + "@" + atext + ">");
    const std::regex date("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                          "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                          "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}");
    std::map<std::string, int> seen;
    size_t line = 0;
    // The counter lives outside the loop because its end value tells whether the empty line was
    // found or the article ran out.
    for (; line < article.size() && !article[line].empty(); ++line) {
        const std::string &text = article[line];
        EXPECT_LE(text.size(), 998u) << which;
        EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                                [](char c) { return c >= ' ' && c <= '~'; }))
            << which << ": " << text;
        if (text.front() == ' ') continue;  // a folded line goes on
        // A fatal failure leaves only this helper; the calling test goes on with the next article.
        ASSERT_TRUE(std::regex_match(text, field)) << which << ": " << text;
        const std::string name = text.substr(0, text.find(':'));
        ++seen[name];
        if (name == "Message-ID") {
            // Twelve characters are "Message-ID: "; the six cut from the date below are "Date: ".
            EXPECT_TRUE(std::regex_match(text.substr(12), message_id)) << which << ": " << text;
        }
        if (name == "Date") {
            EXPECT_TRUE(std::regex_match(text.substr(6), date)) << which << ": " << text;
        }
    }
    EXPECT_LT(line, article.size()) << which << ": no empty line after the head";
    for (const char *needed : {"From", "Date", "Message-ID", "Newsgroups", "Path", "Subject"}) {
        // Looking up a name that was not seen gives 0, so a missing header fails here just as a
        // doubled one does with 2.
        EXPECT_EQ(seen[needed], 1) << which << ": " << needed;
    }
}

TEST(DoorFormat, EveryArticleOfEveryGroupHasTheArticleFormatsHead) {
    NewsBoard board;
    ASSERT_TRUE(board.Start());
    // The sysop sees the staff room and the private messages, so his lists reach articles that
    // other callers would not get.
    auto sysop = board.Connect(kSysop);
    for (const std::string &active : sysop->Send("LIST ACTIVE").data) {
        // An active line such as "harbour.chat 6 1 y" is cut at its first blank to give the
        // group's name.
        const std::string group = active.substr(0, active.find(' '));
        for (const std::string &number : sysop->Send("LISTGROUP " + group).data) {
            const NewsReply article = sysop->Send("ARTICLE " + number);
            ASSERT_EQ(article.code, 220) << group << " " << number;
            ExpectArticleFormat(article.data, group + " " + number);
        }
    }
}

}  // namespace
}  // namespace nntp_test
