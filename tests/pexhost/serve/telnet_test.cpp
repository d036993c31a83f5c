// Telnet as BBS callers' clients speak it, over loopback: the negotiation, the terminal type
// choosing CP437 or UTF-8, Enter as CR NUL or CR LF, keys one at a time, 0xFF doubled, the
// window size, a password never echoed, a flood of protocol bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>

#include "client/shown_text.h"
#include "pexhost/call/charset.h"
#include "tests/pexhost/serve/serve_system.h"

namespace {

using harness::TelnetCaller;
using harness::TerminalAnswers;
using serve_test::ServeSystem;
using namespace std::string_literals;

// The same title in two encodings: the middle dot is the single byte 0xFA in CP437 and the pair C2
// B7 in UTF-8. A caller's bytes can therefore match only one of the two, which lets a test look
// for one and rule out the other.
constexpr const char *kCp437Title = "BBS \xfa Main menu";
constexpr const char *kUtf8Title = "BBS \xc2\xb7 Main menu";

// Compares whole strings, so looking for "WILL 1" is not satisfied by a longer command that merely
// starts the same way.
bool Has(const std::vector<std::string> &commands, const std::string &command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// Checks the choice alone, with no server. By terminal, the four BBS types get CP437, while the
// others, the empty type included, get UTF-8. The last two rows set the setting against the type,
// xterm with Cp437 and ansi with Utf8, to show that a fixed setting wins.
TEST(Charset, TheTerminalTypeOrTheSettingChooses) {
    const struct {
        config::Charset setting;
        const char *type;
        bool cp437;
    } rows[] = {
        {config::Charset::ByTerminal, "ansi", true},
        {config::Charset::ByTerminal, "ansi-bbs", true},
        {config::Charset::ByTerminal, "pcansi", true},
        {config::Charset::ByTerminal, "syncterm", true},
        {config::Charset::ByTerminal, "xterm", false},
        {config::Charset::ByTerminal, "xterm-256color", false},
        {config::Charset::ByTerminal, "linux", false},
        {config::Charset::ByTerminal, "screen", false},
        {config::Charset::ByTerminal, "vt100", false},
        {config::Charset::ByTerminal, "", false},
        {config::Charset::Cp437, "xterm", true},
        {config::Charset::Utf8, "ansi", false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(call::SendsCp437(row.setting, row.type), row.cp437) << row.type;
    }
}

// By the telnet standard, option 1 is echo, 3 suppress go-ahead, 24 terminal type and 31 window
// size; SB 24 1 asks for the type itself. The list is read only once the name prompt has come, so
// the opening has had time to arrive.
TEST(Telnet, TheOpeningAsksWhatBbsClientsExpect) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("Your name: ")) << caller.shown();
    const std::vector<std::string> &commands = caller.client().commands();
    for (const char *command : {"WILL 1", "WILL 3", "DO 24", "DO 31", "SB 24 1"}) {
        EXPECT_TRUE(Has(commands, command)) << command;
    }
    // The type and size are what a TelnetCaller built without arguments answers, so tests that use
    // the plain caller run as an 80x24 xterm in UTF-8.
    EXPECT_TRUE(system.WaitForLog("terminal xterm (UTF-8), window 80x24")) << system.Log();
}

// The login must not hang on replies that never come. With neither type nor size known the call
// goes on in UTF-8, the same result as the empty type in the charset table above.
TEST(Telnet, AClientThatAnswersNothingStillGetsTheLogin) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller caller({.answers = false});
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("Your name: ")) << caller.shown();
    EXPECT_TRUE(system.WaitForLog("terminal not given (UTF-8), window not given")) << system.Log();
}

