// Calls from start to end at the telnet server: a caller who drops the connection in the middle
// of a list or of a post, the server shut down with callers on, a download by ZMODEM received
// by lrzsz's rz at the caller's end (and one the caller cancels), and Debian's telnet client on
// a pseudo terminal sending each key as it is typed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/harness/child.h"
#include "tests/pexhost/serve/serve_system.h"

namespace {

namespace fs = std::filesystem;
using harness::TelnetCaller;
using serve_test::Play;
using serve_test::Step;
using serve_test::ServeSystem;

constexpr const char *kDown = "\x1b[B";

// The messages `pexhost messages` lists in an area.
std::string Listing(const ServeSystem &system, int area) {
    return harness::RunPexhost({"messages", "--system", system.root().string(),
                                std::to_string(area)})
        .output;
}

TEST(ServeCalls, AConnectionDroppedInTheMiddleOfAListEndsTheCallAndFreesTheNode) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    {
        TelnetCaller caller;
        ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
        Play(caller, {{"l", "Oldest messages first"}});
        caller.Type("\r");  // the list is being drawn as the caller goes
        caller.Hangup();
    }
    ASSERT_TRUE(system.WaitForLog("[1] The caller hung up")) << system.Log();
    ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    EXPECT_EQ(system.Log().find("by signal"), std::string::npos) << system.Log();
    TelnetCaller next;
    ASSERT_TRUE(system.LogIn(next, serve_test::kRupert, serve_test::kRupertPassword));
    EXPECT_TRUE(system.WaitForLog("[1] Call from 127.0.0.1 (process", 2)) << "node 1 is free again";
}

TEST(ServeCalls, AConnectionDroppedInTheMiddleOfAPostWritesNothing) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    const std::string before = Listing(system, 1);
    const struct {
        const char *where;
        std::vector<Step> steps;
    } rows[] = {
        {"while typing the text", {{"first line\r", "2: "}}},
        {"at the save question", {{"first line\r", "2: "}, {"/s\r", "Save the message?"}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.where);
        TelnetCaller caller;
        ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
        Play(caller, {{"l", "Oldest messages first"},
                      {"\r", "Saltmarsh Relay is open"},
                      {"i", "To (Enter for All):"},
                      {"\r", "Subject: "},
                      {"Half a post\r", "1: "}});
        Play(caller, row.steps);
        caller.Hangup();
        ASSERT_TRUE(system.WaitForLog("[1] The caller hung up")) << system.Log();
        ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    }
    EXPECT_EQ(Listing(system, 1), before) << "no message was added";
    const harness::CommandResult check = harness::RunPexhost(
        {"jam", "check", "--system", system.root().string(), "msgbase/general"});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_EQ(system.Log().find("Posted message"), std::string::npos) << system.Log();
}

TEST(ServeCalls, SigtermTellsTheCallersEndsTheirPluginsAndSavesTheirRecords) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller reading, at_menu, logging_in;
    ASSERT_TRUE(system.LogIn(reading, serve_test::kRupert, serve_test::kRupertPassword));
    // Area 9 chosen in the area index: the lister reads it; the caller's record says so only
    // once the lister has ended and the record is saved.
    Play(reading, {{"a", "Message areas"}, {"9\r", "Oldest messages first"}, {"\r", "Boats"}});
    ASSERT_TRUE(system.LogIn(at_menu, serve_test::kPriya, serve_test::kPriyaPassword));
    ASSERT_TRUE(logging_in.Connect(system.server().port()));
    ASSERT_TRUE(logging_in.WaitForShown("Your name: "));

    system.server().Signal(SIGTERM);
    for (TelnetCaller *caller : {&reading, &at_menu, &logging_in}) {
        EXPECT_TRUE(caller->WaitForShown("The board is shutting down now.")) << caller->shown();
        EXPECT_TRUE(caller->WaitForClose());
    }
    EXPECT_EQ(system.server().Finish(), 0) << system.server().errors();
    const std::string log = system.Log();
    EXPECT_NE(log.find("Shutting down: 3 call(s) still on are asked to end"), std::string::npos) << log;
    EXPECT_TRUE(system.WaitForLog("The call ended: the board shut down", 3)) << log;
    EXPECT_EQ(log.find("did not end in time"), std::string::npos) << log;
    EXPECT_NE(log.find("[serve] Stopped"), std::string::npos) << log;
    const std::optional<config::User> rupert = system.StoredUser("Rupert Blakemore");
    ASSERT_TRUE(rupert);
    EXPECT_EQ(rupert->current_area, 9);
}

