// tagged_test.cpp - the list's tag list commands in headless runs: tag (blank), reset, the
// marked walk, export for download and print; damaged and hand-made tag lists.
//
// The lister empties the node's tag list at its start, so a test that needs a tag list of its
// own has TAGFILL.PEX, installed as the search (__SEARCH.PEX, key "s"), append it afterwards.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

constexpr const char *kTagText = "** Tagged **";
constexpr int kTagAttr = 0x2F;
constexpr const char *kQuestion = "Next one?";
constexpr const char *kTagList = "D:\\PB\\PEX\\PELLIX\\TAG1.LST";
constexpr const char *kExportFile = "C:\\TAGMAILS.TXT";
constexpr const char *kPrintFile = "C:\\PRINT.TXT";
// The heading of every export and print of these systems: the system's name and the run's
// virtual clock (1700000000 = 2023-11-14 22:13:20 UTC), then the areas of the tagged messages.
constexpr const char *kHeading = "Harness Test BBS - 2023-11-14 22:13";

// A lister system with TAG.INI, MARKED.INI and PRINTER.INI (printing to C:\PRINT.TXT) and the
// stand-in search that appends TAGFILL.TXT to the tag list.
ListerSystem TagSystem() {
    ListerSystem system;
    system.Resource("TAG.INI", std::string(kTagText) + "\n" + std::to_string(kTagAttr) + "\n");
    system.Resource("MARKED.INI", std::string(kQuestion) + "\n");
    system.Resource("PRINTER.INI", std::string(kPrintFile) + "\n<prefix>\n<trailer>\n");
    system.fixture().InstallPlugin("TAGFILL.PEX", "__SEARCH.PEX");
    return system;
}

std::string TagList(ListerSystem &system) { return system.fixture().ReadFile(kTagList); }

// "[17]": a message key as the reader's number line shows it.
std::string Bracketed(long key) {
    std::string text = "[";
    text += std::to_string(key);
    text += ']';
    return text;
}

// The tag list's bytes on disk for these entries (text mode: CR LF).
std::string Entries(std::initializer_list<std::pair<int, long>> entries) {
    std::string text;
    for (const auto &[area, key] : entries) {
        text += std::to_string(area) + "\r\n" + std::to_string(key) + "\r\n";
    }
    return text;
}

// The subject row of a reader screen ("Subj: Subject 3"), or "" when the screen is no reader.
std::string ReaderSubject(const harness::Screen &screen) {
    const std::string &row = screen.Row(3);
    return row.rfind("Subj: ", 0) == 0 ? row.substr(6) : "";
}

// One message of an export as the file holds it (text mode: CR LF).
std::string Exported(const std::string &from, const std::string &to, const std::string &subject,
                     const std::string &text) {
    std::string out = from + " => " + to + ": " + subject + "\r\n\r\n";
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out + "\r\n=== <EOM> ===\r\n\r\n";
}

std::string Standard(int n) {
    const std::string subject = "Subject " + std::to_string(n);
    return Exported("Ann Able", "All", subject, "Text of " + subject + "\n");
}

TEST(ListerTag, TheTagTextReplacesTheBarRowUntilTheBarMoves) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    const auto run = system.RunList("down down snap \" \" snap down snap");
    EXPECT_EQ(TagList(system), Entries({{1, 3}}));
    const harness::Screen &before = run.Snap(1);
    const harness::Screen &tagged = run.Snap(2);
    EXPECT_EQ(tagged.Row(7), kTagText);
    EXPECT_EQ(tagged.Attribute(1, 7), kTagAttr);
    EXPECT_EQ(tagged.Attribute(80, 7), kTagAttr) << "the row is cleared in the tag attribute";
    for (int row : {1, 2, 3, 4, 5, 6, 8, 21, 22, 23, 24}) {
        EXPECT_EQ(tagged.Row(row), before.Row(row)) << "row " << row;
    }
    // The light bar stayed on row 3: down moves it to row 4 and draws row 3 as an ordinary row.
    EXPECT_EQ(ListedNumbers(run.Snap(3)), Range(1, 17));
    EXPECT_EQ(BarRow(run.Snap(3)), 4);
    EXPECT_EQ(run.Snap(3).Attribute(1, 7), kListAttr[1]);
}

