// Menu function 27, posting a message, in headless runs of PEXTEST.PEX ("menu 27 DATA"): the
// line editor, the questions for what the data text leaves open, the draft MSGTMP!, write
// access, netmail and echomail, and every way a post does not happen.
#include <gtest/gtest.h>

#include "tests/harness/message_system.h"
#include "tests/harness/msgbase_fixture.h"

namespace {

using message_test::MessageSystem;

// Runs the plug-in with a data text and a key script, then judges the run from several sides: the
// trace of posts, the log, screen snaps, the files left behind and the messages in the base. A
// snap in the script keeps the screen of that moment, and Snap(1) is the first one.
// PostMessage::Post starts the run and Messages reads an area back afterwards. Tests with a table
// reuse one system for their rows, so drafts are written again per row and stored messages add up.
struct Stored {
    msgbase::Message header;
    std::vector<std::string> lines;
};

// Opens the base anew on each call, so it sees what the last run wrote. A base that will not open
// is recorded as a failure and gives an empty list, which a test expecting no messages could
// otherwise take for success.
std::vector<Stored> Messages(const MessageSystem &system, int area) {
    std::vector<Stored> out;
    msgbase::Base base;
    if (msgbase::Open(system.BasePath(area), msgbase::Mode::Read, &base) != msgbase::Status::Ok) {
        ADD_FAILURE() << base.error;
        return out;
    }
    msgbase::Message m;
    for (auto s = msgbase::First(base, 1, 1, &m); s == msgbase::Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m)) {
        Stored stored{m, {}};
        msgbase_test::DisplayLinesOf(base, m, &stored.lines);
        out.push_back(stored);
    }
    return out;
}

// Ann's level of 10 and Stan's of 200 lie on either side of the write level of 100 that one test
// sets.
class PostMessage : public ::testing::Test {
protected:
    PostMessage() {
        system_.fixture().InstallPlugin("PEXTEST.PEX");
        system_.AddArea(1, "General");
        system_.AddCaller("Ann Able", 10);
        system_.AddCaller("Stan Staff", 200);
    }

    // An empty user runs as the sysop: posts made that way are from Sam Sysop. The keys are played
    // in order, and a script that runs out counts as the end of the call.
    harness::RunResult Post(const std::string &data, const std::string &keys,
                            const std::string &user = "") {
        return system_.RunPlugin({"pextest", "menu", "27", data}, user, keys);
    }

    MessageSystem system_;
};

// An enter on an empty line stores a blank line and does not end the text; /s does that. The enter
// after it accepts the question whether to save.
TEST_F(PostMessage, TheLineEditorWritesTheMessage) {
    const harness::RunResult run = Post("1 /T=\"Bob Brown\" /S=\"Hello Bob\"",
                                        "\"Line one\" enter enter \"Line three\" enter "
                                        "\"/s\" enter enter",
                                        "Ann Able");
    EXPECT_TRUE(run.Traced(
        "post area=1 number=1 from=\"Ann Able\" to=\"Bob Brown\" subject=\"Hello Bob\""));
    const std::vector<Stored> stored = Messages(system_, 1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].lines, (std::vector<std::string>{"Line one", "", "Line three"}));
    // Compared as a whole, so a private bit or any other stray one would fail as well.
    EXPECT_EQ(stored[0].header.attributes, uint32_t{jam::kLocal | jam::kTypeLocal});
    EXPECT_EQ(stored[0].header.orig, (msgbase::Address{2, 280, 1, 0}));
    EXPECT_TRUE(run.Logged("Posted message 1 in area 1 from Ann Able to Bob Brown"));
    EXPECT_NE(run.End().Text().find("Message 1 saved in General."), std::string::npos)
        << run.End().Text();

    // A second program run lists the area, which shows that the message can be found from outside
    // the run that posted it.
    const harness::CommandResult listed =
        harness::RunPexhost({"messages", "--system", system_.fixture().root().string(), "1"});
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_NE(listed.output.find("     1  Ann Able              Bob Brown             Hello Bob"),
              std::string::npos)
        << listed.output;
}

