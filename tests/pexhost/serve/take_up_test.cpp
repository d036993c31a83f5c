// Calls taken up where they were: a caller's line dropped after the login (the test closes its
// socket), his call waiting on its node, and his next login over telnet, from the web page or
// on a remote line offered it. The screens are compared as the callers' terminal emulators hold
// them; every wait is for a screen, a text or a line of the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pexhost/codepage/cp437.h"
#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/child.h"
#include "tests/harness/msgbase_fixture.h"
#include "tests/harness/qwk_packet.h"
#include "tests/harness/web_server.h"
#include "tests/pexhost/serve/serve_system.h"

namespace {

namespace fs = std::filesystem;
using harness::TelnetCaller;
using serve_test::kRupert;
using serve_test::kRupertPassword;
using serve_test::ServeSystem;
using webtest::WebSocketClient;

constexpr const char *kDown = "\x1b[B";
constexpr const char *kUp = "\x1b[A";
constexpr const char *kRight = "\x1b[C";
constexpr const char *kOffer = "Take it up where it was?";
constexpr const char *kGeneral = "msgbase/general";

struct Step {
    std::string keys;
    const char *answer;  // waited for on the caller's screen
};

template <class Caller>
void Play(Caller &caller, const std::vector<Step> &steps) {
    for (const Step &step : steps) {
        if constexpr (std::is_same_v<Caller, TelnetCaller>) {
            caller.Type(step.keys);
        } else {
            caller.SendText(step.keys);
        }
        ASSERT_TRUE(caller.WaitForScreen(step.answer))
            << "'" << step.keys << "' -> " << step.answer << "\n" << caller.screen();
    }
}

// Every cell's attribute of a screen model, row after row.
std::string Attributes(const session::ScreenModel &model) {
    std::string attributes;
    for (int row = 0; row < session::kScreenRows; ++row)
        for (int column = 0; column < session::kScreenColumns; ++column)
            attributes += static_cast<char>(model.Attribute(row, column));
    return attributes;
}

// The lister's second page of Saltmarsh General, from the caller's menu.
const std::vector<Step> kToPageTwo = {{"l", "Oldest messages first"},
                                      {"\r", "Saltmarsh Relay is open"},
                                      {kRight, "20    Teodor Marsh"}};
// From there, message 22 in the reader and a reply to it in the line editor.
const std::vector<Step> kToReply = {{std::string(kDown) + kDown + "\r", "Subj: Lost: ginger cat"},
                                    {" ", "Keep this subject?"},
                                    {"y", "Type the text"}};

// The newest message of a base; its number 0 when there is none.
msgbase::Message Newest(const fs::path &base_path, std::vector<std::string> *lines = nullptr) {
    msgbase::Base base;
    msgbase::Message message;
    if (msgbase::Open(base_path.string(), msgbase::Mode::Read, &base) != msgbase::Status::Ok ||
        msgbase::First(base, INT64_MAX, -1, &message) != msgbase::Status::Ok) {
        return {};
    }
    if (lines != nullptr) msgbase_test::DisplayLinesOf(base, message, lines);
    return message;
}

// The demo system served with calls that wait 10 minutes for their callers.
class TakeUp : public testing::Test {
protected:
    TakeUp() { system_.Set("serve", "resume_minutes", "10"); }
    // The calls still waiting for their callers end with the server.
    void TearDown() override { EXPECT_EQ(system_.Stop(), 0) << system_.server().errors(); }

    bool Start(bool web = false) {
        return web ? system_.Start({"--web", "127.0.0.1:0"}) : system_.Start();
    }

    // Connects and logs in up to the question whether to take the waiting call up.
    bool LogInToOffer(TelnetCaller &caller, const std::string &password = kRupertPassword) {
        return caller.Connect(system_.server().port()) && caller.WaitForShown("Your name") &&
               (caller.Type(std::string(kRupert) + "\r"), caller.WaitForShown("Password: ")) &&
               (caller.Type(password + "\r"), caller.WaitForShown(kOffer));
    }
    bool LogInToOffer(WebSocketClient &caller) {
        const int web = system_.server().web_port();
        return caller.Open(web, "http://127.0.0.1:" + std::to_string(web)) == 101 &&
               caller.WaitForText("Your name") &&
               caller.SendText(std::string(kRupert) + "\r") && caller.WaitForText("Password: ") &&
               caller.SendText(std::string(kRupertPassword) + "\r") && caller.WaitForText(kOffer);
    }

    // The caller hangs up; true once his call waits on `node`.
    bool Drop(TelnetCaller &caller, int node = 1) {
        caller.Hangup();
        std::string line = "[";
        line += std::to_string(node);
        line += "] The line was lost";
        return system_.WaitForLog(line);
    }