// One system serves the six rows, and the server is restarted only when the charset setting
// changes. Rows with the same setting must therefore stay next to each other; the order here gives
// three starts. Each row logs in and looks for the main menu's title in one encoding and its
// absence in the other.
TEST(Telnet, TheTerminalTypeChoosesCp437OrUtf8) {
    ServeSystem system;
    const struct {
        const char *setting;  // [serve] charset
        const char *type;
        bool cp437;
    } rows[] = {
        {"auto", "ansi", true},
        {"auto", "syncterm", true},
        {"auto", "xterm", false},
        {"auto", "linux", false},
        {"cp437", "xterm", true},
        {"utf-8", "ansi-bbs", false},
    };
    std::string setting;
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " " + row.type);
        // The variable holds the setting of the running server. It is empty before the first row,
        // when there is nothing to stop yet; later the old server must have ended with status 0
        // before the next one starts.
        if (setting != row.setting) {
            if (!setting.empty()) {
                system.server().Signal(SIGTERM);
                ASSERT_EQ(system.server().Finish(), 0);
            }
            setting = row.setting;
            system.Set("serve", "charset", setting);
            ASSERT_TRUE(system.Start()) << "with charset " << setting;
        }
        TelnetCaller caller({.type = row.type});
        ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
        EXPECT_NE(caller.data().find(row.cp437 ? kCp437Title : kUtf8Title), std::string::npos)
            << caller.data();
        EXPECT_EQ(caller.data().find(row.cp437 ? kUtf8Title : kCp437Title), std::string::npos);
        EXPECT_TRUE(system.WaitForLog("terminal " + std::string(row.type) +
                                      (row.cp437 ? " (CP437)" : " (UTF-8)")))
            << system.Log();
    }
}

// Runs four logins against one server, differing only in how Enter is sent. If the second byte of
// CR NUL or CR LF counted as a key or as another Enter, it would spill into the password prompt
// that follows the name.
TEST(Telnet, EnterAsCrNulOrCrLfIsOneEnterAndKeysMayComeOneAtATime) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    const struct {
        const char *what;
        // These are std::string, with the s suffix on the literals that hold a NUL, because a
        // plain C string would end at that NUL and the byte under test would never be sent.
        std::string name, password;
        bool one_at_a_time;
    } rows[] = {
        {"CR NUL", "Rupert Blakemore\r\0"s, "harbour1\r\0"s, false},
        {"CR LF", "Rupert Blakemore\r\n", "harbour1\r\n", false},
        {"one byte a read, CR NUL", "Rupert Blakemore\r\0"s, "harbour1\r\0"s, true},
        // A raw TCP client (nc) ends its lines with LF alone: Enter at the host's prompts.
        {"a bare LF", "Rupert Blakemore\n", "harbour1\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TelnetCaller caller;
        ASSERT_TRUE(caller.Connect(system.server().port()));
        ASSERT_TRUE(caller.WaitForShown("Your name: "));
        // The last two bytes, CR and NUL, are left out of the loop and sent together afterwards,
        // since waiting for an echo of the key just typed only makes sense for the letters.
        if (row.one_at_a_time) {
            // Each key goes alone, once the host has echoed the one before.
            for (char key : row.name.substr(0, row.name.size() - 2)) {
                caller.Type(std::string(1, key));
                ASSERT_TRUE(caller.WaitFor(std::string(1, key))) << caller.data();
            }
            caller.Type(row.name.substr(row.name.size() - 2));
        } else {
            caller.Type(row.name);
        }
        ASSERT_TRUE(caller.WaitForShown("Password: ")) << caller.shown();
        // The password goes in one piece even in the byte by byte row: it is not echoed, so there
        // would be no echo to wait for between keys.
        caller.Type(row.password);
        ASSERT_TRUE(caller.WaitForShown("You have ")) << caller.shown();
        caller.Type(row.password.substr(row.password.size() - 2));  // Enter at the mail scan
        ASSERT_TRUE(caller.WaitForShown("Your choice: ")) << caller.shown();
        EXPECT_EQ(caller.shown().find("Wrong name"), std::string::npos)
            << "the NUL or LF after CR is no key of the password";
    }
    // One login for each of the four rows, counted over the log of the one server.
    EXPECT_TRUE(system.WaitForLog("Login of Rupert Blakemore", 4)) << system.Log();
}