// The editor's width is 74 characters. The first line breaks after "spring", exactly at 74, and
// the blank at the break is dropped. A run of 80 letters has no blank to break at, so it is cut
// into 74 and 6.
TEST_F(PostMessage, ALineLongerThanTheEditorsWidthIsWrappedAtAWord) {
    const std::string words =  // 100 characters
        "The harbour master asked every skipper to move the boats before the spring tide came in "
        "this week.";
    const std::string unbroken(80, 'x');
    const harness::RunResult run =
        Post("1 /T=All /S=Wrap", "\"" + words + "\" enter \"" + unbroken + "\" enter "
                                 "\"/s\" enter snap enter");
    const std::vector<Stored> stored = Messages(system_, 1);
    ASSERT_EQ(stored.size(), 1u) << run.End().Text();
    EXPECT_EQ(stored[0].lines,
              (std::vector<std::string>{
                  "The harbour master asked every skipper to move the boats before the spring",
                  "tide came in this week.", std::string(74, 'x'), std::string(6, 'x')}));
    // On the screen each line has its own row, the carried word gone from the row before.
    const std::string screen = run.Snap(1).Text();
    // The newline straight after "spring" is the point: the start of "tide", typed on row 1 before
    // the wrap, has to be wiped there.
    EXPECT_NE(screen.find("  1: The harbour master asked every skipper to move the boats before "
                          "the spring\n  2: tide came in this week.\n"),
              std::string::npos)
        << screen;
}

TEST_F(PostMessage, AtItsLimitTheEditorTakesNothingButSaveOrAbort) {
    std::string draft;
    for (int i = 1; i <= 999; ++i) draft += "line " + std::to_string(i) + "\n";
    const struct {
        const char *ending;
        size_t posted;
    } rows[] = {{"\"/s\" enter \"y\"", 1}, {"\"/A\" enter", 0}};
    for (const auto &row : rows) {
        // Written again for each row, since both endings remove the draft.
        system_.fixture().WriteFile("C:\\MSGTMP!", draft);
        // Line 1000 does not wrap; then "e", "n" and more are typed, as the pasted rest of a
        // long text would be: none of it may be taken for an answer or reach the plug-in.
        const harness::RunResult run = system_.RunPlugin(
            {"pextest", "menu", "27", "1 /T=All /S=Long", "+", "readkey", "1"}, "",
            std::string("\"") + std::string(80, 'z') +
                "\" enter \"e\" enter \"n\" enter \"more\" enter snap " + row.ending + " \"q\"");
        ASSERT_EQ(run.TraceStarting("post ").size(), row.posted) << run.End().Text();
        EXPECT_NE(run.Snap(1).Text().find("The text is full (1000 lines, as many as a message "
                                          "may have)."),
                  std::string::npos)
            << run.Snap(1).Text();
        EXPECT_NE(run.Snap(1).Text().find("/s saves it, /a aborts:"), std::string::npos);
        // The readkey after the menu function must get the q, logged as hex 71. An "e" or "n" left
        // over from the typed lines would turn up here instead.
        EXPECT_TRUE(run.Logged("key 71 local 1 remote 0")) << "the next key the plug-in gets";
        // The abort row comes second, when the message from the first row is still in the area, so
        // there is nothing new to compare.
        if (row.posted == 0) continue;
        const std::vector<Stored> stored = Messages(system_, 1);
        ASSERT_EQ(stored.size(), 1u);
        ASSERT_EQ(stored[0].lines.size(), 1000u);
        EXPECT_EQ(stored[0].lines[998], "line 999");
        EXPECT_EQ(stored[0].lines[999], std::string(74, 'z'));
    }
}