    // A call of his on the lister's second page whose line drops: it waits on node 1; his
    // screen then in *screen when asked.
    bool CutOffOnPageTwo(std::string *screen = nullptr) {
        TelnetCaller first;
        if (!system_.LogIn(first, kRupert, kRupertPassword)) return false;
        Play(first, kToPageTwo);
        if (HasFatalFailure()) return false;
        if (screen != nullptr) *screen = first.screen();
        return Drop(first);
    }

    std::string Who(const std::vector<std::string> &more = {}) const {
        std::vector<std::string> words = {"who", "--system", system_.root().string()};
        words.insert(words.end(), more.begin(), more.end());
        return harness::RunPexhost(words).output;
    }

    ServeSystem system_;
};

TEST_F(TakeUp, ACallDroppedInTheListerShowsTheSameScreenOverTelnetAndGoesOnFromItsPage) {
    ASSERT_TRUE(Start());
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, kToPageTwo);
    const std::string screen = first.screen();
    const std::string attributes = Attributes(first.model());
    ASSERT_TRUE(Drop(first)) << system_.Log();
    EXPECT_NE(system_.Log().find(
                  "[1] The line was lost (telnet 127.0.0.1): the call waits up to 10 minutes for "
                  "its caller"),
              std::string::npos)
        << system_.Log();
    const std::string waiting = Who();
    EXPECT_NE(waiting.find("cut off, 10 min left"), std::string::npos) << waiting;
    EXPECT_NE(Who({"--last", "1"}).find("cut off, waiting"), std::string::npos);

    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    EXPECT_NE(again.shown().find("Your call on node 1 was cut off less than a minute ago, in "
                                 "pellix."),
              std::string::npos)
        << again.shown();
    again.Type("y");
    ASSERT_TRUE(again.WaitForWholeScreen(screen)) << again.screen() << "\nwas\n" << screen;
    EXPECT_EQ(Attributes(again.model()), attributes) << "the same colours and the same bar";
    Play(again, {{std::string(kDown) + kDown + "\r", "Subj: Lost: ginger cat"}});
    EXPECT_NE(again.screen().find("From: Priya Lindqvist"), std::string::npos) << again.screen();
    EXPECT_TRUE(system_.WaitForLog("[1] The call is taken up by the telnet door from 127.0.0.1"))
        << system_.Log();
    // The connection that takes the call up holds no node of its own.
    EXPECT_TRUE(system_.WaitForLog("] Rupert Blakemore takes up his call on node 1"));
    const std::string on = Who();
    EXPECT_NE(on.find("telnet 127.0.0.1"), std::string::npos) << on;
    EXPECT_EQ(on.find("\n   2  "), std::string::npos) << "the taking connection holds no node\n" << on;

    Play(again, {{"q", "Area: Saltmarsh General"}, {"q", "Your choice: "}});
    again.Type("q");
    ASSERT_TRUE(again.WaitForShown("Goodbye!"));
    ASSERT_TRUE(again.WaitForClose());
    ASSERT_TRUE(system_.WaitForLog("ended (process", 2)) << system_.Log();
    const std::string last = Who({"--last", "2"});
    const size_t newest = last.find("goodbye");
    const size_t older = last.find("cut off, taken up by telnet 127.0.0.1");
    ASSERT_NE(newest, std::string::npos) << last;
    EXPECT_TRUE(older != std::string::npos && older > newest) << last;
    EXPECT_EQ(last.find("\n   2  "), std::string::npos) << "both rows on node 1\n" << last;
}

// End, which the plug-ins have no byte for, typed ahead on the new line reaches the area index
// the call was cut off in by its key code: the bar goes to the last area (Darkroom), and Up
// from there to the one before it.
TEST_F(TakeUp, AHostScreensKeysWithoutBytesCrossToTheTakenUpCall) {
    ASSERT_TRUE(Start());
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, {{"a", "Message areas"}});
    ASSERT_TRUE(Drop(first)) << system_.Log();

    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type(std::string("y\x1b[F") + kUp + "\r");
    ASSERT_TRUE(again.WaitForScreen("Oldest messages first")) << again.screen();
    again.Type("\r");
    ASSERT_TRUE(again.WaitForScreen("Area: Code Corner")) << again.screen();
}