// Row 17 is screen row 21: the tag text's line end takes the cursor to row 22 and nothing
// scrolls.
TEST(ListerTag, OnRow17NothingScrolls) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    std::string keys;
    for (int i = 1; i < 17; ++i) keys += "down ";
    const auto run = system.RunList(keys + "snap \" \" snap up snap");
    EXPECT_EQ(TagList(system), Entries({{1, 17}}));
    const harness::Screen &before = run.Snap(1);
    const harness::Screen &tagged = run.Snap(2);
    EXPECT_EQ(tagged.Row(21), kTagText);
    for (int row = 1; row <= 24; ++row) {
        if (row == 21) continue;
        EXPECT_EQ(tagged.Row(row), before.Row(row)) << "row " << row;
    }
    EXPECT_EQ(BarRow(run.Snap(3)), 16);
    EXPECT_EQ(ListedNumbers(run.Snap(3)), Range(1, 17));
}

TEST(ListerTag, ARowTaggedTwiceIsWalkedAndExportedTwice) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 5);
    const auto run = system.RunList(
        "down \" \" \" \" \"m\" snap \"q\" \"y\" snap \"q\" \"y\" \"l\" enter \"q\"");
    EXPECT_EQ(TagList(system), Entries({{1, 2}, {1, 2}}));
    EXPECT_EQ(ReaderSubject(run.Snap(1)), "Subject 2");
    EXPECT_EQ(ReaderSubject(run.Snap(2)), "Subject 2");
    EXPECT_EQ(system.fixture().Downloads(run),
              std::vector<std::string>{std::string(kHeading) + " - General\r\n\r\n\r\n" +
                                       Standard(2) + Standard(2)});
    EXPECT_TRUE(run.Traced("finish"));
}

// The walk: readers of the marked-walk mode, one per entry, MARKED.INI's question after each;
// afterwards the list is built again from the first message (page 1, light bar on row 1).
TEST(ListerWalk, ShowsEachEntryAndAsksAfterEach) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    const auto run = system.RunList(
        "right down \" \" down \" \" down \" \" \"m\" snap \"q\" snap \"y\" snap right snap "
        "enter snap \"q\" \"y\" snap");
    EXPECT_EQ(TagList(system), Entries({{1, 19}, {1, 20}, {1, 21}}));
    EXPECT_EQ(ReaderSubject(run.Snap(1)), "Subject 19");
    const harness::Screen &question = run.Snap(2);
    EXPECT_EQ(question.Row(1), std::string(kQuestion) + "  [Y/n]");
    EXPECT_EQ(question.Text(), question.Row(1) + std::string(24, '\n'));
    EXPECT_EQ(ReaderSubject(run.Snap(3)), "Subject 20");
    // Right in a reader of the walk hands back to the walk; Enter takes the default Yes.
    EXPECT_EQ(run.Snap(4).Row(1), std::string(kQuestion) + "  [Y/n]");
    EXPECT_EQ(ReaderSubject(run.Snap(5)), "Subject 21");
    EXPECT_EQ(ListedNumbers(run.Snap(6)), Range(1, 17));
    EXPECT_EQ(BarRow(run.Snap(6)), 1);
    EXPECT_EQ(TagList(system), Entries({{1, 19}, {1, 20}, {1, 21}})) << "the walk removes none";
}