// Every row has to come out as the right name and password, so the login itself proves the
// decoding. "harboux", Ctrl-H, "r1" becomes "harbour1"; the cursor sequences ESC [ D and ESC [ A
// must vanish whole, or their letters would be left in the text. The caller is a plain xterm, for
// which 0x7F is Backspace.
TEST(Telnet, KeysAreDecodedAsOnAnyRemoteLine) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    const struct {
        const char *what;
        std::string name, password;
    } rows[] = {
        {"Backspace as 0x7F and as Ctrl-H", "Rupert Blakemorx\x7f" "e", "harboux\br1"},
        {"a cursor key is no character", "Rupert\x1b[D Blakemore", "harbour\x1b[A1"},
        {"UTF-8 of a character CP437 lacks", "Rupert Blakemore\xe2\x82\xac\x7f", "harbour1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TelnetCaller caller;
        ASSERT_TRUE(caller.Connect(system.server().port()));
        ASSERT_TRUE(caller.WaitForShown("Your name: "));
        caller.Type(row.name + "\r");
        ASSERT_TRUE(caller.WaitForShown("Password: ")) << caller.shown();
        caller.Type(row.password + "\r");
        EXPECT_TRUE(caller.WaitForShown("You have ")) << caller.shown();
    }
    EXPECT_TRUE(system.WaitForLog("Login of Rupert Blakemore", 3)) << system.Log();
}

// What 0x7F is follows the terminal type, as the charset does: a BBS terminal in CP437 mode
// sends it for Delete (its Backspace is Ctrl-H), the others for Backspace; [serve] key_7f
// forces either. PEXTEST's key routine logs what the plug-ins read.
TEST(Telnet, TheTerminalTypeDecidesWhat0x7fIs) {
    const struct {
        const char *setting;  // [serve] key_7f; empty: not given
        const char *type;
        const char *read;     // what the key routine returned for 0x7F
    } rows[] = {
        {"", "xterm", "key 08"},       {"", "ansi", "key 7F"},
        {"", "syncterm", "key 7F"},    {"backspace", "ansi", "key 08"},
        {"delete", "xterm", "key 7F"}, {"auto", "linux", "key 08"},
    };
    // Each row gets a fresh system, as the plug-in, the menu entry and the setting are put in
    // place before the server starts.
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " " + row.type);
        ServeSystem system;
        system.fixture().InstallPlugin("PEXTEST.PEX");
        system.Set("menu", "K", "Keys | plugin pextest readkey 2");
        if (*row.setting != '\0') system.Set("serve", "key_7f", row.setting);
        ASSERT_TRUE(system.Start());
        TelnetCaller caller({.type = row.type});
        ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
        // The "k" picks the menu entry, then the key routine gets 0x7F and "z". The "z" (7A) is
        // there as a marker: once its line is in the log, the line for the 0x7F before it is there
        // too, and the log can be searched without another wait.
        caller.Type("k\x7fz");
        ASSERT_TRUE(system.WaitForLog("key 7A local 0 remote 1")) << system.Log();
        const std::string log = system.Log();
        EXPECT_NE(log.find(std::string(row.read) + " local 0 remote 1"), std::string::npos) << log;
    }
}

// 0xFF is the telnet command byte IAC, so as text it has to be sent twice or the client would take
// the next byte for a command. The board's name is given such a byte, and the welcome is compared
// both as received, in raw(), and after telnet decoding, in data().
TEST(Telnet, OutputDoublesEvery0xFf) {
    ServeSystem system;
    std::string ini = harness::ReadWhole(system.root() / "system.ini");
    const std::string name = "name = Saltmarsh Relay BBS";
    // Should the fixture's name line ever change, find gives npos and replace throws, so the test
    // cannot pass by accident on an unchanged file.
    ini.replace(ini.find(name), name.size(), "name = Saltmarsh\xffRelay BBS");  // CP437 NBSP
    std::ofstream(system.root() / "system.ini", std::ios::binary) << ini;
    ASSERT_TRUE(system.Start());
    TelnetCaller cp437({.type = "ansi"});
    ASSERT_TRUE(cp437.Connect(system.server().port()));
    ASSERT_TRUE(cp437.WaitForShown("Your name: ")) << cp437.shown();
    EXPECT_NE(cp437.raw().find("Welcome to Saltmarsh\xff\xffRelay"), std::string::npos)
        << cp437.raw();
    EXPECT_NE(cp437.data().find("Welcome to Saltmarsh\xffRelay"), std::string::npos);
    // For a UTF-8 caller the same character becomes C2 A0. No 0xFF is left in it, so nothing is
    // doubled.
    TelnetCaller utf8({.type = "xterm"});
    ASSERT_TRUE(utf8.Connect(system.server().port()));
    ASSERT_TRUE(utf8.WaitForShown("Your name: ")) << utf8.shown();
    EXPECT_NE(utf8.raw().find("Welcome to Saltmarsh\xc2\xa0Relay"), std::string::npos);
}