TEST_F(TakeUp, AReplyDroppedInTheLineEditorIsFinishedFromTheWebPageAndPostedOnce) {
    ASSERT_TRUE(Start(true));
    const msgbase::Message before = Newest(system_.root() / kGeneral);
    TelnetCaller first({.type = "ansi"});  // CP437; the web page is UTF-8
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, kToPageTwo);
    Play(first, kToReply);
    Play(first, {{"Has anyone looked in the boat sheds?\r", "Has anyone looked in the boat sheds?"},
                 {"She likes war", "She likes war"}});
    ASSERT_TRUE(Drop(first)) << system_.Log();

    WebSocketClient web;
    ASSERT_TRUE(LogInToOffer(web)) << web.shown();
    // The keys after the answer are typed ahead: they reach the editor once the call is on.
    web.SendText("y");
    web.SendText("m.\r");
    ASSERT_TRUE(web.WaitForScreen("She likes warm.")) << web.screen();
    EXPECT_NE(web.screen().find("Has anyone looked in the boat sheds?"), std::string::npos)
        << web.screen();
    Play(web, {{"/s\r", "Save the message?"}, {"y", "Area: Saltmarsh General"}});
    EXPECT_TRUE(system_.WaitForLog("[1] The call is taken up by the web door from 127.0.0.1"))
        << system_.Log();

    std::vector<std::string> lines;
    const msgbase::Message reply = Newest(system_.root() / kGeneral, &lines);
    EXPECT_EQ(reply.number, before.number + 1) << "one message, not two";
    EXPECT_EQ(reply.from, kRupert);
    EXPECT_EQ(reply.to, "Priya Lindqvist");
    EXPECT_EQ(reply.reply_to, 22u) << "threaded to the message it answers";
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    EXPECT_NE(text.find("Has anyone looked in the boat sheds?\nShe likes warm.\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(system_.root() / "unsaved")) << "nothing left unsaved";
}

TEST_F(TakeUp, APostSavedJustBeforeTheDropIsPostedOnce) {
    ASSERT_TRUE(Start());
    const msgbase::Message before = Newest(system_.root() / kGeneral);
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, kToPageTwo);
    Play(first, kToReply);
    Play(first, {{"Only once, please.\r/s\r", "Save the message?"}});
    first.Type("y");  // and the line drops as the answer goes
    ASSERT_TRUE(Drop(first)) << system_.Log();
    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type("y");
    ASSERT_TRUE(again.WaitForScreen("Area: Saltmarsh General")) << again.screen();
    Play(again, {{"q", "Your choice: "}});
    again.Type("q");
    ASSERT_TRUE(again.WaitForClose());
    ASSERT_TRUE(system_.WaitForLog("ended (process", 2)) << system_.Log();
    const msgbase::Message after = Newest(system_.root() / kGeneral);
    EXPECT_EQ(after.number, before.number + 1) << "posted once";
    EXPECT_EQ(after.reply_to, 22u);
    EXPECT_FALSE(fs::exists(system_.root() / "unsaved"));
}

TEST_F(TakeUp, NoEndsTheWaitingCallAsAHangupKeepingItsTextAndANewCallBegins) {
    ASSERT_TRUE(Start());
    const msgbase::Message before = Newest(system_.root() / kGeneral);
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, {{"l", "Oldest messages first"},
                 {"\r", "Saltmarsh Relay is open"},
                 {"i", "To (Enter for All):"},
                 {"\r", "Subject: "},
                 {"Half a post\r", "1: "},
                 {"the first line\r", "2: "}});
    ASSERT_TRUE(Drop(first)) << system_.Log();

    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type("n");
    ASSERT_TRUE(again.WaitForShown("You have ")) << "the new call's mail scan\n" << again.shown();
    EXPECT_TRUE(system_.WaitForLog(
        "[1] The call waiting for its caller ends: the caller chose a new call"))
        << system_.Log();
    EXPECT_TRUE(system_.WaitForLog("] Rupert Blakemore chose a new call; the call waiting on "
                                   "node 1 ends"));
    ASSERT_TRUE(system_.WaitForLog("[1] An unsaved message text of the call is kept in"))
        << system_.Log();
    ASSERT_TRUE(system_.WaitForLog("ended (process")) << system_.Log();
    std::string kept;
    for (const auto &entry : fs::directory_iterator(system_.root() / "unsaved")) {
        kept += harness::ReadWhole(entry.path());
    }
    EXPECT_NE(kept.find("the first line"), std::string::npos) << kept;
    EXPECT_EQ(Newest(system_.root() / kGeneral).number, before.number) << "nothing posted";
    EXPECT_NE(Who({"--last", "2"}).find("cut off, the caller chose a new call"),
              std::string::npos);
    // One node in use, the new call's (node 1 or 2, as the old one's end and the new one's node
    // come about).
    const std::string on = Who();
    const size_t his = on.find(kRupert);
    EXPECT_NE(his, std::string::npos) << on;
    EXPECT_EQ(on.find(kRupert, his + 1), std::string::npos) << on;
    EXPECT_EQ(on.find("cut off"), std::string::npos) << on;
}

