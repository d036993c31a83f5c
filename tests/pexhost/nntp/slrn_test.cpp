// slrn_test.cpp - Debian's slrn, a real newsreader, on a pseudo terminal against the demo
// board's news door: it lists the groups a caller may read, reads a thread in Saltmarsh
// General, and posts a follow-up that the mail lister then shows as a reply to the message it
// answers; the private messages between others are in no group it sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/child.h"
#include "tests/harness/serve.h"
#include "tests/harness/users.h"

namespace nntp_test {
namespace {

namespace fs = std::filesystem;

constexpr const char *kSlrn = "/usr/bin/slrn";
constexpr const char *kRupert = "Rupert Blakemore";  // user 3 of the demo
constexpr const char *kPassword = "harbour1";
constexpr const char *kFollowUp = "The spare valve came on the morning ferry.";

// The demo board with Rupert's password, served with its news door.
class DemoBoard {
public:
    DemoBoard() {
        fs::remove_all(fixture_.root());
        const harness::CommandResult made = harness::RunPexhost({"init", fixture_.root().string()});
        EXPECT_EQ(made.exit_code, 0) << made.output;
        harness::SetPassword(fixture_, 3, kPassword);
    }
    harness::Fixture &fixture() { return fixture_; }
    harness::Server &server() { return server_; }
    msgbase::Message Message(uint32_t number, std::string *text = nullptr) {
        msgbase::Base base;
        msgbase::Message message;
        const std::string path = (fixture_.root() / "msgbase/general").string();
        if (msgbase::Open(path, msgbase::Mode::Read, &base) != msgbase::Status::Ok ||
            msgbase::Read(base, number, &message) != msgbase::Status::Ok) {
            return {};
        }
        if (text != nullptr) msgbase::ReadText(base, message, text);
        return message;
    }

private:
    harness::Fixture fixture_;
    harness::Server server_;
};

// slrn's home: who it logs in as, and an editor that writes the follow-up's text.
fs::path SlrnHome(const fs::path &where) {
    fs::create_directories(where);
    std::ofstream(where / ".slrnrc") << "nnrpaccess \"127.0.0.1\" \"" << kRupert << "\" \""
                                     << kPassword << "\"\n"
                                     << "set hostname \"saltmarsh.example\"\n"
                                     << "set realname \"" << kRupert << "\"\n";
    std::ofstream(where / "editor") << "#!/bin/sh\nprintf '\\n" << kFollowUp << "\\n' >> \"$1\"\n";
    fs::permissions(where / "editor", fs::perms::owner_all);
    return where;
}

TEST(Slrn, ReadsAThreadAndPostsAFollowUpTheListerThreads) {
    ASSERT_EQ(::access(kSlrn, X_OK), 0) << "slrn is not installed (scripts/deps installs it)";
    DemoBoard board;
    ASSERT_TRUE(board.server().Start(board.fixture().root(), {"--nntp", "127.0.0.1:0"}));
    const fs::path home = SlrnHome(board.fixture().root().parent_path() / "slrn-home");
    harness::Child slrn;
    slrn.StartProgramOnTerminal(
        {kSlrn, "-h", "127.0.0.1:" + std::to_string(board.server().news_port()), "--nntp",
         "--create", "-f", (home / ".jnewsrc").string()},
        {{"HOME", home.string()}, {"TERM", "xterm"}, {"EDITOR", (home / "editor").string()}});
    // The groups Rupert may read; the sysop's backroom is not among them.
    ASSERT_TRUE(slrn.WaitForShown("darkroom.and.photography")) << slrn.shown();
    for (const char *group : {"saltmarsh.general", "fidonet.netmail", "vintage.pc"}) {
        EXPECT_NE(slrn.shown().find(group), std::string::npos) << group << "\n" << slrn.shown();
    }
    EXPECT_EQ(slrn.shown().find("sysop.backroom"), std::string::npos) << slrn.shown();
    // Saltmarsh General: its threads, without the private ones between others.
    slrn.Type(" ");
    ASSERT_TRUE(slrn.WaitForShown("Group: saltmarsh.general")) << slrn.shown();
    EXPECT_NE(slrn.shown().find("56/56 unread"), std::string::npos) << slrn.shown();
    for (const char *hidden : {"A photo area?", "Antenna on the office roof"}) {
        EXPECT_EQ(slrn.shown().find(hidden), std::string::npos) << hidden << "\n" << slrn.shown();
    }
    slrn.Type("s");  // the next subject holding a text
    ASSERT_TRUE(slrn.WaitForShown("Subject search")) << slrn.shown();
    slrn.Type("Fog horn\r");
    slrn.Type(" ");  // read it: the thread opens under it
    ASSERT_TRUE(slrn.WaitForShown("Has anybody else noticed the fog horn")) << slrn.shown();
    EXPECT_NE(slrn.shown().find("\xe2\x94\x94\xe2\x94\x80>"), std::string::npos)  // "└─>"
        << slrn.shown();
    slrn.Type("f");
    ASSERT_TRUE(slrn.WaitForShown("want to followup?")) << slrn.shown();
    slrn.Type("y");
    ASSERT_TRUE(slrn.WaitForShown("Post the message?")) << slrn.shown();
    slrn.Type("y");
    ASSERT_TRUE(slrn.WaitForShown("Posting...done.")) << slrn.shown();
    slrn.Type("qq");
    ASSERT_TRUE(slrn.WaitForShown("quit?")) << slrn.shown();
    slrn.Type("y");
    EXPECT_NE(slrn.Finish(), -1);

    // In the base: Rupert's reply to message 3, linked as the lister's replies are.
    std::string text;
    const msgbase::Message reply = board.Message(61, &text);
    ASSERT_EQ(reply.number, 61u);
    EXPECT_EQ(reply.from, kRupert);
    EXPECT_EQ(reply.subject, "Re: Fog horn at the point");
    EXPECT_EQ(reply.reply_to, 3u);
    EXPECT_EQ(reply.replyid, board.Message(3).msgid);
    EXPECT_NE(text.find(kFollowUp), std::string::npos) << text;
    EXPECT_NE(text.find("> Has anybody else noticed"), std::string::npos) << text;
    // The lister, newest first: the reader shows it as the reply to message 3.
    const harness::RunResult run = board.fixture().Run(
        {.command = {"pellix"},
         .keys = "down enter wait 1 enter wait 1 snap",
         .host_options = {"--user", "Priya Lindqvist"}});
    const std::string reader = run.Snap(1).Text();
    EXPECT_NE(reader.find("Re: Fog horn at the point"), std::string::npos) << reader;
    EXPECT_NE(reader.find("Re/Msg: 3 61"), std::string::npos) << reader;
    EXPECT_NE(reader.find(kFollowUp), std::string::npos) << reader;
}

}  // namespace
}  // namespace nntp_test