// The rows sit on both sides of the limit: 80x23 is short by one row, 79x24 by one column, and
// 80x24 just fits. A size of 0x0 counts as unknown and brings no message.
TEST(Telnet, AWindowSmallerThanTheBoardIsTold) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    const struct {
        int columns, rows;
        bool told;
    } rows[] = {
        {60, 20, true}, {80, 23, true}, {79, 24, true}, {80, 24, false}, {132, 50, false},
        {0, 0, false},  // no window size given
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.columns) + "x" + std::to_string(row.rows));
        TelnetCaller caller({.columns = row.columns, .rows = row.rows});
        ASSERT_TRUE(caller.Connect(system.server().port()));
        ASSERT_TRUE(caller.WaitForShown("Your name: ")) << caller.shown();
        const std::string line = "This board needs a window of at least 80 columns and 24 rows; "
                                 "yours has " +
                                 std::to_string(row.columns) + " columns and " +
                                 std::to_string(row.rows) + " rows.";
        // The line is broken at blanks to fit his window: its rows joined give it whole.
        std::string shown = caller.shown(), joined;
        // A CR LF after text becomes one blank and the loop steps over its LF, so "least", CR LF,
        // "80" reads "least 80". A CR LF right after another line end is an empty row and is kept,
        // so separate paragraphs do not run together.
        for (size_t at = 0; at < shown.size(); ++at) {
            if (shown.compare(at, 2, "\r\n") == 0 && at > 0 && shown[at - 1] != '\n') {
                joined += ' ';
                ++at;
            } else {
                joined += shown[at];
            }
        }
        // Comparing the two bools checks both directions: the message is there when it is due and
        // missing when it is not.
        EXPECT_EQ(joined.find(line) != std::string::npos, row.told) << shown;
        // Text is laid out for at most 80 columns: 60 stays 60, 132 gives 80, and an unknown width
        // of 0 counts as 80. The check is strictly less, so the last column stays free; in a 60
        // column window the widest row may have 59.
        const int width = std::min(row.columns > 0 ? row.columns : 80, 80);
        EXPECT_LT(client::WidestRow(shown), static_cast<size_t>(width)) << shown;
    }
}

// Tries a wrong password before the right one, since a failed attempt must leave no more trace
// than a good one.
TEST(Telnet, APasswordIsNeverEchoedNorLogged) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("Your name: "));
    caller.Type("Rupert Blakemore\r");
    ASSERT_TRUE(caller.WaitForShown("Password: "));
    caller.Type("wrong-tide\r");
    ASSERT_TRUE(caller.WaitForShown("Wrong name or password.")) << caller.shown();
    ASSERT_TRUE(caller.WaitForShown("Your name: "));
    caller.Type("Rupert Blakemore\r");
    ASSERT_TRUE(caller.WaitForShown("Password: "));
    caller.Type("harbour1\r");
    ASSERT_TRUE(caller.WaitForShown("You have ")) << caller.shown();
    // This shows that echoed input does turn up in raw(), without which the searches below would
    // find nothing and prove nothing.
    EXPECT_NE(caller.raw().find("Rupert Blakemore"), std::string::npos) << "the name is echoed";
    // Parts of the passwords are searched for as well, to catch a partial echo. The search covers
    // everything sent and logged, so no text of the test board on this path may contain these
    // words.
    for (const char *secret : {"harbour", "wrong-tide", "tide"}) {
        EXPECT_EQ(caller.raw().find(secret), std::string::npos) << secret;
        EXPECT_EQ(system.Log().find(secret), std::string::npos) << secret;
    }
}

// The flood is 40,960 pairs, 81,920 bytes, none of which is a key for the login to read. The host
// has to notice it at the protocol level, close the connection and log the reason.
TEST(Telnet, AFloodOfProtocolBytesEndsTheCall) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("Your name: "));
    std::string nops;
    for (int i = 0; i < 40 * 1024; ++i) nops += "\xff\xf1";  // IAC NOP: no key at all
    caller.SendRaw(nops);
    EXPECT_TRUE(caller.WaitForClose()) << caller.shown();
    EXPECT_TRUE(system.WaitForLog("The call ended: the caller flooded the line")) << system.Log();
}

}  // namespace
