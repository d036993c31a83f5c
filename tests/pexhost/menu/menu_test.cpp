// The host's menu functions as plug-ins call them: text screens, running plug-ins, the logged
// functions, and the trace of every call.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

// Calls the host's menu functions from PEXTEST.PEX and checks what reaches the screen, the log and
// the trace. Screen writes files into the directory named here, Run then starts the plug-in with a
// "menu" command, and the final screen shows how the file was played. The other tests cover
// functions that are only logged and the one that starts another plug-in from a line of text.
constexpr const char *kScreens = "D:\\PB\\TXTFILES\\";

class Menu : public ::testing::Test {
protected:
    Menu() { fixture_.InstallPlugin("PEXTEST.PEX"); }

    harness::RunResult Run(std::vector<std::string> arguments, const std::string &keys = "") {
        harness::RunOptions options;
        options.command = {"pextest"};
        options.command.insert(options.command.end(), arguments.begin(), arguments.end());
        options.keys = keys;
        return fixture_.Run(options);
    }

    void Screen(const std::string &file, const std::string &bytes) {
        fixture_.WriteFile(kScreens + file, bytes);
    }

    harness::Fixture fixture_;
};

TEST_F(Menu, TextScreens) {
    // Byte 1A ends a screen, so the text after it must not show; the literal is split there
    // because the hex escape would otherwise swallow the "a" of "after". With both files present
    // the .ANS one wins. The BOX bytes are code page 437 and appear as Unicode line characters.
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files;
        const char *row1, *row2;
    } rows[] = {
        {"__ORDER", {{"__ORDER.ANS", "Hello\r\nWorld\x1A" "after the end"}}, "Hello", "World"},
        {"PLAIN", {{"PLAIN.ASC", "plain\nnext\n"}}, "plain", "next"},
        {"BOTH", {{"BOTH.ANS", "ansi"}, {"BOTH.ASC", "ascii"}}, "ansi", ""},
        {"lower", {{"LOWER.ANS", "found\r\n"}}, "found", ""},
        {"UPPER", {{"upper.asc", "found\r\n"}}, "found", ""},
        {"BOX", {{"BOX.ANS", "\xC9\xCD\xBB\r\n\xC8\xCD\xBC"}}, "\u2554\u2550\u2557", "\u255a\u2550\u255d"},
        {"MISSING", {}, "", ""},
    };
    for (const auto &row : rows) {
        // Files stay in the fixture from row to row, so each row needs a screen name that no other
        // row uses.
        for (const auto &[file, bytes] : row.files) Screen(file, bytes);
        const harness::RunResult run = Run({"menu", "5", row.name});
        EXPECT_EQ(run.End().Row(1), row.row1) << row.name;
        EXPECT_EQ(run.End().Row(2), row.row2) << row.name;
        EXPECT_TRUE(run.Traced(std::string("menu 5 \"") + row.name + "\"")) << row.name;
        // The row without files is the one that must log "not found"; for the others the phrase
        // must be absent.
        EXPECT_EQ(run.log.find("not found") != std::string::npos, row.files.empty()) << row.name;
    }
}

TEST_F(Menu, ScreenColoursAreFollowed) {
    // Bold yellow on blue is attribute 1E: blue background 10, bright 08, yellow 06. The file
    // resets the colour after X, and the plug-in then asks for 1E again. A host that still took 1E
    // for the current colour could skip the change, and Y would come out in the default colour.
    Screen("COLOUR.ANS", "\x1b[1;33;44mX\x1b[0m");
    const harness::RunResult run =
        Run({"menu", "5", "COLOUR", "+", "color", "0x1E", "+", "print", "Y"});
    EXPECT_EQ(run.End().Row(1), "XY");
    EXPECT_EQ(run.End().Attribute(1, 1), 0x1E);
    EXPECT_EQ(run.End().Attribute(2, 1), 0x1E) << "the screen's reset is known to the host";
}

TEST_F(Menu, ScreenWaitMarkWaitsForEnter) {
    Screen("HELP.ANS", "page one\x01\r\npage two");
    // "snap" records the screen before "enter" is typed, so the first recorded screen shows the
    // state during the wait at byte 01.
    const harness::RunResult run = Run({"menu", "5", "HELP"}, "snap enter");
    ASSERT_GE(run.screens.size(), 2u);
    EXPECT_NE(run.screens[0].Text().find("page one"), std::string::npos);
    EXPECT_EQ(run.screens[0].Text().find("page two"), std::string::npos);
    EXPECT_NE(run.End().Text().find("page two"), std::string::npos);
    EXPECT_FALSE(run.Traced("script-end")) << "Enter ended the wait";
}

TEST_F(Menu, ScreenNamesNameNoOtherFile) {
    // The file lies one directory above the screens, just where "..\SECRET" would lead if the name
    // were used as a path. The empty name must be refused in the same way.
    fixture_.WriteFile("D:\\PB\\SECRET.ANS", "secret");
    for (const char *name : {"..\\SECRET", "../SECRET", "D:SECRET", ""}) {
        const harness::RunResult run = Run({"menu", "5", name});
        EXPECT_EQ(run.End().Row(1), "") << name;
        EXPECT_NE(run.log.find("is not a screen name"), std::string::npos) << name;
    }
}

TEST_F(Menu, LoggedFunctions) {
    const harness::RunResult run = Run({"menu", "23", "*", "+", "menu", "27", "3 /T=\"Bob\"",
                                        "+", "menu", "32", "/F=C:\\TAGMAILS.TXT", "+", "menu",
                                        "99", "x"},
                                       "enter");  // "There is no message area 3." stays till then
    EXPECT_TRUE(run.Traced("menu 23 \"*\""));
    EXPECT_TRUE(run.Logged("Menu function 23 *"));
    EXPECT_TRUE(run.Traced("menu 27 \"3 /T=\\\"Bob\\\"\""));
    EXPECT_TRUE(run.Logged("Menu function 27 3 /T=\"Bob\""));
    EXPECT_TRUE(run.Traced("menu 32 \"/F=C:\\\\TAGMAILS.TXT\""));
    EXPECT_TRUE(run.Logged("Menu function 99 is not known"));
    EXPECT_TRUE(run.Logged("done"));
}

TEST_F(Menu, RunPluginPassesTheWordsAfterTheName) {
    // The menu line of the trace keeps the text as given, blanks included, while the plug-in
    // receives separate words: the runs of blanks vanish and the arguments are "log" and "hi".
    const harness::RunResult run = Run({"menu", "60", "PEXTEST  log   hi"});
    EXPECT_TRUE(run.Traced("menu 60 \"PEXTEST  log   hi\""));
    EXPECT_TRUE(run.Traced("start PEXTEST.PEX \"log\" \"hi\""));
    EXPECT_TRUE(run.Traced("log 5 \"hi\""));
    EXPECT_TRUE(Run({"menu", "60", ""}).Logged("Menu function 60 without a plug-in name"));
}

}  // namespace
