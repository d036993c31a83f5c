// reply_test.cpp - the reply from the reader: the template language and the quoting rule, the
// template choice, the subject question, the data text handed to the post function, the work
// files, and the reply without the write right. The reader runs in this process with recording
// menu functions (reply_capture.h), so the opening text is seen as the host's editor gets it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/pellix/reader/reply_capture.h"

namespace reader_test {
namespace {

// Ends in a backslash, because file names are appended to it directly.
constexpr const char *kTemplateDir = "D:\\PB\\PEX\\PELLIX\\TEMPLATE\\";

// A text with DOS line ends, as a sysop's editor saves it.
std::string Dos(const std::string &text) {
    // Each LF gets a CR before it, whatever stands there already, so the texts passed in must use
    // plain LF. A text without a last line end, such as "end~", stays without one.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The reply knows the lines by position: the label before the subject, the question whether to
// keep it, the prompt for a new one, and a fourth that is not used. ReaderSystem writes no
// REPLY.INI, so a test that replies calls this or uses ReplySystem.
void WriteReplyIni(const ReaderSystem &system,
                   const std::vector<std::string> &lines = {"Subject:", "Keep this subject?",
                                                            "New subject:", "(not used)"}) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    system.fixture.WriteFile("D:\\PB\\PEX\\PELLIX\\REPLY.INI", Dos(text));
}

void WriteTemplate(const ReaderSystem &system, const std::string &name, const std::string &text) {
    system.fixture.WriteFile(std::string(kTemplateDir) + name, Dos(text));
}

// A system with REPLY.INI and a template (COMREPLY.TPL too, unless it is the one given).
struct ReplySystem {
    // The system member is complete before this body runs, although it is declared below. With
    // another name than DEFAULT.TPL no default template exists, and a test that needs one has to
    // write it.
    explicit ReplySystem(const std::string &text = "Hello ~f!\n",
                         const std::string &name = "DEFAULT.TPL") {
        WriteReplyIni(system);
        if (name != "COMREPLY.TPL") WriteTemplate(system, "COMREPLY.TPL", "Hello ~l,\n");
        WriteTemplate(system, name, text);
    }
    ReaderSystem system;
};

// Names the key in a failure text; any key but blank and o is shown as "n".
const char *KeyName(char key) { return key == ' ' ? "blank" : key == 'o' ? "o" : "n"; }

// One template with the message it is applied to; expected uses LF line ends, as AsText returns
// them.
struct TemplateCase {
    const char *what;
    std::string template_text;
    TestMessage message;
    char key;  // ' ' or 'o'
    std::string expected;
};

// Expands each template through a whole reply and compares the opening text the post function
// would find.
TEST(ReplyTemplate, CodesAndCommentsExpandIntoTheOpeningText) {
    // Too long for one read of the line buffer. The later pieces do not begin with a semicolon but
    // must still be left out, and the ~u at the end must not expand.
    const std::string long_comment = ";" + std::string(200, 'c') + " ~u\n";
    // The 118 letters and the tilde fill a piece of 119 characters, so the code letter f arrives
    // with the next piece. The expansion has to remember the open tilde from one piece to the
    // next.
    const std::string split_code = std::string(118, 'a') + "~f!\n";  // "~" ends piece 1
    // Here the semicolon is the first character of the second piece. It is not at the start of the
    // line, so it must stay text.
    const std::string semicolon_inside = std::string(119, 'b') + ";rest\n";
    const TestMessage john{.from = "John Smith", .to = "All"};
    // The single-digit day shows the leading zero, and the month name comes from the long half of
    // DATE.INI: "05. November 2005".
    const TestMessage to_ann{.from = "John Smith", .to = "Ann Lee", .year = 2005, .month = 11,
                             .day = 5};
    // With a blank, ~f and ~l stand for the sender and ~o for the addressee; with o they change
    // places, but the quote prefix stays the sender's. The prefix uses the initials of at most two
    // words: "Mary Ann Smith" gives "MA> ". A tilde swallows an unknown letter or a blank after
    // it, so "A~xB~~C~ D" becomes "ABCD".
    const TemplateCase cases[] = {
        {"first name of the sender", "Hello ~f!\n", john, ' ', "Hello John!\n"},
        {"first name of the addressee with o", "Hello ~f!\n", john, 'o', "Hello All!\n"},
        {"a name without a blank is its own first word", "Hi ~f.\n",
         {.from = "Pixelgrinder"}, ' ', "Hi Pixelgrinder.\n"},
        {"comment line", "; written by ~u\n~u wrote:\n", john, ' ', "Sam Sysop wrote:\n"},
        {"a long comment line stays a comment in every piece", long_comment + "after\n", john,
         ' ', "after\n"},
        {"a semicolon inside a long line is text", semicolon_inside, john, ' ',
         semicolon_inside},
        {"a code cut by the line buffer still expands", split_code, john, ' ',
         std::string(118, 'a') + "John!\n"},
        {"no code letter, and a tilde after a tilde", "A~xB~~C~ D\n", john, ' ', "ABCD\n"},
        {"a tilde before the line end joins the lines", "Dear ~\nJohn\n", john, ' ',
         "Dear John\n"},
        {"a tilde at the end of the file", "end~", john, ' ', "end"},
        {"names, area and origin", "~a|~u|~l|~o|~v\n", to_ann, ' ',
         "General|Sam Sysop|John Smith|Ann Lee|The Reader Test BBS\n"},
        {"capital code letters", "~A|~U|~L|~O|~F\n", to_ann, 'o',
         "General|Sam Sysop|Ann Lee|John Smith|Ann\n"},
        {"the date with its full year", "On ~d:\n", to_ann, ' ', "On 05. November 2005:\n"},
        {"a date of the last century", "~D\n",
         {.year = 1995, .month = 11, .day = 5}, ' ', "05. November 1995\n"},
        {"the quote, then the template's own line end", "~q\nBye\n",
         {.from = "John Smith", .text = "Hello Bob.\nSecond line\n"}, ' ',
         "JS> Hello Bob.\nJS> Second line\n\nBye\n"},
        {"every line is quoted", "~q",
         {.from = "Mary Ann Smith", .text = "\n> an old quote\nMA> begins with the prefix\n"},
         ' ', "MA> \nMA> > an old quote\nMA> MA> begins with the prefix\n"},
        {"the sender is quoted also with o", "~q", {.from = "John Smith", .to = "All"}, 'o',
         "JS> Hello Bob.\n"},
        {"one initial for a name of one word", "~q", {.from = "Pixelgrinder"}, ' ',
         "P> Hello Bob.\n"},
        {"each ~q reads the text again", "~q~q", {.from = "John Smith", .text = "Once\n"}, ' ',
         "JS> Once\nJS> Once\n"},
    };
    for (const TemplateCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The template under test goes into the file that the key selects: o uses COMREPLY.TPL,
        // the blank uses DEFAULT.TPL in area 1.
        ReplySystem reply(c.template_text, c.key == 'o' ? "COMREPLY.TPL" : "DEFAULT.TPL");
        // The o reply also needs a numbered template or DEFAULT.TPL to be there, although it does
        // not use its text. The words written here would show up in the result if the wrong file
        // were taken.
        if (c.key == 'o') WriteTemplate(reply.system, "DEFAULT.TPL", "not this one\n");
        // The first key starts the reply, and Enter keeps the subject.
        const Captured got =
            RunCaptured(reply.system, reply.system.Add(c.message), {.keys = {c.key, '\r'}});
        const MenuCall &post = got.Only(PEX_MENU_POST_MESSAGE);
        ASSERT_TRUE(post.has_post_text) << KeyName(c.key);
        EXPECT_EQ(AsText(post.post_text), c.expected);
    }
}

// A line is read in pieces of at most 78 characters, its line end included, and each piece gets
// the prefix with no line break between them. 77 characters and the line end fit in one piece.
// With 78 the line end becomes a piece of its own, hence the second "JS> " before it. 160 gives
// 78, 78 and 4.
TEST(ReplyQuote, LongLinesAreQuotedInPiecesOf78) {
    const std::string line100(100, 'x');
    const struct {
        size_t length;
        std::string expected;
    } cases[] = {
        {77, "JS> " + std::string(77, 'x') + "\n"},
        {78, "JS> " + std::string(78, 'x') + "JS> \n"},
        {100, "JS> " + std::string(78, 'x') + "JS> " + std::string(22, 'x') + "\n"},
        {160, "JS> " + std::string(78, 'x') + "JS> " + std::string(78, 'x') + "JS> xxxx\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // The template has no line end of its own, so the opening text is the quote and nothing
        // else.
        ReplySystem reply("~q");
        const uint32_t key =
            reply.system.Add({.from = "John Smith", .text = std::string(c.length, 'x') + "\n"});
        const Captured got = RunCaptured(reply.system, key, {.keys = " \r"});
        EXPECT_EQ(AsText(got.Only(PEX_MENU_POST_MESSAGE).post_text), c.expected);
    }
}

// One set of templates and the outcome; chosen and said exclude each other.
struct ChoiceCase {
    const char *what;
    std::vector<const char *> files;  // templates present; each holds its own name
    int area;
    char key;
    const char *chosen;  // the template used, or nullptr when the plug-in ends
    const char *said;    // what the caller is told when it ends
};

// The search goes from the area's number to the group's and then to DEFAULT.TPL. The o reply makes
// the same search first and ends when it finds nothing, even if COMREPLY.TPL is there; after a
// find it takes COMREPLY.TPL instead.
TEST(ReplyTemplate, TheFirstTemplateThatOpensIsUsed) {
    const ChoiceCase cases[] = {
        {"the area's template without DEFAULT.TPL", {"12.TPL"}, 12, ' ', "12.TPL", ""},
        {"the group's template when the area has none", {"2.TPL", "DEFAULT.TPL"}, 13, ' ',
         "2.TPL", ""},
        {"the area's template before the group's", {"13.TPL", "2.TPL"}, 13, ' ', "13.TPL", ""},
        {"the default", {"DEFAULT.TPL", "2.TPL"}, 1, ' ', "DEFAULT.TPL", ""},
        {"o takes COMREPLY.TPL", {"12.TPL", "COMREPLY.TPL"}, 12, 'o', "COMREPLY.TPL", ""},
        {"o without numbered template and DEFAULT.TPL", {"COMREPLY.TPL"}, 1, 'o', nullptr,
         "D:\\PB\\PEX\\PELLIX\\TEMPLATE\\DEFAULT.TPL not found :("},
        {"no template at all", {}, 1, ' ', nullptr,
         "D:\\PB\\PEX\\PELLIX\\TEMPLATE\\DEFAULT.TPL not found :("},
        {"o without COMREPLY.TPL", {"DEFAULT.TPL"}, 1, 'o', nullptr,
         "D:\\PB\\PEX\\PELLIX\\TEMPLATE\\COMREPLY.TPL not found"},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Not a ReplySystem, which would add templates of its own and spoil the cases where one is
        // absent.
        ReaderSystem system;
        WriteReplyIni(system);
        // Each template's text is its own file name, so the posted text tells which one was
        // opened.
        for (const char *file : c.files) WriteTemplate(system, file, std::string(file) + "\n");
        const uint32_t key = system.Add({}, c.area);
        // The two Enters cover the subject question and the "Press Enter" looked for below.
        const Captured got = RunCaptured(system, key, {.keys = {c.key, '\r', '\r'},
                                                       .area = c.area});
        if (c.chosen != nullptr) {
            EXPECT_EQ(AsText(got.Only(PEX_MENU_POST_MESSAGE).post_text),
                      std::string(c.chosen) + "\n");
            continue;
        }
        EXPECT_EQ(got.Count(PEX_MENU_POST_MESSAGE), 0u);
        const size_t at = got.sent.find(c.said);
        // Asserted because the position is used in the checks that follow.
        ASSERT_NE(at, std::string::npos) << got.sent;
        // The byte after the text must start an escape sequence. The search alone would also
        // accept a longer message: the one for COMREPLY.TPL ends at "not found", the one for
        // DEFAULT.TPL goes on with " :(".
        EXPECT_EQ(got.sent.compare(at + std::strlen(c.said), 1, "\x1b"), 0)
            << "the message ends there: " << got.sent.substr(at);
        EXPECT_NE(got.sent.find("Press Enter", at), std::string::npos);
        // When no template opens, no opening text may stay behind for the host to take up.
        EXPECT_FALSE(system.fixture.Exists("C:\\MSGTMP!"));
    }
}

// One reply and the data text it must hand over; area_after is the caller's current area once the
// run has ended.
struct PostDataCase {
    const char *what;
    TestMessage message;
    int area;
    std::string keys;
    int picked_area;
    std::string data;
    int area_after;
};

// The data is the area number, /N= with the address for a message from netmail, then the addressee
// and subject in double quotes. As the quotes mark where a value ends, quotes inside a name or
// subject are left out.
TEST(ReplyPostData, NamesTheAreaTheAddresseeAndTheSubject) {
    // The two addresses differ in every part but the zone, so the result shows which was taken:
    // the blank answers to the sender's 2:240/5.0, O to the addressee's 2:250/7.1.
    const TestMessage john{.from = "John Smith", .to = "Ann Lee", .subject = "Hello",
                           .orig = {2, 240, 5, 0}, .dest = {2, 250, 7, 1}};
    // In the keys, an n in first place asks for another area, while an n after the blank answers
    // the subject question and is followed by the new subject. The last case starts in area 12 and
    // posts in area 1 but keeps /N=, because the address depends on where the message was read.
    const PostDataCase cases[] = {
        {"blank", john, 1, " \r", 0, "1 /T=\"John Smith\" /S=\"Hello\"", 1},
        {"o", john, 1, "o\r", 0, "1 /T=\"Ann Lee\" /S=\"Hello\"", 1},
        {"netmail, blank", john, 12, " \r", 0, "12 /N=2:240/5.0 /T=\"John Smith\" /S=\"Hello\"",
         12},
        {"netmail, O", john, 12, "O\r", 0, "12 /N=2:250/7.1 /T=\"Ann Lee\" /S=\"Hello\"", 12},
        {"a new subject", john, 1, " nNew topic\r", 0, "1 /T=\"John Smith\" /S=\"New topic\"",
         1},
        {"a new subject is at most 30 characters", john, 1,
         " n" + std::string(40, 's') + "\r", 0,
         "1 /T=\"John Smith\" /S=\"" + std::string(30, 's') + "\"", 1},
        {"double quotes are left out",
         {.from = "John \"JJ\" Smith", .subject = "Say \"hi\" to all"}, 1, " \r", 0,
         "1 /T=\"John JJ Smith\" /S=\"Say hi to all\"", 1},
        {"n, the caller picks no area", john, 1, "n\r", 0, "1 /T=\"John Smith\" /S=\"Hello\"",
         1},
        {"n, the caller picks area 2", john, 1, "N\r", 2, "2 /T=\"John Smith\" /S=\"Hello\"",
         2},
        {"n from netmail keeps the address of the message's own area", john, 12, "n\r", 1,
         "1 /N=2:240/5.0 /T=\"John Smith\" /S=\"Hello\"", 1},
    };
    for (const PostDataCase &c : cases) {
        SCOPED_TRACE(c.what);
        ReplySystem reply;
        const Captured got = RunCaptured(reply.system, reply.system.Add(c.message, c.area),
                                         {.keys = c.keys, .area = c.area,
                                          .picked_area = c.picked_area});
        EXPECT_EQ(got.Only(PEX_MENU_POST_MESSAGE).data, c.data);
        // Differs from forwarding, which sets the area back: after n the caller stays in the area
        // he picked.
        EXPECT_EQ(got.current_area, c.area_after) << "the area is not set back after n";
        // Just the first key counts here; in " nNew topic\r" the n belongs to the subject
        // question, so no selector may run.
        const bool other_area = c.keys[0] == 'n' || c.keys[0] == 'N';
        EXPECT_EQ(got.Count(PEX_MENU_RUN_PLUGIN), other_area ? 1u : 0u);
        if (other_area) {
            EXPECT_EQ(got.Only(PEX_MENU_RUN_PLUGIN).data, "DOVEPICK.PEX 0");
            EXPECT_EQ(got.current_group, 0);
            // The order matters, since the post data must carry the area the selector has set.
            EXPECT_EQ(got.calls[0].number, PEX_MENU_RUN_PLUGIN) << "the selector runs first";
        }
    }
}

// Checks the question as it is sent, colours included: the screen is cleared, the label is bold,
// the subject cyan and the question white. The n is followed by the prompt for a new subject, and
// the typed "Low" must reach the post data.
TEST(ReplySubject, TheQuestionShowsTheSubjectBetweenTheTexts) {
    ReplySystem reply;
    WriteReplyIni(reply.system, {"Subject:", "Keep it?", "New one:", "x"});
    const Captured got = RunCaptured(reply.system, reply.system.Add({.subject = "Tides"}),
                                     {.keys = " nLow\r"});
    EXPECT_NE(got.sent.find("\x1b[0m\x1b[2J"), std::string::npos);
    EXPECT_NE(got.sent.find("\x1b[1mSubject: \x1b[36mTides\r\n\r\n\x1b[37mKeep it? "),
              std::string::npos)
        << got.sent;
    EXPECT_NE(got.sent.find("\r\n\r\n\x1b[0;1mNew one: "), std::string::npos) << got.sent;
    EXPECT_EQ(got.Only(PEX_MENU_POST_MESSAGE).data, "1 /T=\"Alice\" /S=\"Low\"");
}

// The label of 50 letters is cut to 39. The 11 letters left over must be skipped with the rest of
// their line; taken as the next line, they would push every later text down by one.
TEST(ReplySubject, LongReplyIniLinesAreCutAndTheNextLinesKeepTheirMeaning) {
    ReplySystem reply;
    WriteReplyIni(reply.system, {std::string(50, 'L'), "Keep it?", "New one:", "x"});
    const Captured got =
        RunCaptured(reply.system, reply.system.Add({}), {.keys = " nNew\r"});
    EXPECT_NE(got.sent.find("\x1b[1m" + std::string(39, 'L') + " \x1b[36mHello"),
              std::string::npos)
        << got.sent;
    EXPECT_NE(got.sent.find("Keep it? "), std::string::npos);
    EXPECT_NE(got.sent.find("New one: "), std::string::npos);
}

// Two files with nearly the same name are involved: MSGTMP holds the text being answered and must
// be gone, while MSGTMP! holds the opening text and must remain. The recorder does not remove it
// as the host's post function would, so it can be checked after the run.
TEST(ReplyWorkFiles, AnOldOpeningTextIsReplacedAndTheMessageTextRemoved) {
    ReplySystem reply("Fresh ~f\n");
    reply.system.fixture.WriteFile("C:\\MSGTMP!", "An old text that must not be posted\r\n");
    const Captured got =
        RunCaptured(reply.system, reply.system.Add({.from = "John Smith"}), {.keys = " \r"});
    EXPECT_EQ(AsText(got.Only(PEX_MENU_POST_MESSAGE).post_text), "Fresh John\n");
    EXPECT_FALSE(reply.system.fixture.Exists("C:\\MSGTMP")) << "the text answered is removed";
    EXPECT_FALSE(reply.system.fixture.Exists("C:\\MSGTEMP"));
    EXPECT_TRUE(reply.system.fixture.Exists("C:\\MSGTMP!")) << "left for the host";
}

// The template is written so that REPLY.INI is the one thing lacking. The reader must then return
// without a menu call and without leaving an opening text.
TEST(ReplyWorkFiles, WithoutReplyIniTheReaderEndsAndNothingIsPosted) {
    ReaderSystem system;
    WriteTemplate(system, "DEFAULT.TPL", "Hello\n");
    const Captured got = RunCaptured(system, system.Add({}), {.keys = " "});
    EXPECT_TRUE(got.calls.empty());
    // The blank is the last key, so had the reader asked for another, the backend would have set
    // this.
    EXPECT_FALSE(got.ended_by_keys) << "the reader ended by itself";
    EXPECT_FALSE(system.fixture.Exists("C:\\MSGTMP!"));
}

// Alice has level 10 and area 13 asks for 20 to write. Each of the three reply keys must lead back
// to the message with no menu function called.
TEST(ReplyWriteRight, WithoutItTheMessageIsShownAnew) {
    ReplySystem reply;
    // More lines than the window holds, so that "down" can move it; a message that fits would look
    // the same before and after the key.
    const uint32_t key = reply.system.Add({.text = NumberedLines(40)}, 13);
    for (const char *keys :
         {"down snap \" \" snap", "down snap \"n\" snap", "down snap \"O\" snap"}) {
        SCOPED_TRACE(keys);
        // Run headless instead of captured, because the check needs the screen itself: one picture
        // after scrolling and one after the reply key.
        const harness::RunResult run = reply.system.Read(key, keys, {.area = 13, .user = "Alice"});
        // Shows that the window had moved by 15 lines, without which the next check would prove
        // nothing.
        EXPECT_EQ(run.Snap(1).Row(5), "Line 16");
        EXPECT_EQ(run.Snap(2).Row(5), "Line 01") << "shown anew, window at the top";
        EXPECT_TRUE(run.TraceStarting("menu").empty());
        // The key script ran to its end while the reader was still there, so the reply key did not
        // close it.
        EXPECT_TRUE(run.Traced("script-end")) << "the reader still waits for a key";
    }
}

}  // namespace
}  // namespace reader_test