TEST_F(TakeUp, OnlyTheCallerWithHisPasswordIsToldOfHisWaitingCall) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(CutOffOnPageTwo()) << system_.Log();

    // Another caller logs in and is told nothing of it.
    TelnetCaller other;
    ASSERT_TRUE(system_.LogIn(other, serve_test::kPriya, serve_test::kPriyaPassword));
    // A wrong password is answered as always, and then the right one is offered the call.
    TelnetCaller guess;
    ASSERT_TRUE(guess.Connect(system_.server().port()));
    ASSERT_TRUE(guess.WaitForShown("Your name"));
    guess.Type(std::string(kRupert) + "\r");
    ASSERT_TRUE(guess.WaitForShown("Password: "));
    guess.Type("not his\r");
    ASSERT_TRUE(guess.WaitForShown("Wrong name or password."));
    ASSERT_TRUE(guess.WaitForShown("Your name"));
    for (const TelnetCaller *told : {&other, &guess}) {
        for (const char *word : {"node 1", "cut off", kOffer, "waiting"}) {
            EXPECT_EQ(told->shown().find(word), std::string::npos) << word << "\n"
                                                                     << told->shown();
        }
    }
    guess.Type(std::string(kRupert) + "\r");
    ASSERT_TRUE(guess.WaitForShown("Password: "));
    guess.Type(std::string(kRupertPassword) + "\r");
    EXPECT_TRUE(guess.WaitForShown(kOffer)) << guess.shown();
    EXPECT_EQ(system_.Log().find("takes up his call"), std::string::npos);
}

// On a board whose every node is taken, one by a call waiting for its caller, a caller may
// still log in: another is told after his login that every node is busy, the waiting call's
// own caller takes it up.
TEST_F(TakeUp, AFullBoardLetsTheCallerOfAWaitingCallTakeItUp) {
    ASSERT_TRUE(system_.Start({"--nodes", "1"}));
    std::string screen;
    ASSERT_TRUE(CutOffOnPageTwo(&screen)) << system_.Log();

    TelnetCaller other;
    ASSERT_TRUE(other.Connect(system_.server().port()));
    ASSERT_TRUE(other.WaitForShown("Your name"));
    other.Type(std::string(serve_test::kPriya) + "\r");
    ASSERT_TRUE(other.WaitForShown("Password: "));
    other.Type(std::string(serve_test::kPriyaPassword) + "\r");
    EXPECT_TRUE(other.WaitForShown("All nodes are busy. Please call again later.")) << other.shown();
    EXPECT_TRUE(other.WaitForClose());
    EXPECT_EQ(other.shown().find(kOffer), std::string::npos) << other.shown();

    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type("y");
    ASSERT_TRUE(again.WaitForWholeScreen(screen)) << again.screen() << "\nwas\n" << screen;
}

TEST_F(TakeUp, OfTwoWaitingCallsTheOneCutOffLastIsOffered) {
    system_.Set("serve", "per_address", "8");
    ASSERT_TRUE(Start());
    TelnetCaller on_one, on_two;
    ASSERT_TRUE(system_.LogIn(on_one, kRupert, kRupertPassword));
    ASSERT_TRUE(system_.LogIn(on_two, kRupert, kRupertPassword));
    Play(on_one, {{"l", "Oldest messages first"}});
    Play(on_two, kToPageTwo);
    const std::string second = on_two.screen();
    ASSERT_TRUE(Drop(on_one, 1)) << system_.Log();
    ASSERT_TRUE(Drop(on_two, 2)) << system_.Log();

    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    EXPECT_NE(again.shown().find("Your call on node 2 was cut off"), std::string::npos)
        << again.shown();
    again.Type("y");
    ASSERT_TRUE(again.WaitForWholeScreen(second)) << again.screen();
    const std::string who = Who();
    EXPECT_NE(who.find("cut off, 10 min left"), std::string::npos) << "node 1 waits on\n" << who;

    TelnetCaller last;
    ASSERT_TRUE(LogInToOffer(last)) << last.shown();
    EXPECT_NE(last.shown().find("Your call on node 1 was cut off"), std::string::npos)
        << last.shown();
    last.Type("n");
    EXPECT_TRUE(system_.WaitForLog(
        "[1] The call waiting for its caller ends: the caller chose a new call"))
        << system_.Log();
}

TEST_F(TakeUp, TheBoardsShutdownEndsAWaitingCall) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(CutOffOnPageTwo()) << system_.Log();
    system_.server().Signal(SIGTERM);
    EXPECT_EQ(system_.server().Finish(), 0) << system_.server().errors();
    const std::string log = system_.Log();
    EXPECT_NE(log.find("[1] The call waiting for its caller ends: the board shut down"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("did not end in time"), std::string::npos) << log;
    EXPECT_NE(Who({"--last", "1"}).find("cut off, the board shut down"), std::string::npos);
    EXPECT_NE(Who().find("nobody is on"), std::string::npos);
}