TEST(ListerWalk, NoEndsItAndLeavesTheEntries) {
    const struct {
        const char *what;
        std::string keys;   // after three tags (messages 1, 2 and 3)
        const char *shown;  // the subject of the reader then shown; "" = the list
    } cases[] = {
        {"No at the first question", "\"m\" \"q\" \"n\"", ""},
        {"No at the second question", "\"m\" \"q\" \"y\" \"q\" \"n\"", ""},
        {"a second walk starts from the first entry", "\"m\" \"q\" \"n\" \"m\"", "Subject 1"},
    };
    for (const auto &c : cases) {
        ListerSystem system = TagSystem();
        system.AddArea(1, "General");
        system.PostMany(1, 40);
        const auto run =
            system.RunList("\" \" down \" \" down \" \" down " + c.keys + " snap \"q\"");
        EXPECT_EQ(ReaderSubject(run.Snap(1)), c.shown) << c.what;
        if (*c.shown == '\0') {
            EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 17)) << c.what;
            EXPECT_EQ(BarRow(run.Snap(1)), 1) << c.what;
        }
        EXPECT_EQ(TagList(system), Entries({{1, 1}, {1, 2}, {1, 3}})) << c.what;
    }
}

TEST(ListerWalk, MarkedIniMissingShowsOnlyTheFirstMessage) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 5);
    system.RemoveResource("MARKED.INI");
    const auto run = system.RunList("\" \" down \" \" \"m\" snap \"q\" snap \"q\"");
    EXPECT_EQ(ReaderSubject(run.Snap(1)), "Subject 1");
    EXPECT_EQ(ListedNumbers(run.Snap(2)), Range(1, 5));
    EXPECT_TRUE(run.Traced("finish")) << "no second reader was open";
}

// A tag list that ends at once: the walk shows nothing and the list cycle runs; the next key
// already belongs to the list.
TEST(ListerWalk, AnEmptyListEndsAtOnce) {
    const struct {
        const char *what;
        std::string keys;
        std::string fill;  // appended by the stand-in search ("s") before the walk
    } cases[] = {
        {"never tagged", "", ""},
        {"reset after three tags", "\" \" down \" \" down \" \" \"r\"", ""},
        {"a first area line 0", "\"s\"", "0\n5\n1\n2\n"},
        {"a first key line 0", "\"s\"", "1\n0\n1\n2\n"},
        {"a first line without digits", "\"s\"", "area one\n1\n1\n2\n"},
        {"an area line without its key line", "\"s\"", "1\n"},
    };
    for (const auto &c : cases) {
        ListerSystem system = TagSystem();
        system.AddArea(1, "General");
        system.PostMany(1, 40);
        system.Resource("TAGFILL.TXT", c.fill);
        const auto run = system.RunList("right down " + c.keys + " \"m\" snap \"q\"");
        EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 17)) << c.what;
        EXPECT_EQ(BarRow(run.Snap(1)), 1) << c.what;
        EXPECT_TRUE(run.Traced("finish")) << c.what << ": no reader was open";
    }
}

TEST(ListerReset, EmptiesTheListAndTheListWaits) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    const auto run = system.RunList("right down \" \" down snap \"r\" snap \"R\" down snap");
    EXPECT_EQ(TagList(system), "");
    EXPECT_EQ(run.Snap(2).Text(), run.Snap(1).Text()) << "the screen is not changed";
    EXPECT_EQ(ListedNumbers(run.Snap(3)), Range(18, 34));
    EXPECT_EQ(BarRow(run.Snap(3)), 4);
}