TEST(ServeCalls, ACallerWhoReadsNothingIsCutOffWhateverTheKernelCouldHold) {
    // His client takes almost nothing and then reads no more, while he pages through the list:
    // the call's writes stop once the connection's bounded buffers are full, and after the
    // minute of that he counts as gone.
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    caller.SetReceiveBuffer(4096);
    ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
    Play(caller, {{"l", "Oldest messages first"}, {"\r", "Saltmarsh Relay is open"}});
    // Right, Right, Right, Left, Left, Left: pages 2, 3, 4, 3, 2, 1; one key at a time, so that
    // each draws a page (keys typed ahead together would draw only where they lead).
    for (int i = 0; i < 300; ++i) {
        caller.Type(i % 6 < 3 ? "\x1b[C" : "\x1b[D");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(system.WaitForLog("[1] The caller hung up", 1, std::chrono::seconds(240)))
        << system.Log();
}

TEST(ServeCalls, AScreenWithAByteAfterAnEscapeAndALongCsiShowsAsText) {
    // ESC, a byte above 0x7F, then a CSI of twenty parameters: libvterm takes it for a CSI and
    // overran its parameter table, which ended every remote caller's call that showed it.
    ServeSystem system;
    system.fixture().WriteFile("D:\\PB\\TXTFILES\\ESCBYTE.ANS",
                               harness::ReadWhole(fs::path(PEX_TEST_SCREENS) / "ESCBYTE.ANS"));
    system.Set("menu", "N", "News | screen ESCBYTE");
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
    Play(caller, {{"n", "Boats for hire"}});
    const std::string screen = caller.screen();
    for (const char *row : {"Harbour news", "The tide table is up.", "Boats for hire"}) {
        EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen;
    }
    Play(caller, {{"\r", "Your choice: "}});  // the call goes on
    EXPECT_EQ(system.Log().find("by signal"), std::string::npos) << system.Log();
}

class ServeZmodem : public testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/rz", X_OK) != 0 || ::access("/usr/bin/sz", X_OK) != 0) {
            GTEST_SKIP() << "lrzsz is not installed (scripts/deps)";
        }
        // A message whose text holds CP437 0xFF (U+00A0), the byte telnet must double: the
        // newest one, first in the list read newest first.
        const harness::CommandResult posted = harness::RunPexhost(
            {"post", "--system", system_.root().string(), "--area", "1", "--from",
             "Hollis Pemberton", "--to", "All", "--subject", "Lobster pot prices"},
            {}, "Pots\u00a0at\u00a0two\u00a0shillings \u00ff\u00ff\nand nets too\n");
        ASSERT_EQ(posted.exit_code, 0) << posted.output;
        ASSERT_TRUE(system_.Start());
        ASSERT_TRUE(system_.LogIn(caller_, serve_test::kPriya, serve_test::kPriyaPassword));
        Play(caller_, {{"l", "Newest messages first"},
                       {kDown, "Newest messages first"},
                       {"\r", "Lobster pot prices"},
                       {" ", "Tagged."},
                       {"l", "Start your download."}});
    }

    ServeSystem system_;
    TelnetCaller caller_;
};

TEST_F(ServeZmodem, TheCallersRzReceivesTheExport) {
    const fs::path received = system_.root() / "caller";
    fs::create_directories(received);
    // rz talks to the line only through the relay, so it can never take the host's text.
    EXPECT_EQ(serve_test::AtCallersEnd(caller_, {"/usr/bin/rz", "-q"}, received), 0);
    ASSERT_TRUE(caller_.WaitForShown("The file was sent.")) << caller_.shown();
    const std::string file = harness::ReadWhole(received / "TAGMAILS.TXT");
    EXPECT_EQ(file, system_.fixture().ReadFile("C:\\TAGMAILS.TXT", 1));
    EXPECT_NE(file.find("Pots\xff" "at\xff" "two\xff" "shillings"), std::string::npos) << file;
    EXPECT_TRUE(system_.WaitForLog("Download of C:\\TAGMAILS.TXT sent by ZMODEM")) << system_.Log();
}