// Fills 23 rows with # and sets the cursor back among them before the menu function starts. The
// four snaps are taken at the addressee, at the subject, in the editor and at the save question.
TEST_F(PostMessage, TheQuestionsClearTheRowsTheyWriteOn) {
    std::string full;
    for (int row = 0; row < 23; ++row) full += std::string(79, '#') + "\\n";
    // The data text is just the area number, so both the addressee and the subject are asked for
    // on top of the old screen.
    const harness::RunResult run = system_.RunPlugin(
        {"pextest", "print", full, "+", "goto", "1", "12", "+", "menu", "27", "1"}, "",
        "snap \"Ann\" enter snap \"Hi\" enter snap \"text\" enter \"/s\" enter snap enter");
    // A row is the old screen's ('#' only) or the host's: never both.
    for (int snap = 1; snap <= 4; ++snap) {
        const harness::Screen &screen = run.Snap(snap);
        for (int row = 1; row <= 24; ++row) {
            const std::string &text = screen.Row(row);
            const bool old = text.find('#') != std::string::npos;
            // Blanks count for neither side, so an empty row passes.
            const bool host = text.find_first_not_of("# ") != std::string::npos;
            EXPECT_FALSE(old && host) << "snap " << snap << " row " << row << ":\n"
                                      << screen.Text();
        }
    }
    EXPECT_EQ(run.TraceStarting("post ").size(), 1u);
}

TEST_F(PostMessage, AFailedSaveKeepsTheTextAndSaysSoUntilEnter) {
    system_.Post(1, "Ann Able", "All", "One");
    system_.Post(1, "Ann Able", "All", "Two");
    // Emptying the index while the headers still hold two messages makes the save fail after the
    // text has been typed and confirmed.
    std::filesystem::resize_file(system_.BasePath(1) + ".jdx", 0);  // index and headers disagree
    const harness::RunResult run =
        Post("1 /T=All /S=Hi", "\"my text\" enter \"/s\" enter enter snap enter");
    EXPECT_NE(run.Snap(1).Text().find("The message could not be saved; its text is kept in "
                                      "MSGTMP!."),
              std::string::npos)
        << run.Snap(1).Text();
    EXPECT_NE(run.Snap(1).Text().find("Press Enter to continue"), std::string::npos);
    bool named = false;
    for (const std::string &line : run.Logs()) {
        // The line must begin with the failure and also name the repair command; either half alone
        // is not enough.
        named = named || (line.rfind("Post to area 1 failed: ", 0) == 0 &&
                          line.find("`pexhost jam check --repair` mends it") != std::string::npos);
    }
    EXPECT_TRUE(named) << run.log;
    EXPECT_TRUE(run.TraceStarting("post ").empty());
    // Kept for the next try in the call; when the call ends the host keeps it for the sysop.
    std::vector<std::string> unsaved;
    for (const auto &entry :
         std::filesystem::directory_iterator(system_.fixture().root() / "unsaved")) {
        unsaved.push_back(harness::ReadWhole(entry.path()));
    }
    // One file, with the typed line ended by CR LF.
    EXPECT_EQ(unsaved, std::vector<std::string>{"my text\r\n"});
}

// A call that ends while the caller writes (the key script runs out as a line would hang up)
// posts nothing and loses nothing: what he typed is kept for the sysop in unsaved/.
TEST_F(PostMessage, ACallEndingWhileWritingKeepsTheTypedText) {
    struct Case {
        const char *keys;
        const char *kept;  // "" when nothing was typed, so nothing is kept
    } const cases[] = {
        {"\"first\" enter \"half a li\"", "first\r\nhalf a li\r\n"},
        {"\"first\" enter", "first\r\n"},
        {"\"first\" enter \"/s\" enter", "first\r\n"},  // at "Save the message?"
        {"", ""},
    };
    for (const Case &c : cases) {
        // Clears what the row before left, so the files found below come from this run.
        std::filesystem::remove_all(system_.fixture().root() / "unsaved");
        const harness::RunResult run = Post("1 /T=All /S=Hi", c.keys, "Ann Able");
        EXPECT_TRUE(run.TraceStarting("post ").empty()) << c.keys;
        std::vector<std::string> unsaved;
        const auto folder = system_.fixture().root() / "unsaved";
        // Iterating over a folder that does not exist throws, and the last row is expected to
        // leave none.
        if (std::filesystem::exists(folder)) {
            for (const auto &entry : std::filesystem::directory_iterator(folder)) {
                unsaved.push_back(harness::ReadWhole(entry.path()));
            }
        }
        const std::vector<std::string> expected =
            *c.kept ? std::vector<std::string>{c.kept} : std::vector<std::string>{};
        EXPECT_EQ(unsaved, expected) << c.keys;
    }
    EXPECT_TRUE(Messages(system_, 1).empty());
}

