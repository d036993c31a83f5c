// What only a real terminal or line shows: the sysop's own editor ($EDITOR) for a post at the
// local console (on a pseudo terminal), and a download sent by ZMODEM to a remote caller on a
// real line (a socket pair with lrzsz's rz at the caller's end).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/harness/child.h"
#include "tests/harness/message_system.h"
#include "tests/harness/msgbase_fixture.h"
#include "tests/harness/users.h"

namespace {

namespace fs = std::filesystem;
using harness::Child;
using message_test::MessageSystem;

std::vector<std::string> TextOf(const std::string &base_path, uint32_t number) {
    msgbase::Base base;
    msgbase::Message m;
    std::vector<std::string> lines;
    if (msgbase::Open(base_path, msgbase::Mode::Read, &base) == msgbase::Status::Ok &&
        msgbase::Read(base, number, &m) == msgbase::Status::Ok) {
        msgbase_test::DisplayLinesOf(base, m, &lines);
    }
    return lines;
}

void WriteScript(const fs::path &path, const std::string &text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

class Editor : public ::testing::Test {
protected:
    Editor() {
        system_.fixture().InstallPlugin("PEXTEST.PEX");
        system_.AddArea(1, "General");
    }
    std::vector<std::string> Post() const {
        return {"run", "--system", system_root_.string(), "pextest", "menu", "27",
                "1 /T=All /S=Edited"};
    }
    MessageSystem system_;
    fs::path system_root_ = system_.fixture().root();
};

TEST_F(Editor, TheSysopsEditorEditsTheDraftAtTheConsole) {
    const fs::path script = system_root_ / "editor.sh";
    const fs::path mode = system_root_ / "mode.txt";
    WriteScript(script, "#!/bin/sh\nstty -a > '" + mode.string() +
                            "'\nprintf 'typed in the editor \\303\\274\\n' >> \"$1\"\n");
    system_.fixture().WriteFile("C:\\MSGTMP!", "draft line\r\n");
    Child child;
    child.StartOnTerminal(Post(), {{"EDITOR", script.string()}});
    ASSERT_TRUE(child.WaitFor("Save the message?")) << child.seen();
    child.Type("y");
    EXPECT_EQ(child.Finish(), 0) << child.seen();
    EXPECT_EQ(TextOf(system_.BasePath(1), 1),
              (std::vector<std::string>{"draft line", "typed in the editor \x81"}));
    const std::string terminal = harness::ReadWhole(mode);
    EXPECT_NE(terminal.find(" icanon"), std::string::npos)
        << "the editor gets an ordinary terminal";
    EXPECT_NE(terminal.find(" echo"), std::string::npos) << terminal;
    EXPECT_FALSE(system_.fixture().Exists("C:\\MSGTMP!"));
}

TEST_F(Editor, AFailingEditorPostsNothingAndSaysSoUntilEnter) {
    Child child;
    child.StartOnTerminal(Post(), {{"EDITOR", "false"}});
    ASSERT_TRUE(child.WaitFor("The editor failed; nothing was posted.")) << child.seen();
    ASSERT_TRUE(child.WaitFor("Press Enter to continue")) << child.seen();
    child.Type("\r");
    EXPECT_EQ(child.Finish(), 0) << child.seen();
    EXPECT_TRUE(TextOf(system_.BasePath(1), 1).empty());
    EXPECT_NE(harness::ReadWhole(system_root_ / "pexhost.log").find("The editor 'false' failed"),
              std::string::npos);
}

class Zmodem : public ::testing::Test {
protected:
    Zmodem() {
        fixture_.InstallPlugin("PEXTEST.PEX");
        harness::WriteUsers(fixture_, {{.name = harness::kSysop, .level = 255},
                                                  {.name = "Ann Able", .level = 20}});
        harness::SetPassword(fixture_, 2, "harbour");
        fixture_.WriteFile("C:\\TAGMAILS.TXT", "tagged messages\r\nfor download\r\n");
    }

    std::vector<std::string> Download() const {
        return {"run", "--system", fixture_.root().string(), "--remote", "pextest", "menu", "32",
                "/A /F=C:\\TAGMAILS.TXT /I /K=Z /N /Q /T"};
    }

    harness::Fixture fixture_;
};

TEST_F(Zmodem, ARemoteCallerReceivesTheFile) {
    if (::access("/usr/bin/rz", X_OK) != 0 || ::access("/usr/bin/sz", X_OK) != 0) {
        GTEST_SKIP() << "lrzsz is not installed (scripts/deps)";
    }
    Child line;
    line.StartOnLine(Download(), {});
    line.Type("Ann Able\rharbour\r\r");  // the mail scan's Enter last
    ASSERT_TRUE(line.WaitFor("Start your download.")) << line.seen();
    ASSERT_TRUE(line.WaitFor("it.")) << line.seen();
    // Broken at a blank, not by the terminal in the middle of a word.
    const std::string screen = line.screen().Text();
    EXPECT_NE(screen.find("Sending TAGMAILS.TXT by ZMODEM. Start your download. Ctrl-X five times "
                          "cancels\nit."),
              std::string::npos)
        << screen;

    // rz talks to the line through the test, never on it: whatever rz reads past the end of the
    // transfer (the host's closing text) has passed the test on its way.
    const fs::path received = fixture_.root() / "caller";
    fs::create_directories(received);
    EXPECT_EQ(line.RunAtCallersEnd({"/usr/bin/rz", "-q"}, received), 0) << line.seen();
    ASSERT_TRUE(line.WaitFor("The file was sent.")) << line.seen();
    // The transfer's bytes went past the screen model: the caller's screen is drawn whole
    // afterwards, so a terminal that got only what came after the transfer shows it all.
    const size_t repaint = line.seen().rfind("\x1b[0m\x1b[2J");
    ASSERT_NE(repaint, std::string::npos) << line.seen();
    ASSERT_GT(repaint, line.seen().find("Start your download.")) << line.seen();
    session::ScreenModel after;
    after.Feed(line.seen().substr(repaint));
    const std::string shown = after.Text();
    EXPECT_NE(shown.find("Start your download."), std::string::npos) << shown;
    EXPECT_NE(shown.find("The file was sent."), std::string::npos) << shown;
    EXPECT_EQ(line.Finish(), 0);
    EXPECT_EQ(harness::ReadWhole(received / "TAGMAILS.TXT"), "tagged messages\r\nfor download\r\n");
    EXPECT_NE(harness::ReadWhole(fixture_.root() / "pexhost.log")
                  .find("Download of C:\\TAGMAILS.TXT sent by ZMODEM"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(fixture_.root() / "downloads")) << "nothing is copied for a caller";
}

TEST_F(Zmodem, WithoutATransferProgramTheCallerIsTold) {
    const fs::path empty = fixture_.root() / "no-programs";
    fs::create_directories(empty);
    Child line;
    line.StartOnLine(Download(), {{"PATH", empty.string()}});
    line.Type("Ann Able\rharbour\r\r");  // the mail scan's Enter last
    ASSERT_TRUE(line.WaitFor("No file transfer program is installed here")) << line.seen();
    EXPECT_EQ(line.Finish(), 0);
}

}  // namespace