TEST_F(TakeUp, ACallFromTheWebPageIsTakenUpOverTelnetInItsCharset) {
    ASSERT_TRUE(Start(true));
    WebSocketClient web;
    const int port = system_.server().web_port();
    ASSERT_EQ(web.Open(port, "http://127.0.0.1:" + std::to_string(port)), 101);
    Play(web, {{"", "Your name"},
               {std::string(kRupert) + "\r", "Password:"},
               {std::string(kRupertPassword) + "\r", "Press Enter"},
               {"\r", "Your choice:"}});
    Play(web, kToPageTwo);
    Play(web, {{std::string(kDown) + kDown + "\r", "Subj: Lost: ginger cat"}});
    const std::string screen = web.screen();
    const std::string attributes = Attributes(web.model());
    web.Hangup();
    ASSERT_TRUE(system_.WaitForLog("[1] The line was lost (web 127.0.0.1)")) << system_.Log();

    TelnetCaller telnet({.type = "ansi"}, true);  // a BBS terminal: CP437
    ASSERT_TRUE(LogInToOffer(telnet)) << telnet.shown();
    const size_t offered = telnet.data().size();
    telnet.Type("y");
    ASSERT_TRUE(telnet.WaitForWholeScreen(screen)) << telnet.screen() << "\nwas\n" << screen;
    EXPECT_EQ(Attributes(telnet.model()), attributes);
    const std::string sent = telnet.data().substr(offered);
    EXPECT_NE(sent.find("\xC4\xC4\xC4"), std::string::npos) << "the reader's rules in CP437";
    EXPECT_EQ(sent.find("\xE2\x94\x80"), std::string::npos) << "no UTF-8";
    Play(telnet, {{kRight, "From: Rupert Blakemore"}});
    EXPECT_TRUE(system_.WaitForLog("[1] The call is taken up by the telnet door from 127.0.0.1 "
                                   "(terminal ansi (CP437), window 80x24)"))
        << system_.Log();
}

TEST_F(TakeUp, ADropDuringADownloadEndsTheTransferAndTheCallWaitsAtItsNextKey) {
    if (::access("/usr/bin/rz", X_OK) != 0 || ::access("/usr/bin/sz", X_OK) != 0) {
        GTEST_SKIP() << "lrzsz is not installed (scripts/deps)";
    }
    ASSERT_TRUE(Start());
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, kToPageTwo);
    Play(first, {{" ", "Tagged."}, {"l", "Start your download."}});
    ASSERT_TRUE(first.WaitFor("**\x18" "B00")) << "sz is sending";
    ASSERT_TRUE(Drop(first)) << system_.Log();
    EXPECT_TRUE(system_.WaitForLog("Download of C:\\TAGMAILS.TXT by ZMODEM did not complete"))
        << system_.Log();

    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type("y");
    // The lister told him and went on to its list, where it waits for his next key.
    ASSERT_TRUE(again.WaitForScreen("Area: Saltmarsh General")) << again.screen();
    // The taken-up call sends the file over its new line: the relay runs sz there.
    again.Type("l");
    ASSERT_TRUE(again.WaitForShown("Start your download.")) << again.shown();
    const fs::path received = system_.root() / "caller";
    fs::create_directories(received);
    EXPECT_EQ(serve_test::AtCallersEnd(again, {"/usr/bin/rz", "-q"}, received), 0);
    ASSERT_TRUE(again.WaitForShown("The file was sent.")) << again.shown();
    EXPECT_EQ(harness::ReadWhole(received / "TAGMAILS.TXT"),
              system_.fixture().ReadFile("C:\\TAGMAILS.TXT", 1));
}