// Twenty lines of 60 letters and one line end each make 20 * 61 = 1220 bytes, over the limit of
// 1024. At 60 letters no line reaches the wrap width, so the count stays exact. The run is the
// sysop's, so the limit holds for him as well.
TEST_F(PostMessage, ATextLongerThanThePostLimitIsRefusedAndKept) {
    std::string description = harness::ReadWhole(system_.fixture().root() / "system.ini");
    // The 18 characters replaced are the address line with its newline; it is put back with the
    // limit below it.
    description.replace(description.find("address = 2:280/1\n"), 18,
                        "address = 2:280/1\npost_limit = 1024\n");
    system_.fixture().WriteHostFile("system.ini", description);
    std::string keys;
    for (int i = 0; i < 20; ++i) keys += "\"" + std::string(60, 'a' + i % 26) + "\" enter ";
    const harness::RunResult run = Post("1 /T=All /S=Big", keys + "\"/s\" enter snap enter");
    EXPECT_NE(run.Snap(1).Text().find("The message has 1220 bytes, more than the 1024 this system "
                                      "takes.\nNothing was posted; its text is kept in MSGTMP!."),
              std::string::npos)
        << run.Snap(1).Text();
    EXPECT_TRUE(Messages(system_, 1).empty());
    EXPECT_TRUE(run.Logged("Post to area 1 refused: 1220 bytes, longer than post_limit"));

    // A draft that long is refused before anything is asked, and left for the sysop.
    system_.fixture().WriteFile("C:\\MSGTMP!", std::string(2000, 'd') + "\n");
    // The script answers no question: the refusal has to be on the screen at once.
    const harness::RunResult draft = Post("1 /T=All /S=Big", "snap enter");
    EXPECT_NE(draft.Snap(1).Text().find("The draft in MSGTMP! is longer than the 1024 bytes this "
                                        "system takes.\nNothing was posted."),
              std::string::npos)
        << draft.Snap(1).Text();
    EXPECT_TRUE(draft.Logged("Post to area 1 refused: the draft MSGTMP! is longer than "
                             "post_limit"));
    EXPECT_TRUE(Messages(system_, 1).empty());
}

// A bare enter at the addressee means All. What /T or /S gives is not asked again, so "Only the
// subject" answers the subject question although it is the first thing typed.
TEST_F(PostMessage, AsksForWhatTheDataTextLeavesOpen) {
    const struct {
        const char *data, *keys, *to, *subject;
    } rows[] = {
        {"1", "enter \"Typed subject\" enter \"x\" enter \"/s\" enter enter", "All",
         "Typed subject"},
        {"1", "\"Cid Carver\" enter \"S\" enter \"/S\" enter \"y\"", "Cid Carver", "S"},
        {"1 /T=Dan", "\"Only the subject\" enter \"/s\" enter enter", "Dan", "Only the subject"},
        {"1 /S=Given", "enter \"/s\" enter enter", "All", "Given"},
    };
    int number = 0;
    for (const auto &row : rows) {
        const harness::RunResult run = Post(row.data, row.keys);
        // The expected number rises by one per row, which also shows that no row posted twice or
        // not at all.
        EXPECT_TRUE(run.Traced("post area=1 number=" + std::to_string(++number) +
                               " from=\"Sam Sysop\" to=\"" + row.to + "\" subject=\"" +
                               row.subject + "\""))
            << row.data << "\n" << run.End().Text();
    }
}