TEST_F(ServeZmodem, ACancelledTransferIsToldAndLogged) {
    // Once sz's first header has come, the caller's client cancels as its caller asks it to.
    ASSERT_TRUE(caller_.WaitFor("**\x18" "B00")) << caller_.shown();
    caller_.Type(std::string(8, '\x18'));
    EXPECT_TRUE(caller_.WaitForShown("The transfer did not complete.")) << caller_.shown();
    EXPECT_TRUE(system_.WaitForLog("Download of C:\\TAGMAILS.TXT by ZMODEM did not complete"))
        << system_.Log();
    Play(caller_, {{"q", "Your choice: "}});  // the caller goes on as before
}

TEST(ServeCalls, DebiansTelnetSendsEachKeyAsItIsTyped) {
    if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    harness::Child telnet;
    telnet.StartProgramOnTerminal(
        {"/usr/bin/telnet", "127.0.0.1", std::to_string(system.server().port())},
        {{"TERM", "xterm"}});
    ASSERT_TRUE(telnet.WaitForShown("Your name: ")) << telnet.shown();
    // Each character comes back from the host (the client echoes nothing itself) before the
    // next is typed, and before any Enter.
    for (const char key : std::string(serve_test::kRupert)) {
        telnet.Type(std::string(1, key));
        ASSERT_TRUE(telnet.WaitForShown(std::string(1, key))) << telnet.shown();
    }
    telnet.Type("\r");
    ASSERT_TRUE(telnet.WaitForShown("Password: ")) << telnet.shown();
    telnet.Type(std::string(serve_test::kRupertPassword) + "\r");
    ASSERT_TRUE(telnet.WaitForShown("You have ")) << telnet.shown();
    EXPECT_EQ(telnet.seen().find(serve_test::kRupertPassword), std::string::npos)
        << "the password shows nowhere";
    telnet.Type("\r");
    ASSERT_TRUE(telnet.WaitForShown("Your choice: ")) << telnet.shown();
    telnet.Type("a");  // one key, no Enter: the area index comes
    ASSERT_TRUE(telnet.WaitForShown("Message areas")) << telnet.shown();
    telnet.Type("q");
    ASSERT_TRUE(telnet.WaitForShown("Your choice: ")) << telnet.shown();
    telnet.Type("q");
    ASSERT_TRUE(telnet.WaitForShown("Goodbye!")) << telnet.shown();
    EXPECT_NE(telnet.Finish(), -1) << "telnet ends when the host closes";
    EXPECT_NE(system.Log().find("terminal xterm (UTF-8), window 80x24"), std::string::npos)
        << system.Log();
}

}  // namespace

namespace {

// The process id the call's node logged for the call ("[1] Call from ... (process N)").
pid_t CallProcess(const std::string &log, int node) {
    std::string mark = "[";
    mark += std::to_string(node);
    mark += "] Call from 127.0.0.1 (process ";
    const size_t at = log.rfind(mark);
    return at == std::string::npos ? -1 : std::stoi(log.substr(at + mark.size()));
}

TEST(ServeCalls, TheServerOutlivesEveryFaultOfACall) {
    ServeSystem system;
    system.fixture().InstallPlugin("PEXTEST.PEX");
    system.Set("menu", "X", "Crash | plugin pextest crash segv");
    ASSERT_TRUE(system.Start());
    {
        // A plug-in's fault: the call's crash guard ends the plug-in, the caller goes on.
        TelnetCaller caller;
        ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
        Play(caller, {{"x", "That ended with a fault"}, {"\r", "Your choice: "}});
    }
    // The next caller gets node 1 once this call has ended.
    ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    {
        // A fault of the call's process itself: only that call ends.
        TelnetCaller caller;
        ASSERT_TRUE(system.LogIn(caller, serve_test::kPriya, serve_test::kPriyaPassword));
        ASSERT_TRUE(system.WaitForLog("Login of Priya Lindqvist")) << system.Log();
        const pid_t call = CallProcess(system.Log(), 1);
        ASSERT_GT(call, 0) << system.Log();
        kill(call, SIGSEGV);
        EXPECT_TRUE(caller.WaitForClose());
        EXPECT_TRUE(system.WaitForLog("by signal 11")) << system.Log();
    }
    TelnetCaller next;
    EXPECT_TRUE(system.LogIn(next, serve_test::kRupert, serve_test::kRupertPassword))
        << "the server takes calls as before";
}

}  // namespace