// Offline mail over a taken-up call: the reply packet the caller's sz sends reaches the node's
// upload folder through the relay's rz and is posted; one past the board's limit is stopped
// there and nothing is kept.
TEST_F(TakeUp, AReplyPacketSentOverATakenUpCallIsPostedAndOnePastTheLimitStopped) {
    system_.Set("system", "upload_limit", "4096");
    const fs::path dir = system_.root() / "caller";
    fs::create_directories(dir);
    qwk_test::Reply reply;
    reply.number = "1";
    reply.conference = 1;
    reply.to = "Hollis Pemberton";
    reply.from = "RUPERT BLAKEMORE";
    reply.subject = "Re: Saltmarsh Relay is open";
    reply.reference = "1";
    reply.lines = {"Subject: Re: Saltmarsh Relay is open", "", "Sent over a call taken up."};
    ASSERT_TRUE(qwk_test::Zip(dir / "SALTMRSH.REP",
                              {{"SALTMRSH.MSG", qwk_test::ReplyFile("SALTMRSH", {reply})}}));
    std::ofstream(dir / "LARGE.REP", std::ios::binary) << std::string(200000, 'x');
    ASSERT_TRUE(Start());
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, {{"o", "new messages wait there"}});
    ASSERT_TRUE(Drop(first)) << system_.Log();

    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type("y");
    Play(again, {{"u", "Send your reply packet by ZMODEM now"}});
    EXPECT_NE(serve_test::AtCallersEnd(again, {"/usr/bin/sz", "-q", "LARGE.REP"}, dir), 0);
    ASSERT_TRUE(again.WaitFor("The file is larger than the 4096 bytes this board takes"))
        << again.shown();
    EXPECT_TRUE(fs::is_empty(system_.root() / "nodes" / "1" / "upload"));
    Play(again, {{"\r", "new messages wait there"}, {"u", "Send your reply packet by ZMODEM"}});
    EXPECT_EQ(serve_test::AtCallersEnd(again, {"/usr/bin/sz", "-q", "SALTMRSH.REP"}, dir), 0);
    ASSERT_TRUE(again.WaitForScreen("1 reply posted: 1 in Saltmarsh General.")) << again.screen();
    EXPECT_TRUE(fs::is_empty(system_.root() / "nodes" / "1" / "upload"));
}

// An offline mail packet of a call taken up on the web page goes as that page's link, and the
// call learns through the relay that the page fetched it whole: the mail then counts as read.
TEST_F(TakeUp, APacketOfACallTakenUpOnTheWebPageIsFetchedThroughItsLink) {
    ASSERT_TRUE(Start(true));
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, {{"o", "238 new messages wait there"}});
    ASSERT_TRUE(Drop(first)) << system_.Log();
    WebSocketClient web;
    ASSERT_TRUE(LogInToOffer(web)) << web.shown();
    Play(web, {{"y", "238 new messages wait there"}});
    web.SendText("d");
    ASSERT_TRUE(web.WaitForText("Waiting until your browser has it")) << web.shown();
    ASSERT_TRUE(web.WaitForTexts(1)) << web.shown();
    const std::string &word = web.texts()[0];
    ASSERT_EQ(word.rfind("download /download/", 0), 0u) << word;
    const webtest::HttpResponse file = webtest::Get(system_.server().web_port(), word.substr(9));
    ASSERT_EQ(file.status, 200) << file.head;
    ASSERT_TRUE(web.WaitForScreen("Your new mail now counts as read")) << web.screen();
    Play(web, {{"\r", "0 new messages wait there"}});
}

// A reply packet of a call taken up on the web page comes through that page's upload box: the
// call asks the relay's door for it and posts what came.
TEST_F(TakeUp, AReplyPacketOfACallTakenUpOnTheWebPageComesThroughItsUploadBox) {
    qwk_test::Reply reply;
    reply.number = "1";
    reply.conference = 1;
    reply.to = "Hollis Pemberton";
    reply.from = "RUPERT BLAKEMORE";
    reply.subject = "Re: Saltmarsh Relay is open";
    reply.reference = "1";
    reply.lines = {"Subject: Re: Saltmarsh Relay is open", "", "Sent from the page."};
    const fs::path packet = system_.root() / "SALTMRSH.REP";
    ASSERT_TRUE(qwk_test::Zip(packet,
                              {{"SALTMRSH.MSG", qwk_test::ReplyFile("SALTMRSH", {reply})}}));
    ASSERT_TRUE(Start(true));
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, {{"o", "238 new messages wait there"}});
    ASSERT_TRUE(Drop(first)) << system_.Log();
    WebSocketClient web;
    ASSERT_TRUE(LogInToOffer(web)) << web.shown();
    Play(web, {{"y", "238 new messages wait there"}});
    web.SendText("u");
    ASSERT_TRUE(web.WaitForTexts(1)) << web.shown();
    const std::string &word = web.texts()[0];
    ASSERT_EQ(word.rfind("upload /upload/", 0), 0u) << word;
    const std::string path = word.substr(7, word.rfind(' ') - 7);
    const webtest::HttpResponse sent =
        webtest::Post(system_.server().web_port(), path, harness::ReadWhole(packet));
    ASSERT_EQ(sent.status, 200) << sent.head;
    ASSERT_TRUE(web.WaitForScreen("1 reply posted: 1 in Saltmarsh General.")) << web.screen();
}