// Keys are JAM message numbers and pass 32767 in busy areas: a tag and a walk name the same
// message whatever its number (a 16-bit read back would open another one, or none).
TEST(ListerWalk, KeysPast32767ComeBackWhole) {
    for (const uint32_t first : {32766u, 40000u, 65541u, 1000000u}) {
        ListerSystem system = TagSystem();
        system.AddArea(1, "General", "", first);
        system.PostMany(1, 3);
        const auto run = system.RunList("down \" \" \"m\" snap \"q\" \"y\" \"l\" enter \"q\"");
        const long key = static_cast<long>(first) + 1;
        EXPECT_EQ(TagList(system), Entries({{1, key}})) << first;
        EXPECT_EQ(ReaderSubject(run.Snap(1)), "Subject 2") << first;
        EXPECT_NE(run.Snap(1).Row(2).find(Bracketed(key)), std::string::npos)
            << first;
        const std::vector<std::string> exported = system.fixture().Downloads(run);
        ASSERT_EQ(exported.size(), 1u) << first;
        EXPECT_NE(exported[0].find(Standard(2)), std::string::npos) << first;
    }
}

// The search's entries follow the tag list's reading rule: "s" runs the real search (header
// only), which enters its hit with the full 32-bit key, and "m" opens that very message.
TEST(ListerWalk, TheSearchsHitsPast32767AreWalked) {
    for (const uint32_t first : {32766u, 65541u, 1000000u}) {
        ListerSystem system = TagSystem();
        system.fixture().InstallPlugin("PELLSRCH.PEX", "__SEARCH.PEX");
        system.Resource("SEARCH.INI", "Header\nText\n7\n112\n10\n10\n10\n11\n1\n");
        system.Resource("FIND.INI", "12\n10\n31\n");
        system.Resource("FOUND.INI", "found\nnothing\n");
        system.AddArea(1, "General", "", first);
        system.PostMany(1, 3);
        const auto run = system.RunList(
            "\"s\" enter \"subject 2\" enter snap enter \"m\" snap \"q\" \"y\" \"q\"");
        const long key = static_cast<long>(first) + 1;
        EXPECT_EQ(run.Snap(1).Row(3), "1 found") << first;
        EXPECT_EQ(TagList(system), Entries({{1, key}})) << first;
        EXPECT_EQ(ReaderSubject(run.Snap(2)), "Subject 2") << first;
        EXPECT_NE(run.Snap(2).Row(2).find(Bracketed(key)), std::string::npos)
            << first << ": " << run.Snap(2).Row(2);
    }
}

// "m" inside a reader of the walk starts a second walk from the first entry inside it; when
// that one ends, its reader ends too and the first walk asks its question.
TEST(ListerWalk, AWalkInsideAReaderOfTheWalk) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 5);
    const auto run = system.RunList(
        "\" \" down \" \" \"m\" \"m\" snap \"q\" \"y\" snap \"q\" snap \"y\" snap \"y\" snap "
        "\"q\" snap \"y\" snap");
    EXPECT_EQ(ReaderSubject(run.Snap(1)), "Subject 1");  // the second walk's first message
    EXPECT_EQ(ReaderSubject(run.Snap(2)), "Subject 2");
    EXPECT_EQ(run.Snap(3).Row(1), std::string(kQuestion) + "  [Y/n]");
    // Yes at the second walk's last question: it ends, the reader it ran in ends, and the first
    // walk asks its own question after its first message.
    EXPECT_EQ(run.Snap(4).Row(1), std::string(kQuestion) + "  [Y/n]");
    EXPECT_EQ(ReaderSubject(run.Snap(5)), "Subject 2");
    EXPECT_EQ(run.Snap(6).Row(1), std::string(kQuestion) + "  [Y/n]");
    EXPECT_EQ(ListedNumbers(run.Snap(7)), Range(1, 5));
}