// Ann fails on the level. Stan's level of 200 would do, but area 3 asks for the flag S, which he
// was not given: a high level does not stand in for a flag.
TEST_F(PostMessage, WithoutWriteAccessNothingIsPosted) {
    system_.AddArea(2, "Staff notices", "write_level = 100\n");
    system_.AddArea(3, "Staff flag", "write_flags = S\n");
    const struct {
        const char *data, *user, *line, *log;
    } rows[] = {
        {"2 /T=All /S=Hi", "Ann Able", "You may not write in Staff notices.",
         "Post refused: Ann Able has no write access to area 2"},
        {"3 /T=All /S=Hi", "Stan Staff", "You may not write in Staff flag.",
         "Post refused: Stan Staff has no write access to area 3"},
    };
    for (const auto &row : rows) {
        system_.fixture().WriteFile("C:\\MSGTMP!", "a reply\n");
        // The snap comes before any typing. "text" is ignored, the enter after it dismisses the
        // refusal, and the keys that follow must not start an editor.
        const harness::RunResult run =
            Post(row.data, "snap \"text\" enter \"/s\" enter enter", row.user);
        EXPECT_TRUE(run.Logged(row.log)) << row.data;
        // The refusal stays on the screen until Enter; typing meanwhile does nothing.
        EXPECT_NE(run.Snap(1).Text().find(row.line), std::string::npos) << run.Snap(1).Text();
        EXPECT_NE(run.Snap(1).Text().find("Press Enter to continue"), std::string::npos);
        EXPECT_TRUE(run.TraceStarting("post ").empty()) << row.data;
        // A refused post takes the waiting draft with it, so that it cannot end up in a later
        // message.
        EXPECT_FALSE(system_.fixture().Exists("C:\\MSGTMP!")) << row.data;
    }
    // Checked before the sysop's post below, which does go into area 2.
    EXPECT_TRUE(Messages(system_, 2).empty());
    EXPECT_TRUE(Messages(system_, 3).empty());
    const harness::RunResult sysop = Post("2 /T=All /S=Hi", "\"ok\" enter \"/s\" enter enter");
    EXPECT_EQ(sysop.TraceStarting("post ").size(), 1u) << "the sysop's level is enough";
}

// The draft's CR LF lines become the first lines of the text, the blank one included, and typing
// goes on after them. Saving removes the file, so the next post starts empty.
TEST_F(PostMessage, TheDraftIsTakenUpAndRemoved) {
    system_.fixture().WriteFile("C:\\MSGTMP!", "BB> quoted line\r\n\r\nMy answer.\r\n");
    const harness::RunResult run =
        Post("1 /T=\"Bob Brown\" /S=\"Re: x\"", "\"one more\" enter \"/s\" enter enter");
    EXPECT_NE(run.End().Text().find("  1: BB> quoted line"), std::string::npos) << run.End().Text();
    const std::vector<Stored> stored = Messages(system_, 1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].lines,
              (std::vector<std::string>{"BB> quoted line", "", "My answer.", "one more"}));
    EXPECT_FALSE(system_.fixture().Exists("C:\\MSGTMP!"));
}

// The data text gives no subject, so "text" answers that question and the draft is the body. The
// commands that follow are typed into the editor. An empty subject ends the post before the editor
// opens.
TEST_F(PostMessage, AnAbortPostsNothingAndRemovesTheDraft) {
    const struct {
        const char *keys, *log;
    } rows[] = {
        {"\"text\" enter \"/a\" enter", "Post to area 1 aborted"},
        {"\"text\" enter \"/A\" enter", "Post to area 1 aborted"},
        {"\"text\" enter \"/s\" enter \"n\"", "Post to area 1 aborted"},
        {"enter", "Post to area 1 aborted"},  // no subject typed
        // The key script runs out in the editor: the call ends, the draft goes to unsaved/.
        {"\"text\" enter", "Post to area 1 not finished: the call ended; the text is kept"},
    };
    for (const auto &row : rows) {
        system_.fixture().WriteFile("C:\\MSGTMP!", "draft\n");
        const harness::RunResult run = Post("1 /T=All", row.keys);
        EXPECT_TRUE(run.Logged(row.log)) << row.keys;
        EXPECT_TRUE(run.TraceStarting("post ").empty()) << row.keys;
        // Holds for the last row too, where the text is not thrown away but moved to unsaved/.
        EXPECT_FALSE(system_.fixture().Exists("C:\\MSGTMP!")) << row.keys;
    }
    EXPECT_TRUE(Messages(system_, 1).empty());
}