TEST_F(TakeUp, ACallOnARemoteLineIsTakenUpOverTelnet) {
    ASSERT_TRUE(Start());
    harness::Child line;
    line.StartOnTerminal({"run", "--system", system_.root().string(), "--remote"});
    ASSERT_TRUE(line.WaitForShown("Your name"));
    line.Type(std::string(kRupert) + "\r");
    ASSERT_TRUE(line.WaitForShown("Password: "));
    line.Type(std::string(kRupertPassword) + "\r");
    ASSERT_TRUE(line.WaitForShown("Press Enter"));
    line.Type("\r");
    ASSERT_TRUE(line.WaitForShown("Your choice: "));
    line.Type("l");
    ASSERT_TRUE(line.WaitForShown("Oldest messages first"));
    line.Type("\r");
    ASSERT_TRUE(line.WaitForShown("Saltmarsh Relay is open"));
    line.Type(kRight);
    ASSERT_TRUE(line.WaitForShown("20    Teodor Marsh"));
    const std::string screen = line.screen().Text();
    const std::string attributes = Attributes(line.screen());
    line.Hangup();
    ASSERT_TRUE(system_.WaitForLog("[1] The line was lost (remote line)")) << system_.Log();

    TelnetCaller telnet;
    ASSERT_TRUE(LogInToOffer(telnet)) << telnet.shown();
    telnet.Type("y");
    ASSERT_TRUE(telnet.WaitForWholeScreen(screen)) << telnet.screen() << "\nwas\n" << screen;
    EXPECT_EQ(Attributes(telnet.model()), attributes);
    Play(telnet, {{std::string(kDown) + kDown + "\r", "Subj: Lost: ginger cat"},
                  {"q", "Area: Saltmarsh General"},
                  {"q", "Your choice: "}});
    telnet.Type("q");
    ASSERT_TRUE(telnet.WaitForClose());
    EXPECT_EQ(line.Finish(), 0) << "the run's call said goodbye over telnet";
}

// A telnet call taken up on a remote line: the line's run relays it to its goodbye and exits
// as a run whose call ran, though its own call never took a node.
TEST_F(TakeUp, ARemoteLineThatTakesUpACallEndsAsARunThatRan) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(CutOffOnPageTwo()) << system_.Log();
    harness::Child line;
    line.StartOnTerminal({"run", "--system", system_.root().string(), "--remote"});
    ASSERT_TRUE(line.WaitForShown("Your name"));
    line.Type(std::string(kRupert) + "\r");
    ASSERT_TRUE(line.WaitForShown("Password: "));
    line.Type(std::string(kRupertPassword) + "\r");
    ASSERT_TRUE(line.WaitForShown(kOffer));
    line.Type("y");
    ASSERT_TRUE(line.WaitForShown("20    Teodor Marsh"));
    line.Type("q");
    ASSERT_TRUE(line.WaitForShown("Your choice: "));
    line.Type("q");
    ASSERT_TRUE(line.WaitForShown("Goodbye!"));
    EXPECT_EQ(line.Finish(), 0);
}

TEST_F(TakeUp, ANewLineWithASmallWindowIsDrawnTheWholeScreenAsItGoesOn) {
    ASSERT_TRUE(Start());
    std::string screen;
    ASSERT_TRUE(CutOffOnPageTwo(&screen)) << system_.Log();
    // A window too small for the screen's changes: the new line gets every drawing step, and
    // the screen it is taken up on from the model.
    TelnetCaller small({.type = "xterm", .columns = 60, .rows = 20});
    ASSERT_TRUE(LogInToOffer(small)) << small.shown();
    small.Type("y");
    ASSERT_TRUE(small.WaitForWholeScreen(screen)) << small.screen() << "\nwas\n" << screen;
    Play(small, {{std::string(kDown) + kDown + "\r", "Subj: Lost: ginger cat"}});
    EXPECT_TRUE(system_.WaitForLog("window 60x20)")) << system_.Log();
}

TEST_F(TakeUp, AFloodOnTheNewLineEndsTheCall) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(CutOffOnPageTwo()) << system_.Log();
    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type("y");
    ASSERT_TRUE(again.WaitForScreen("20    Teodor Marsh")) << again.screen();
    again.SendRaw(std::string(80 * 1024, 'x'));
    EXPECT_TRUE(again.WaitForClose());
    EXPECT_TRUE(system_.WaitForLog("[1] The call ended: the caller flooded the line"))
        << system_.Log();
    EXPECT_TRUE(system_.WaitForLog("ended (process", 2)) << system_.Log();
    EXPECT_EQ(system_.Log().find("[1] The line was lost", system_.Log().find("taken up")),
              std::string::npos)
        << "it waits no more";
}

// The seconds a plug-in's clock gave, from its log line "[1] time N" (the `nth`, from 1).
int64_t LoggedTime(const std::string &log, int nth) {
    size_t at = std::string::npos;
    for (int i = 0; i < nth; ++i) at = log.find("[1] time ", at == std::string::npos ? 0 : at + 1);
    return at == std::string::npos ? -1 : std::stoll(log.substr(at + 9));
}