// A tag list edited by hand: the walk goes as far as the entries that follow the reading rule
// and ends cleanly at the first line that does not, however much follows it.
TEST(ListerWalk, ADamagedTagListEndsTheWalkCleanly) {
    std::string binary;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) binary += static_cast<char>((i * 37) % 251);
    const struct {
        const char *what;
        std::string fill;
        int questions;  // questions asked before the walk ends
    } cases[] = {
        {"garbage after two entries", "1\n1\n1\n2\ngarbage\n1\n1\n3\n", 2},
        {"blank and spaced lines", "  1\n\t2\n\n\n1\n3\n", 1},
        {"an entry of a line too long for its buffer", "1\n" + std::string(200, '3') + "\n", 2},
        {"three megabytes without a line end", "1\n1\n" + std::string(3 << 20, 'x'), 1},
        {"three megabytes of binary bytes", "1\n1\n" + binary, 1},
    };
    for (const auto &c : cases) {
        ListerSystem system = TagSystem();
        system.AddArea(1, "General");
        system.PostMany(1, 5);
        system.Resource("TAGFILL.TXT", c.fill);
        std::string keys = "\"s\" \"m\"";
        // "q" leaves a reader; a reader of a message that cannot be read returns at once, and
        // the question then passes over the "q".
        for (int i = 0; i < c.questions; ++i) keys += " \"q\" \"y\"";
        const auto run = system.RunList(keys + " snap \"q\"");
        EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 5)) << c.what;
        EXPECT_TRUE(run.Traced("finish")) << c.what;
        EXPECT_EQ(run.exit_code, 0) << c.what;
    }
}

TEST(ListerExport, AnEmptyTagListGivesTheHeadingAndStillTheDownload) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    const auto run = system.RunList("right down \"l\" enter snap");
    const std::string expected = std::string(kHeading) + "\r\n\r\n\r\n";
    EXPECT_EQ(system.fixture().Downloads(run), std::vector<std::string>{expected});
    EXPECT_TRUE(run.Traced("menu 32 \"/A /F=C:\\\\TAGMAILS.TXT /I /K=Z /N /Q /T\""));
    EXPECT_TRUE(run.Traced("download \"C:\\\\TAGMAILS.TXT\" \"downloads/TAGMAILS.TXT\""));
    EXPECT_EQ(harness::ReadWhole(system.fixture().root() / "downloads" / "TAGMAILS.TXT"),
              expected);
    EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 17)) << "then the list cycle";
    EXPECT_EQ(BarRow(run.Snap(1)), 1);
}

// The layout: the heading with the areas of the tagged messages, then each message as header
// line, empty line, its text as the host wrote it, and the end mark; in tag-list order, across
// areas; a line of 200 characters stays whole; the tag list stays as it was.
TEST(ListerExport, WritesTheTaggedMessagesInTheirOrder) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.AddArea(2, "Second Area");
    const std::string long_line(200, 'L');
    system.PostMany(1, 2);
    system.Post(1, {.from = "Bob Bee", .to = "Carl Cee", .subject = "Long",
                    .text = "First line\n" + long_line + "\nLast line\n"});
    system.Post(2, {.from = "Dan Doe", .to = "All", .subject = "Elsewhere",
                    .text = "No line end at the end"});
    system.Resource("TAGFILL.TXT", "2\n1\n");
    const auto run = system.RunList("down down \" \" up up \" \" \"s\" \"l\" enter \"q\"");
    EXPECT_EQ(TagList(system), Entries({{1, 3}, {1, 1}}) + "2\n1\n");
    const std::vector<std::string> downloads = system.fixture().Downloads(run);
    ASSERT_EQ(downloads.size(), 1u);
    const std::string &exported = downloads[0];
    EXPECT_EQ(exported, std::string(kHeading) + " - General, Second Area\r\n\r\n\r\n" +
                            Exported("Bob Bee", "Carl Cee", "Long",
                                     "First line\n" + long_line + "\nLast line\n") +
                            Standard(1) +
                            Exported("Dan Doe", "All", "Elsewhere",
                                     "No line end at the end\n"));
    EXPECT_NE(exported.find("\r\n" + long_line + "\r\n"), std::string::npos);
    EXPECT_TRUE(run.Traced("finish"));
}

