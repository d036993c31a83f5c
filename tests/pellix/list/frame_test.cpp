// frame_test.cpp - the list frame: area box, marker characters, header and footers, fill rows.
#include <gtest/gtest.h>

#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

// The tests give an area one message, write the resource texts that describe the frame, run the
// list with the key word "snap", and check the captured screen for text and attributes. Each test
// or table case builds a lister system of its own, so resources written for one case do not reach
// the next. The resources are read by line position: Lister2 puts five column titles, the box
// label and the fill character's decimal code before the eight attributes, so a line added or
// dropped shifts the meaning of those after it.
std::string Lister2(const std::string &label, const std::string &fill) {
    return "Nr\nFrom\nTo\nSubject\nDate\n" + label + "\n" + fill + "\n9\n10\n11\n12\n13\n14\n15\n11\n";
}

// Where the area box's brackets are on row 2 (columns from 1), for a name and label.
struct BoxCase {
    std::string name;
    std::string label;
    // This is 80 minus the length of the shown text, as the box ends in column 79: "[ Area:
    // General ]" has 17 characters and opens in column 63.
    int open_column;
    std::string shown; // the box's text
};

TEST(ListerFrame, AreaBoxEndsInColumn79) {
    const std::string long_label(50, 'L');
    // Uncut, the box would take 2 + 50 + 1 + 40 + 2 = 95 columns. Of the 79 there are, 55 go to
    // label, brackets and blanks, which leaves 24 for the name.
    const std::string long_name(40, 'N');
    const BoxCase cases[] = {
        {std::string(30, 'A'), "Forum:", 39, "[ Forum: " + std::string(30, 'A') + " ]"},
        {"General", "Area:", 63, "[ Area: General ]"},
        {"General", "", 68, "[  General ]"},
        // Too long together: the name is cut so that the box starts in column 1.
        {long_name, long_label, 1, "[ " + long_label + " " + std::string(24, 'N') + " ]"},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, c.name);
        system.PostMany(1, 1);
        system.Resource("LISTER2.INI", Lister2(c.label, "196"));
        const auto run = system.RunList("snap");
        // The line character takes several bytes in UTF-8, so a byte offset into the row would not
        // be a column; cell i is column i + 1.
        const std::vector<std::string> cells = Cells(run.Snap(1).Row(2));
        std::string box;
        for (size_t i = static_cast<size_t>(c.open_column - 1); i < 79; ++i) box += cells[i];
        EXPECT_EQ(box, c.shown) << c.name;
        EXPECT_EQ(cells[78], "]");
        EXPECT_EQ(cells[79], "─");
        EXPECT_EQ(run.Snap(1).Attribute(c.open_column, 2), 9);
        // The text attribute begins right after the bracket and its blank. With the empty label
        // this cell is the blank before the name.
        EXPECT_EQ(run.Snap(1).Attribute(c.open_column + 2, 2), 15);
    }
}

TEST(ListerFrame, FillCharacterFillsRowsTwoFourAndTwentyTwo) {
    const struct {
        const char *code;
        const char *cell;
    } cases[] = {{"196", "─"}, {"61", "="}, {"205", "═"}};
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.PostMany(1, 1);
        system.Resource("LISTER2.INI", Lister2("Area:", c.code));
        const auto run = system.RunList("snap");
        // A cell may be several bytes long, so the row is joined from strings; std::string(80, c)
        // repeats a single byte.
        std::string full;
        for (int i = 0; i < 80; ++i) full += c.cell;
        EXPECT_EQ(run.Snap(1).Row(4), full) << c.code;
        EXPECT_EQ(run.Snap(1).Row(22), full) << c.code;
        // Row 2 also holds the box, from column 63 on here, so only its first cell is compared.
        EXPECT_EQ(Cells(run.Snap(1).Row(2))[0], c.cell) << c.code;
        EXPECT_EQ(run.Snap(1).Attribute(40, 22), 9);
    }
}