TEST_F(TakeUp, APluginsClockStandsStillWhileItsCallWaits) {
    system_.fixture().InstallPlugin("PEXTEST.PEX");
    system_.Set("menu", "T", "Clock | plugin pextest time + waitenter + time");
    ASSERT_TRUE(Start());
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    const auto start = std::chrono::steady_clock::now();
    Play(first, {{"t", "Press Enter"}});
    ASSERT_TRUE(system_.WaitForLog("[1] time ")) << system_.Log();
    ASSERT_TRUE(Drop(first)) << system_.Log();
    // The call waits this long at least, which its plug-in's clock must leave out.
    constexpr int64_t kWaitedSeconds = 3;
    std::this_thread::sleep_for(std::chrono::seconds(kWaitedSeconds));
    TelnetCaller again;
    ASSERT_TRUE(LogInToOffer(again)) << again.shown();
    again.Type("y");
    ASSERT_TRUE(again.WaitForScreen("Press Enter")) << again.screen();
    again.Type("\r");
    ASSERT_TRUE(system_.WaitForLog("[1] time ", 2)) << system_.Log();
    const int64_t real_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
    const int64_t real = (real_ms + 999) / 1000;  // no less than the time that passed
    const std::string log = system_.Log();
    const int64_t counted = LoggedTime(log, 2) - LoggedTime(log, 1);
    EXPECT_GE(counted, 0) << log;
    // Whole seconds on both clocks: one more for where each second began.
    EXPECT_LE(counted, real - kWaitedSeconds + 1) << "real " << real_ms << " ms\n" << log;
}

TEST_F(TakeUp, ACallTakenUpOnTheWebPageOffersItsDownloadsAsTheWebPagesLinks) {
    ASSERT_TRUE(Start(true));
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, kToPageTwo);
    Play(first, {{" ", "Tagged."}});
    ASSERT_TRUE(Drop(first)) << system_.Log();
    WebSocketClient web;
    ASSERT_TRUE(LogInToOffer(web)) << web.shown();
    Play(web, {{"y", "Tagged.  M reads the tagged messages"}});  // the screen as it was
    web.SendText("l");
    ASSERT_TRUE(web.WaitForText("Your browser fetches TAGMAILS.TXT now")) << web.shown();
    ASSERT_EQ(web.texts().size(), 1u);
    const std::string &word = web.texts()[0];
    ASSERT_EQ(word.rfind("download /download/", 0), 0u) << word;
    const webtest::HttpResponse file = webtest::Get(system_.server().web_port(), word.substr(9));
    ASSERT_EQ(file.status, 200) << file.head;
    EXPECT_EQ(file.body, system_.fixture().ReadFile("C:\\TAGMAILS.TXT", 1));
    EXPECT_NE(file.body.find("Quiz night at the Anchor"), std::string::npos) << "message 20";
}

TEST_F(TakeUp, DebiansTelnetTakesUpACallAndGoesOnWithIt) {
    if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
    ASSERT_TRUE(Start());
    TelnetCaller first;
    ASSERT_TRUE(system_.LogIn(first, kRupert, kRupertPassword));
    Play(first, kToPageTwo);
    const std::string screen = first.screen();
    const std::string attributes = Attributes(first.model());
    ASSERT_TRUE(Drop(first)) << system_.Log();

    harness::Child telnet;
    telnet.StartProgramOnTerminal(
        {"/usr/bin/telnet", "127.0.0.1", std::to_string(system_.server().port())},
        {{"TERM", "xterm"}});
    ASSERT_TRUE(telnet.WaitForShown("Your name: ")) << telnet.shown();
    telnet.Type(std::string(kRupert) + "\r");
    ASSERT_TRUE(telnet.WaitForShown("Password: ")) << telnet.shown();
    telnet.Type(std::string(kRupertPassword) + "\r");
    ASSERT_TRUE(telnet.WaitForShown(kOffer)) << telnet.shown();
    telnet.Type("y");
    ASSERT_TRUE(telnet.WaitForScreen([&](const session::ScreenModel &model) {
        return model.Text() == screen && Attributes(model) == attributes;
    })) << telnet.shown() << "\nwas\n" << screen;
    telnet.Type(std::string(kDown) + kDown + "\r");
    ASSERT_TRUE(telnet.WaitForShown("Subj: Lost: ginger cat")) << telnet.shown();
    for (const char *answer : {"Area: Saltmarsh General", "Your choice: ", "Goodbye!"}) {
        telnet.Type("q");
        ASSERT_TRUE(telnet.WaitForShown(answer)) << telnet.shown();
    }
    EXPECT_NE(telnet.Finish(), -1) << "telnet ends when the host closes";
}

}  // namespace