// Entries whose message the caller may not read are left out, and the log says so once.
TEST(ListerExport, LeavesOutWhatCannotBeRead) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.AddArea(3, "Staff", "read_level = 100\n");
    system.AddCaller({.name = "Dan Doe"});
    system.PostMany(1, 2);
    system.Post(1, {.from = "Bob Bee", .to = "Carl Cee", .subject = "Secret", .is_private = true});
    system.PostMany(3, 1);
    system.Resource("TAGFILL.TXT",
                    "1\n2\n"     // readable
                    "1\n99\n"    // no such message
                    "7\n1\n"     // no such area
                    "3\n1\n"     // no read access
                    "1\n3\n"     // private between others
                    "1\n1\n");   // readable
    const auto run = system.RunList("\"s\" \"l\" enter \"q\"", "Dan Doe");
    EXPECT_EQ(system.fixture().Downloads(run),
              std::vector<std::string>{std::string(kHeading) + " - General\r\n\r\n\r\n" +
                                       Standard(2) + Standard(1)});
    std::vector<std::string> notes;
    for (const std::string &line : run.Logs()) {
        if (line.find("tagged messages") != std::string::npos) notes.push_back(line);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Export of the tagged messages: 4 entries left out, not readable "
                         "(the first: area 1 message 99)"}));
}

// The heading names the areas of the messages the export holds, not those of entries left out:
// an area the caller may read whose tagged messages are gone or private to others is no area
// of the export.
TEST(ListerExport, TheHeadingNamesOnlyTheAreasOfTheMessagesItHolds) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.AddArea(2, "Second Area");
    system.AddArea(4, "Third Area");
    system.AddCaller({.name = "Dan Doe"});
    system.PostMany(1, 1);
    system.Post(2, {.from = "Bob Bee", .to = "Carl Cee", .subject = "Secret", .is_private = true});
    system.PostMany(4, 1);
    system.Resource("TAGFILL.TXT",
                    "2\n1\n"     // private between others
                    "2\n7\n"     // no such message
                    "1\n1\n"     // readable
                    "4\n9\n"     // no such message, in an area with a readable one after it
                    "4\n1\n");   // readable
    const auto run = system.RunList("\"s\" \"l\" enter \"q\"", "Dan Doe");
    EXPECT_EQ(system.fixture().Downloads(run),
              std::vector<std::string>{std::string(kHeading) +
                                       " - General, Third Area\r\n\r\n\r\n" + Standard(1) +
                                       Standard(1)});
}

// When the host cannot write MSGTMP (here a directory stands in its place) a message gives its
// header and end mark only, never the text another message left there.
TEST(ListerExport, WithoutMessageTextOnlyHeaderAndEndMark) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 2);
    std::filesystem::create_directories(system.fixture().HostPath("C:\\MSGTMP"));
    const auto run = system.RunList("\" \" \"l\" enter \"q\"");
    EXPECT_EQ(system.fixture().Downloads(run),
              std::vector<std::string>{std::string(kHeading) +
                                       " - General\r\n\r\n\r\nAnn Able => All: Subject 1\r\n\r\n" +
                                       "\r\n=== <EOM> ===\r\n\r\n"});
}

TEST(ListerExport, AnExportFileThatCannotBeCreatedGivesNoDownload) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    std::filesystem::create_directories(system.fixture().HostPath(kExportFile));
    const auto run = system.RunList("right \" \" \"l\" snap \"q\"");
    EXPECT_TRUE(run.TraceStarting("menu 32").empty());
    EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 17));
    EXPECT_TRUE(run.Logged("Export of the tagged messages: C:\\TAGMAILS.TXT cannot be created"));
    EXPECT_TRUE(run.Traced("finish"));
}