TEST(ListerFrame, MarkersSwitchAttributesAndTakeNoColumn) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 1);
    // The literal is split after \xF8 because B is a hex digit too and would be read as part of
    // the escape.
    system.Resource("LISTER.INI", "Mail list\n^Q~uit now\nA\xF8" "B~C\n1\n15\n11\n14\n");
    const auto run = system.RunList("snap");
    const harness::Screen &screen = run.Snap(1);
    EXPECT_EQ(screen.Row(1), "Mail list");
    // ANSI background 1 is red: PC attribute 0x47.
    EXPECT_EQ(screen.Attribute(1, 1), 0x47) << "before any marker: default on the background";
    EXPECT_EQ(screen.Row(23), "Quit now");
    EXPECT_EQ(screen.Attribute(1, 23), 15);
    EXPECT_EQ(screen.Attribute(2, 23), 14);
    EXPECT_EQ(screen.Row(24), "ABC");
    EXPECT_EQ(screen.Attribute(1, 24), 14) << "row 24 begins in the attribute row 23 left";
    EXPECT_EQ(screen.Attribute(2, 24), 11);
    EXPECT_EQ(screen.Attribute(3, 24), 14);
    EXPECT_EQ(screen.Attribute(80, 24), 0x47) << "the background of line 4 fills the row";
}

TEST(ListerFrame, HeaderAndFootersAreCutAtColumnEighty) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 1);
    // 110 visible characters each; the markers take no column.
    const std::string header = std::string(75, 'H') + "^" + std::string(35, 'h');
    const std::string footer = std::string(40, 'F') + "~" + std::string(70, 'f');
    // The marker stands just before the last column, so column 80 shows both that the marker took
    // no room and that its attribute still applies there.
    const std::string last = std::string(79, 'L') + "\xF8" + std::string(31, 'l');
    system.Resource("LISTER.INI", header + "\n" + footer + "\n" + last + "\n1\n15\n11\n14\n");
    const auto run = system.RunList("snap");
    const harness::Screen &screen = run.Snap(1);
    EXPECT_EQ(screen.Row(1), std::string(75, 'H') + std::string(5, 'h')) << screen.Text();
    EXPECT_EQ(screen.Row(23), std::string(40, 'F') + std::string(40, 'f'));
    EXPECT_EQ(screen.Row(24), std::string(79, 'L') + "l") << "row 24 never scrolls the screen";
    EXPECT_EQ(screen.Attribute(80, 24), 11);
    EXPECT_EQ(Cells(screen.Row(2))[0], "─") << "nothing wrapped onto row 2";
    EXPECT_EQ(Cells(screen.Row(22))[0], "─") << "nor did the screen move up";
}

TEST(ListerFrame, EmptyHeaderLeavesRowOneInTheBackgroundColour) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 1);
    system.Resource("LISTER.INI", "\n^Q~uit\n\n4\n15\n11\n14\n");
    const auto run = system.RunList("snap");
    EXPECT_EQ(run.Snap(1).Row(1), "");
    // ANSI background 4 is blue: PC attribute 0x17.
    for (int column : {1, 40, 80}) EXPECT_EQ(run.Snap(1).Attribute(column, 1), 0x17);
}

TEST(ListerFrame, ColumnTitlesStandAtTheirColumns) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 1);
    const auto run = system.RunList("snap");
    const std::string &titles = run.Snap(1).Row(3);
    // substr counts from 0, so offsets 0, 6, 25, 46 and 73 are columns 1, 7, 26, 47 and 74.
    EXPECT_EQ(titles.substr(0, 2), "Nr");
    EXPECT_EQ(titles.substr(6, 4), "From");
    EXPECT_EQ(titles.substr(25, 2), "To");
    EXPECT_EQ(titles.substr(46, 7), "Subject");
    EXPECT_EQ(titles.substr(73, 4), "Date");
    EXPECT_EQ(run.Snap(1).Attribute(74, 3), 14);
}

}  // namespace
}  // namespace lister_test
