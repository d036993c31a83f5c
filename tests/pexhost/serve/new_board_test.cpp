// new_board_test.cpp - a board from `init --empty` as its first caller meets it, over Debian's
// telnet on a pseudo terminal: he writes the board's first message and a comment to the sysop
// from the menu, finds both in the area index, and searches from the menu into his hits, which
// the lister's M then reads. The sysop finds the comment his, and private.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/serve.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kSysop = "Mara Quill";
constexpr const char *kCaller = "Tom Reed";
constexpr const char *kPassword = "reed-pass7";

// A key typed and the text the caller's screen shows anew after it.
struct Step {
    std::string keys;
    std::string answer;
};

void Play(harness::Child &telnet, const std::vector<Step> &steps) {
    for (const Step &step : steps) {
        telnet.Type(step.keys);
        ASSERT_TRUE(telnet.WaitForShown(step.answer))
            << "'" << step.keys << "' -> " << step.answer << "\n" << telnet.shown();
    }
}

// The single message of an area's base.
msgbase::Message OnlyMessage(const fs::path &base) {
    msgbase::Base opened;
    msgbase::Message m;
    EXPECT_EQ(msgbase::Open(base.string(), msgbase::Mode::Read, &opened), msgbase::Status::Ok);
    EXPECT_EQ(msgbase::First(opened, 1, 1, &m), msgbase::Status::Ok) << base;
    EXPECT_EQ(opened.records, 1u) << base;
    return m;
}

class NewBoard : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
        root_ = fixture_.root();
        fs::remove_all(root_);
        const harness::CommandResult made = harness::RunPexhost(
            {"init", root_.string(), "--empty", "--sysop", kSysop, "--name", "Quillpoint BBS",
             "--password-stdin"},
            {}, "quill-pass9\n");
        ASSERT_EQ(made.exit_code, 0) << made.output;
        const harness::CommandResult added = harness::RunPexhost(
            {"user", "add", "--system", root_.string(), "--name", kCaller, "--password-stdin"},
            {}, std::string(kPassword) + "\n");
        ASSERT_EQ(added.exit_code, 0) << added.output;
        ASSERT_TRUE(server_.Start(root_));
    }

    harness::Fixture fixture_;
    fs::path root_;
    harness::Server server_;
};

TEST_F(NewBoard, TheFirstCallerWritesFindsAndSearchesFromTheMenu) {
    harness::Child telnet;
    telnet.StartProgramOnTerminal(
        {"/usr/bin/telnet", "127.0.0.1", std::to_string(server_.port())}, {{"TERM", "xterm"}});
    ASSERT_TRUE(telnet.WaitForShown("Your name: ")) << telnet.shown();
    Play(telnet, {
                     {std::string(kCaller) + "\r", "Password: "},
                     {std::string(kPassword) + "\r", "You have no new messages addressed to you."},
                     {"\r", "W  Write a new message"},
                 });
    // The first message: the area from the index (Enter writes there), then the host's
    // questions and its line editor.
    Play(telnet, {
                     {"w", "Enter write"},
                     {"\r", "To (Enter for All): "},
                     {"\r", "Subject: "},
                     {"First light\r", "1: "},
                     {"Hello, Quillpoint.\r", "2: "},
                     {"/s\r", "Save the message?"},
                     {"\r", "Message 1 saved in General."},
                     {"\r", "Your choice: "},
                 });
    // A comment to the sysop: no area, no addressee to choose; private, in the netmail area.
    Play(telnet, {
                     {"m", "New message in Netmail (private)"},
                     {"", "Subject: "},
                     {"A word\r", "1: "},
                     {"Thanks for the board.\r", "2: "},
                     {"/s\r", "Save the message?"},
                     {"\r", "Message 1 saved in Netmail."},
                     {"\r", "Your choice: "},
                 });
    // Both in the area index; his own post is no new mail to him.
    Play(telnet, {{"a", "Page 1 of 1"}});
    const std::string index = telnet.shown();
    EXPECT_NE(index.find("1  General                                   1      0       0"),
              std::string::npos)
        << index;
    EXPECT_NE(index.find("2  Netmail                                   1      0       0"),
              std::string::npos)
        << index;
    // The menu's search, inside the lister: its hit is tagged there and M reads it.
    Play(telnet, {
                     {"q", "Your choice: "},
                     {"s", "Oldest messages first"},
                     {"\r", "Header only"},
                     {"\r", ""},
                     {"first\r", "1 found and tagged."},
                     {"\r", "First light"},
                     {"m", "Hello, Quillpoint."},
                 });
    EXPECT_NE(telnet.shown().find("Subj: First light"), std::string::npos) << telnet.shown();
    Play(telnet, {{"q", "Show the next tagged message?"}, {"n", "Mail Lister"}, {"q", ""}});
    ASSERT_TRUE(telnet.WaitForShown("Your choice: ")) << telnet.shown();
    Play(telnet, {{"q", "Goodbye!"}});
    EXPECT_NE(telnet.Finish(), -1);

    const msgbase::Message first = OnlyMessage(root_ / "msgbase" / "general");
    EXPECT_EQ(first.from, kCaller);
    EXPECT_EQ(first.to, "All");
    EXPECT_EQ(first.attributes & jam::kPrivate, 0u);
    const msgbase::Message comment = OnlyMessage(root_ / "msgbase" / "netmail");
    EXPECT_EQ(comment.from, kCaller);
    EXPECT_EQ(comment.to, kSysop);
    EXPECT_EQ(comment.subject, "A word");
    EXPECT_NE(comment.attributes & jam::kPrivate, 0u);
    EXPECT_EQ(comment.dest, (msgbase::Address{99, 99, 99, 0})) << "the board's own address";
    EXPECT_NE(comment.attributes & jam::kSent, 0u) << "no scan sends it to the network";
    const harness::CommandResult sysop = harness::RunPexhost(
        {"areas", "--system", root_.string(), "--user", kSysop});
    EXPECT_NE(sysop.output.find("    2  Netmail                                1         1         1"),
              std::string::npos)
        << "new mail to the sysop\n" << sysop.output;
}

}  // namespace