// The address comes from /N or, without it, from a question asked before the text. A point left
// out is stored as 0, so 3:4/5 becomes {3, 4, 5, 0}. The private bit is set without being asked
// for.
TEST_F(PostMessage, NetmailGoesToTheAddressGivenAndIsPrivate) {
    system_.AddArea(2, "Netmail", "kind = netmail\n");
    const struct {
        const char *data, *keys;
        msgbase::Address destination;
    } rows[] = {
        {"2 /N=1:234/56.7 /T=\"Bob Brown\" /S=\"Net\"", "\"hi\" enter \"/s\" enter enter",
         {1, 234, 56, 7}},
        {"2 /T=\"Bob Brown\" /S=\"Net\"", "\"3:4/5\" enter \"hi\" enter \"/s\" enter enter",
         {3, 4, 5, 0}},
    };
    size_t count = 0;
    for (const auto &row : rows) {
        Post(row.data, row.keys);
        const std::vector<Stored> stored = Messages(system_, 2);
        ASSERT_EQ(stored.size(), ++count) << row.data;
        const msgbase::Message &m = stored.back().header;
        EXPECT_EQ(m.dest, row.destination) << row.data;
        EXPECT_EQ(m.orig, (msgbase::Address{2, 280, 1, 0})) << row.data;
        EXPECT_EQ(m.attributes, uint32_t{jam::kLocal | jam::kPrivate | jam::kTypeNet}) << row.data;
    }
    // An answer that is no address aborts the post, while a bad /N is refused from the data text
    // alone, with no key pressed. Neither adds a message.
    const harness::RunResult wrong = Post("2 /T=Bob /S=Net", "\"nowhere\" enter");
    EXPECT_TRUE(wrong.Logged("Post to area 2 aborted"));
    EXPECT_EQ(Messages(system_, 2).size(), count);
    EXPECT_TRUE(Post("2 /N=xyz /T=Bob /S=Net", "")
                    .Logged("Post refused: '/N=xyz' is not a FidoNet address"));
}

// The caller types one line and three are stored: the host adds the tear line and the origin line,
// which carries the system's name and address. Unlike netmail, the message is not private.
TEST_F(PostMessage, EchomailEndsWithTearAndOriginLines) {
    system_.AddArea(3, "Echo", "kind = echomail\ntag = TEST.ECHO\n");
    Post("3 /T=All /S=Echo", "\"hello\" enter \"/s\" enter enter");
    const std::vector<Stored> stored = Messages(system_, 3);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].lines, (std::vector<std::string>{"hello", "--- pexhost",
                                                         " * Origin: Harness Test BBS (2:280/1)"}));
    EXPECT_EQ(stored[0].header.attributes, uint32_t{jam::kLocal | jam::kTypeEcho});
}

// An unknown number is told apart from a text with no number in it. In both cases the refusal
// waits for Enter and then returns to the plug-in, which must still reach its own end.
TEST_F(PostMessage, NoAreaNoPost) {
    const struct {
        const char *data, *log;
    } rows[] = {
        {"99 /T=All /S=x", "Post refused: there is no area 99"},
        {"abc", "Post refused: the data text names no message area"},
        {"", "Post refused: the data text names no message area"},
    };
    for (const auto &row : rows) {
        const harness::RunResult run = Post(row.data, "snap enter");
        EXPECT_TRUE(run.Logged(row.log)) << row.data;
        EXPECT_NE(run.Snap(1).Text().find("Press Enter to continue"), std::string::npos)
            << "the refusal stays until Enter: " << run.Snap(1).Text();
        EXPECT_TRUE(run.Logged("done")) << "the plug-in goes on: " << row.data;
    }
}

}  // namespace
