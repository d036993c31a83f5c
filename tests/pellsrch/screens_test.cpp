// screens_test.cpp - what the caller sees of the search and every way out: the two screens and
// their files, the start and result texts with their colours, the spinner, a missing area or
// file, an empty search text, and the lister's search key.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/pellsrch/search_system.h"

namespace search_test {
namespace {

namespace fs = std::filesystem;

// Plays key scripts against the search program and checks what a caller would see. Each test gets
// a fresh SearchSystem, posts messages or changes resource files first, then runs the program;
// "snap" in the keys keeps a screen, and snaps are numbered from 1. The checks read those screens,
// the final screen, the log, the trace and the tag list left on disk. Runs within one test share
// the same files, so loops either clear what the last run left or build a new system per row.
class Screens : public ::testing::Test {
protected:
    SearchSystem system_;
};

// The word "gull" is only in the message text, so the tag list tells which choice was taken: an
// entry means text and header, an empty list means header only. With two choices an even number of
// steps comes back to the start: "left left" from 1 goes to 2 and back to 1, while three tabs end
// on 2.
TEST_F(Screens, TheChoiceStartsOnLineNineAndWrapsBothWays) {
    const uint32_t in_text = system_.Post(1, {.text = "a gull"});
    struct {
        const char *first_choice;
        const char *keys;  // before the search text
        bool text_too;
    } cases[] = {
        {"1", "enter", false},
        {"1", "down enter", true},
        {"1", "up enter", true},      // from the first up to the second
        {"1", "left left enter", false},
        {"1", "tab tab tab \" \"", true},
        {"1", "\"x\" bksp \"5\"", true},
        {"2", "enter", true},
        {"2", "right enter", false},  // from the second on to the first
        {"7", "enter", false},        // outside 1 and 2: the first
    };
    for (const auto &c : cases) {
        // The rows share one system, so hits from an earlier row would otherwise still be in the
        // list when this one is checked.
        fs::remove(system_.fixture().HostPath(kTagList));
        system_.Resource("SEARCH.INI", SearchIni(c.first_choice));
        system_.Run({.keys = std::string(c.keys) + " \"gull\" enter enter"});
        EXPECT_EQ(system_.TagList(), c.text_too ? Entries(1, {in_text}) : "")
            << c.first_choice << ": " << c.keys;
    }
}

TEST_F(Screens, TheChoiceDrawsTheHighlightedLabelOverTheSearchScreen) {
    const harness::RunResult run = system_.Run({.keys = "snap down snap enter snap"});
    const harness::Screen &first = run.Snap(1);
    EXPECT_EQ(first.Row(1), "Search screen");
    // Screen columns count from 1 and string positions from 0, hence the minus 1.
    EXPECT_EQ(first.Row(kLabelRow[0]).substr(kLabelColumn - 1), "Header only");
    EXPECT_EQ(first.Attribute(kLabelColumn, kLabelRow[0]), kLabelHighlight);
    const harness::Screen &second = run.Snap(2);
    EXPECT_EQ(second.Attribute(kLabelColumn, kLabelRow[0]), kLabelNormal);
    EXPECT_EQ(second.Row(kLabelRow[1]).substr(kLabelColumn - 1), "Text and header");
    EXPECT_EQ(second.Attribute(kLabelColumn, kLabelRow[1]), kLabelHighlight);
    EXPECT_EQ(run.Snap(3).Row(1), "Find screen");
    EXPECT_TRUE(run.Traced("menu 5 \"__SEARCH\""));
    EXPECT_TRUE(run.Traced("menu 5 \"__FIND\""));
}

// The three lines are the field's row, column and colour. Position 19 in the row's string is
// column 20, and the four letters of the word take columns 20 to 23, so the two colour checks
// cover its first and last letter. The text typed in lower case shows in capitals.
TEST_F(Screens, FindIniPlacesAndColoursTheInputField) {
    system_.Resource("FIND.INI", "10\n20\n14\n");
    const harness::RunResult run = system_.Run({.keys = "enter \"tide\" snap enter enter"});
    const harness::Screen &typing = run.Snap(1);
    EXPECT_EQ(typing.Row(10).substr(19), "TIDE");
    EXPECT_EQ(typing.Attribute(20, 10), 14);
    EXPECT_EQ(typing.Attribute(23, 10), 14);
}

TEST_F(Screens, TheSearchShowsItsTextThenTheSpinnerThenTheCount) {
    // The word goes into messages 0, 10, 20, 30 and 40, which gives the 5 hits expected below.
    for (int i = 0; i < 50; ++i) system_.Post(1, {.text = i % 10 == 0 ? "a mast" : "a sail"});
    const harness::RunResult run = system_.Search("mast");
    const harness::Screen &result = run.Snap(1);
    // The spinner turns once for every message examined: the 50th turn shows its second
    // character.
    EXPECT_EQ(result.Row(1), "'MAST' ... \\");
    // In "'MAST' ... \" the quotes are in columns 1 and 6, the word in 2 to 5 and the spinner in
    // 12, so these four checks cover each part that has its own colour.
    EXPECT_EQ(result.Attribute(1, 1), kColor7);
    EXPECT_EQ(result.Attribute(2, 1), kColor3);
    EXPECT_EQ(result.Attribute(6, 1), kColor7);
    EXPECT_EQ(result.Attribute(12, 1), kColor6);
    EXPECT_EQ(result.Row(2), "");
    EXPECT_EQ(result.Row(3), std::string("5 ") + kFoundText);
    EXPECT_EQ(result.Attribute(1, 3), kColor3);
    EXPECT_EQ(result.Attribute(3, 3), kColor7);
}

// The characters repeat every four messages: 203 leaves 3 after division by 4, so it ends on the
// third, "-". With the word in every 1000th message only the first one is a hit, which shows that
// messages without a hit turn the spinner too.
TEST_F(Screens, TheSpinnerTurnsOncePerMessageExamined) {
    const struct {
        int messages;
        const char *shown;  // the spinner's character after the last message
    } rows[] = {{1, "|"}, {2, "\\"}, {3, "-"}, {4, "/"}, {5, "|"}, {203, "-"}};
    for (const auto &row : rows) {
        // A new system per row keeps the message count exact; in a shared one the rows would add
        // up.
        SearchSystem system;
        system.PostMany(1, row.messages, "mast", 1000);
        const harness::RunResult run = system.Search("mast");
        EXPECT_EQ(run.Snap(1).Row(1), std::string("'MAST' ... ") + row.shown) << row.messages;
    }
}

// The letter, Esc and the space come before the first snap, which must still show the result. No
// script-end in the trace means the program ended by itself and not because the keys ran out.
TEST_F(Screens, TheResultWaitsForEnterOnly) {
    const harness::RunResult run =
        system_.Run({.keys = "enter \"x\" enter \"q\" esc \" \" snap enter snap"});
    EXPECT_EQ(run.Snap(1).Row(3), kNothingText);
    EXPECT_TRUE(run.TraceStarting("script-end").empty()) << "ended by Enter";
}

TEST_F(Screens, AreaZeroShowsItsErrorAndEndsAtOnce) {
    system_.AddCaller({.name = "Cid Cole", .area = 0});
    const harness::RunResult run = system_.Run({.keys = "snap", .user = "Cid Cole"});
    EXPECT_EQ(run.End().Row(3), "Error accessing message area!");
    EXPECT_EQ(run.End().Attribute(1, 3), kColor6);
    // No menu 5 call means that neither the search screen nor the find screen was shown.
    EXPECT_TRUE(run.TraceStarting("menu 5").empty());
    EXPECT_TRUE(run.TraceStarting("script-end").empty()) << "no wait";
    EXPECT_FALSE(system_.fixture().Exists(kTagList));
}

// Area 9 was never added, so it cannot be opened. Area 5 exists but asks for read level 100, which
// Cid Cole does not have; the sysop's level of 255 is enough for the last run.
TEST_F(Screens, AnAreaThatCannotBeSearchedEndsWithALogLineAndNothingShown) {
    system_.AddArea(5, "Staff", "read_level = 100\n");
    system_.Post(5, {.text = "staff only"});
    struct {
        const char *area;
        const char *logged;
    } cases[] = {
        {"9", "Pellix Search: Unable to access area 9"},
        {"5", "Pellix Search: No read access to area 5"},
    };
    system_.AddCaller({.name = "Cid Cole"});
    for (const auto &c : cases) {
        // The area number is the tenth argument, so nine empty ones must stand before it.
        const std::vector<std::string> args = {"", "", "", "", "", "", "", "", "", c.area};
        const harness::RunResult run =
            system_.Run({.keys = "enter \"staff\" enter enter", .args = args, .user = "Cid Cole"});
        EXPECT_TRUE(run.Logged(c.logged)) << run.log;
        for (int row = 1; row <= 24; ++row) EXPECT_EQ(run.End().Row(row), "") << c.area;
        EXPECT_TRUE(run.TraceStarting("menu 5").empty()) << c.area;
        EXPECT_FALSE(system_.fixture().Exists(kTagList)) << c.area;
    }
    // The sysop may read the staff area.
    system_.Run({.keys = "down enter \"staff\" enter enter",
                 .args = {"", "", "", "", "", "", "", "", "", "5"}});
    EXPECT_EQ(system_.TagList(), Entries(5, {1}));
}

// Each file is missed at a different point, and the keys differ accordingly: SEARCH.INI before the
// choice, FIND.INI after it, FOUND.INI only once the search has run. By then the hit is already in
// the tag list, so the last row expects an entry.
TEST_F(Screens, AMissingFileIsNamedAndEndsAfterEnter) {
    struct {
        const char *file;
        const char *keys;
        std::string entries;  // the tag list afterwards
    } cases[] = {
        {"SEARCH.INI", "snap enter", ""},
        {"FIND.INI", "enter snap enter", ""},
        {"FOUND.INI", "down enter \"rope\" enter snap enter", Entries(1, {1})},
    };
    for (const auto &c : cases) {
        SearchSystem system;
        system.Post(1, {.text = "a rope"});
        system.RemoveResource(c.file);
        const harness::RunResult run = system.Run({.keys = c.keys});
        const std::string shown = run.Snap(1).Text();
        EXPECT_NE(shown.find(std::string("No access to ") + kPellixDir + c.file + "."),
                  std::string::npos)
            << c.file << "\n" << shown;
        EXPECT_TRUE(run.TraceStarting("script-end").empty()) << c.file << " ended after Enter";
        EXPECT_EQ(system.TagList(), c.entries) << c.file;
    }
}

TEST_F(Screens, ATagListThatCannotBeOpenedIsNamed) {
    // A directory under the list's name makes opening it as a file fail.
    fs::create_directories(system_.fixture().HostPath(kTagList));
    const harness::RunResult run = system_.Run({.keys = "enter \"x\" enter snap enter"});
    EXPECT_NE(run.Snap(1).Text().find(std::string("No access to ") + kTagList + "."),
              std::string::npos)
        << run.Snap(1).Text();
}

// The second Enter confirms the empty field. The find screen has been shown by then, but the entry
// already in the tag list must survive.
TEST_F(Screens, AnEmptySearchTextEndsAtOnce) {
    system_.fixture().WriteFile(kTagList, "1\n1\n");
    const harness::RunResult run = system_.Run({.keys = "enter enter \"x\""});
    EXPECT_EQ(system_.TagList(), "1\n1\n");
    EXPECT_FALSE(run.TraceStarting("end PELLSRCH.PEX").empty());
    EXPECT_NE(run.End().Text().find("Find screen"), std::string::npos) << run.End().Text();
}

// The lister's "s" runs the search under the name "__SEARCH" in the current area; its hits are
// in the tag list the lister emptied at its start.
TEST_F(Screens, TheListersSearchKeyRunsItInTheCurrentArea) {
    system_.fixture().InstallPlugin("PELLIX.PEX");
    const std::string choice = "Up\nDown\nLeave\n7\n112\n10\n10\n10\n11\n10\n12\n1\n";
    system_.Resource("ORDER.INI", choice);
    system_.Resource("NOMSG.INI", choice);
    system_.Resource("LISTER.INI", "List\n^Q~uit\n^?~ Help\n1\n15\n11\n14\n");
    system_.Resource("LISTER2.INI", "Nr\nFrom\nTo\nSubject\nDate\nArea:\n196\n9\n10\n11\n12\n13\n"
                                    "14\n15\n11\n");
    system_.Resource("LISTER3.INI", "3\n11\n10\n14\n7\n15\n15\n31\n31\n31\n31\n31\n30\n30\n");
    system_.Resource("DATE.INI", "???\nJan\nFeb\nMar\nApr\nMay\nJun\nJul\nAug\nSep\nOct\nNov\n"
                                 "Dec\n");
    // An old entry for message 99 shows that the list really is emptied: only the new hit may be
    // left at the end.
    system_.fixture().WriteFile(kTagList, "1\n99\n");
    const uint32_t hit = system_.Post(1, {.subject = "Anchor chain"});
    system_.Post(1, {.subject = "Other"});
    // The first Enter answers the lister's opening choice and the one after "s" takes header only,
    // which is enough because "Anchor" is in the subject. The last snap, taken after the result is
    // confirmed, must show the lister again.
    const harness::RunResult run = system_.Run(
        {.keys = "enter \"s\" enter \"anchor\" enter snap enter snap \"q\"", .program = "pellix"});
    EXPECT_TRUE(run.Traced("menu 60 \"__SEARCH\"")) << run.log;
    EXPECT_TRUE(run.Traced("start __SEARCH.PEX"));
    EXPECT_EQ(run.Snap(1).Row(3), std::string("1 ") + kFoundText);
    EXPECT_EQ(system_.TagList(), Entries(1, {hit}));
    EXPECT_EQ(run.Snap(2).Row(1), "List");
}

}  // namespace
}  // namespace search_test