// Print: PRINTER.INI's prefix, the same text as the export, its trailer; only from the local
// keyboard; then the list cycle.
TEST(ListerPrint, PrefixTextAndTrailer) {
    const struct {
        const char *what;
        std::string printer_ini;
        std::string before, after;  // around the heading and the messages
    } cases[] = {
        {"a prefix and a trailer", "C:\\PRINT.TXT\n<prefix>\n<trailer>\n", "<prefix>\r\n",
         "<trailer>\r\n"},
        // An empty line 2: the heading starts at the first byte of the print output.
        {"an empty prefix and a form feed", "C:\\PRINT.TXT\n\n\f\n", "", "\f\r\n"},
        // An empty line 3 is written as read: its line end.
        {"an empty trailer", "C:\\PRINT.TXT\n<prefix>\n\n", "<prefix>\r\n", "\r\n"},
        {"no line ends", "C:\\PRINT.TXT\n<prefix>\n<trailer>", "<prefix>\r\n", "<trailer>"},
        {"only the path", "C:\\PRINT.TXT", "", ""},
    };
    for (const auto &c : cases) {
        ListerSystem system = TagSystem();
        system.AddArea(1, "General");
        system.PostMany(1, 40);
        system.Resource("PRINTER.INI", c.printer_ini);
        const auto run = system.RunList("right \" \" \"p\" snap \"q\"");
        EXPECT_EQ(system.fixture().ReadFile(kPrintFile),
                  c.before + kHeading + " - General\r\n\r\n\r\n" + Standard(18) + c.after)
            << c.what;
        EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 17)) << c.what;
        EXPECT_TRUE(run.TraceStarting("menu 32").empty()) << c.what;
        EXPECT_TRUE(run.Traced("finish")) << c.what;
    }
}

TEST(ListerPrint, OnlyFromTheLocalKeyboard) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    const auto run = system.RunList(
        "remote right down \" \" snap \"p\" \"P\" snap local \"P\" snap", "", {"--remote"});
    EXPECT_EQ(run.Snap(2).Text(), run.Snap(1).Text()) << "from the remote line nothing happens";
    EXPECT_EQ(BarRow(run.Snap(2)), 0) << "the tag text is still on the bar's row";
    EXPECT_NE(system.fixture().ReadFile(kPrintFile).find(Standard(19)), std::string::npos);
    EXPECT_EQ(ListedNumbers(run.Snap(3)), Range(1, 17));
}

// Print fails silently for the caller: nothing printed, the list cycle all the same.
TEST(ListerPrint, FailuresPrintNothing) {
    const struct {
        const char *what;
        bool printer_ini;
        bool path_blocked;
        const char *logged;
    } cases[] = {
        {"PRINTER.INI missing", false, false, nullptr},
        {"the print path cannot be opened", true, true,
         "Print of the tagged messages: C:\\PRINT.TXT cannot be opened"},
    };
    for (const auto &c : cases) {
        ListerSystem system = TagSystem();
        system.AddArea(1, "General");
        system.PostMany(1, 40);
        if (!c.printer_ini) system.RemoveResource("PRINTER.INI");
        if (c.path_blocked) {
            std::filesystem::create_directories(system.fixture().HostPath(kPrintFile));
        }
        const auto run = system.RunList("right \" \" \"p\" snap \"q\"");
        EXPECT_FALSE(std::filesystem::is_regular_file(system.fixture().HostPath(kPrintFile)))
            << c.what;
        EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 17)) << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(run.Logged(c.logged)) << c.what;
        }
        EXPECT_TRUE(run.Traced("finish")) << c.what;
    }
}

TEST(ListerTag, WithoutTagIniTheListerEnds) {
    ListerSystem system = TagSystem();
    system.AddArea(1, "General");
    system.PostMany(1, 5);
    system.RemoveResource("TAG.INI");
    const auto run = system.RunList("\" \" snap enter");
    EXPECT_NE(run.Snap(1).Text().find("D:\\PB\\PEX\\PELLIX\\TAG.INI not found."),
              std::string::npos);
    EXPECT_EQ(TagList(system), "");
    EXPECT_FALSE(run.Traced("script-end"));
    EXPECT_FALSE(run.Traced("finish"));
}

}  // namespace
}  // namespace lister_test
