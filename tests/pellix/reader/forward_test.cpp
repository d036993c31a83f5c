// forward_test.cpp - forwarding the message in the reader (the text handed to the host's post
// function, the area choice and the area set back, the message shown again) and the export of
// the one message to C:\MESSAGE.TXT with its download.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/users.h"
#include "tests/pellix/reader/reply_capture.h"

namespace reader_test {
namespace {

// The fixture's callers and Ann Lee, level 10.
void AddAnnLee(const ReaderSystem &system) {
    config::User ann;
    // The fixture's users file uses the ids 2 to 6, so 7 is free.
    ann.id = 7;
    ann.name = "Ann Lee";
    ann.level = 10;
    std::optional<config::UserStore> store = harness::OpenUsers(system.fixture);
    std::string error;
    // If the store did not open, the && skips Add and the message stays empty. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(store && store->Add(ann, "", &error)) << error;
}

TEST(ReaderForward, TheTextIsFramedByTheHeadingsAndTheEndLine) {
    ReaderSystem system;
    AddAnnLee(system);
    // At 200 characters the line is wider than the 80-column screen. Expecting it back in one
    // piece proves that the forward uses the stored text and not the wrapped screen rows.
    const std::string long_line(200, 'w');
    const uint32_t key = system.Add({.from = "John Smith", .to = "All",
                                     .text = "Hello all.\n\n" + long_line + "\n"});
    const Captured got = RunCaptured(system, key, {.keys = "f", .user = "Ann Lee"});
    const MenuCall &post = got.Only(PEX_MENU_POST_MESSAGE);
    ASSERT_TRUE(post.has_post_text);
    // The quoted text keeps its own final newline, and another one follows to make the blank line
    // before the end line. The headings are likewise set off by one blank line, and the result
    // closes with one.
    EXPECT_EQ(AsText(post.post_text),
              "* Message forwarded from area General by Ann Lee\n"
              "* Quoting message text from John Smith to All:\n"
              "\n"
              "Hello all.\n"
              "\n" +
                  long_line +
                  "\n"
                  "\n"
                  "=== End of forwarded message ===\n"
                  "\n");
    EXPECT_EQ(post.data, "1") << "the post function gets the area alone";
}

TEST(ReaderForward, GoesToThePickedAreaAndTheReaderShowsTheMessageAgainInItsOwn) {
    ReaderSystem system;
    // The work file is filled beforehand so that leftover content would show up in front of the
    // forward heading checked below.
    system.fixture.WriteFile("C:\\MSGTMP!", "an old opening text that is replaced\r\n");
    const uint32_t key = system.Add({.subject = "Harbour dues", .text = "Pay by Friday.\n"}, 3);
    const Captured got = RunCaptured(system, key, {.keys = "f", .area = 3, .picked_area = 7});
    // The order matters: the area selector plug-in has to run before the post, because its choice
    // supplies the area number that the post function receives.
    ASSERT_EQ(got.calls.size(), 2u);
    EXPECT_EQ(got.calls[0].number, PEX_MENU_RUN_PLUGIN);
    EXPECT_EQ(got.calls[0].data, "dovepick 0");
    EXPECT_EQ(got.calls[1].number, PEX_MENU_POST_MESSAGE);
    EXPECT_EQ(got.calls[1].data, "7");
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the text starts with this heading. It names Sysops, the area the message came from
    // (3), and not the picked area 7.
    EXPECT_EQ(AsText(got.calls[1].post_text).rfind("* Message forwarded from area Sysops by ", 0),
              0u);
    EXPECT_EQ(got.current_area, 3) << "set back after the post";
    EXPECT_EQ(got.current_group, 0) << "the selector's group stays";
    // The subject and text were already sent when the reader opened. Cutting the output at the
    // amount sent before the post call leaves only what was drawn afterwards, so the finds below
    // cannot match the first drawing.
    const std::string after = got.sent.substr(got.calls[1].sent_before);
    EXPECT_NE(after.find("Harbour dues"), std::string::npos) << "the header is drawn again";
    EXPECT_NE(after.find("Pay by Friday."), std::string::npos) << "and the text";
    EXPECT_TRUE(got.ended_by_keys) << "the reader waits for the next key";
}

TEST(ReaderForward, WithoutAChoiceThePostGoesToTheCurrentArea) {
    ReaderSystem system;
    // No picked_area is given here, so the post has to fall back on the area the reader was
    // started in, 12.
    const Captured got = RunCaptured(system, system.Add({}, 12), {.keys = "F", .area = 12});
    EXPECT_EQ(got.Only(PEX_MENU_POST_MESSAGE).data, "12");
    EXPECT_EQ(got.current_area, 12);
}

// C:\MESSAGE.TXT as a headless export run offered it for download (the call clears the work
// file at its end; the console's download keeps a copy).
std::string Exported(const ReaderSystem &system, const harness::RunResult &run) {
    const std::vector<std::string> copies = system.fixture.Downloads(run);
    EXPECT_EQ(copies.size(), 1u);
    // The size check above does not stop the function, so the empty case is handled here; calling
    // back() on an empty vector would be undefined.
    return copies.empty() ? std::string() : copies.back();
}

TEST(ReaderExport, TheMessageIsWrittenForDownloadAndTheReaderEnds) {
    ReaderSystem system;
    // As with forwarding, a line wider than the screen must reach the file without a break.
    const std::string long_line(200, 'e');
    const uint32_t key = system.Add({.from = "John Smith", .to = "All", .subject = "Hello",
                                     .text = "First line.\n" + long_line + "\n"});
    // Both letter cases run on the same system, so the second pass also shows that an export works
    // after an earlier one. The enter answers the prompt that follows the key.
    for (const char *export_key : {"\"x\" enter", "\"X\" enter"}) {
        SCOPED_TRACE(export_key);
        const harness::RunResult run = system.Read(key, export_key);
        // The file starts with a line of sender, addressee and quoted subject, then a blank line,
        // then the text. The newlines of the stored message become CR LF.
        EXPECT_EQ(Exported(system, run), "John Smith -> All, 'Hello'\r\n\r\nFirst line.\r\n" +
                                             long_line + "\r\n");
        // The trace doubles backslashes inside its quoted data, and C++ doubles them once more, so
        // four in the source stand for one in the path.
        EXPECT_TRUE(run.Traced("menu 32 \"/A /F=C:\\\\MESSAGE.TXT /I /K=Z /N /Q /T\""));
        EXPECT_EQ(run.TraceStarting("download \"C:\\\\MESSAGE.TXT\"").size(), 1u);
        EXPECT_TRUE(run.Logged("reader result 0"));
    }
}

TEST(ReaderExport, ASecondExportLeavesOnlyTheSecondMessage) {
    ReaderSystem system;
    // The first message is made much longer than the second, so writing over the old file without
    // truncating it would leave a visible tail of numbered lines.
    const uint32_t first = system.Add({.subject = "First", .text = NumberedLines(30)});
    const uint32_t second = system.Add({.from = "Bob", .to = "Alice", .subject = "Second",
                                        .text = "Short.\n"});
    const std::string before = Exported(system, system.Read(first, "\"x\" enter"));
    // The call cleared its MESSAGE.TXT at its end; a call that was killed would leave it.
    system.fixture.WriteFile("C:\\MESSAGE.TXT", before);
    // The second export now starts with the first one's full text in place, and the exact
    // comparison below fails if any of it survives or is appended to.
    const harness::RunResult run = system.Read(second, "\"x\" enter");
    EXPECT_EQ(Exported(system, run), "Bob -> Alice, 'Second'\r\n\r\nShort.\r\n");
}

}  // namespace
}  // namespace reader_test
