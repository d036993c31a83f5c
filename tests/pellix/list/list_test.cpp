// list_test.cpp - what the list shows: its rows, who sees private messages, the caller's colours,
// long numbers, month texts and the two orders.
#include <gtest/gtest.h>

#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

// Messages are posted into a fresh lister system, the list is driven by a string of keys, and the
// screens captured at each "snap", numbered from 1, are compared with the expected rows, bar
// position and attributes. RunList comes out in the ascending list, while Run starts at the order
// screen, where "down enter" picks the descending one. List row n stands on screen row n + 4, and
// a full page has 17 rows. Expected colours are looked up in kListAttr by line number: 1 to 5 for
// an ordinary row, 6 and 7 for the caller as sender and addressee, 8 to 12 for the light bar, 13
// and 14 for the caller on the bar.
constexpr const char *kCaller = "Dan Doe";
constexpr const char *kAlias = "Dandy";

// Area 1 and the caller with name and alias.
void AddAreaAndCaller(ListerSystem &system) {
    system.AddArea(1, "General");
    system.AddCaller({.name = kCaller, .alias = kAlias});
}

TEST(ListerList, RowShowsNumberSenderAddresseeSubjectAndDate) {
    ListerSystem system;
    system.AddArea(1, "General");
    // Sender, addressee and subject are all longer than their columns, so this row shows the cut
    // in each field; the second message shows the same fields padded.
    system.Post(1, {.from = "Bartholomew Featherstonehaugh",
                    .to = "Christopher Wolstenholme-Smythe",
                    .subject = "A subject that is much longer than the column allows",
                    .day = 7,
                    .month = 3});
    system.Post(1, {.from = "Al", .to = "Bo", .subject = "Hi", .day = 28, .month = 12});
    const auto run = system.RunList("snap");
    const harness::Screen &screen = run.Snap(1);
    EXPECT_EQ(screen.Row(5), RowText(1, "Bartholomew Featherstonehaugh",
                                     "Christopher Wolstenholme-Smythe",
                                     "A subject that is much longer than the column allows", 7,
                                     "Mar"));
    EXPECT_EQ(screen.Row(6), RowText(2, "Al", "Bo", "Hi", 28, "Dec"));
    EXPECT_EQ(screen.Row(7), "");
    // Light bar on row 1, ordinary attributes on row 2, piece by piece.
    const int bar_columns[] = {1, 7, 26, 47, 74};
    // Both tables run in field order: number, sender, addressee, subject, date. The index i
    // therefore names the same field in each table and in the columns above.
    const int bar_lines[] = {8, 9, 10, 11, 12};
    const int row_lines[] = {1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(screen.Attribute(bar_columns[i], 5), kListAttr[bar_lines[i]]) << i;
        EXPECT_EQ(screen.Attribute(bar_columns[i], 6), kListAttr[row_lines[i]]) << i;
    }
    EXPECT_EQ(screen.Attribute(80, 6), kListAttr[5]) << "the date attribute clears the row end";
}

// Private messages: who sees them. Messages 1 to 5, of which 2 and 4 are private.
struct PrivateCase {
    const char *user; // empty: the sysop
    // These two take numbers 2 and 4, between public messages, so a hidden one would leave a
    // visible hole if its row were not closed up.
    Msg second, fourth;
    std::vector<long> listed;
};

TEST(ListerList, PrivateMessagesOfOthersAreHiddenWithoutAGap) {
    const Msg others = {.from = "Bob Bee", .to = "Carl Cee", .is_private = true};
    // The alias is in lower case here and the caller's name below in capitals: names match without
    // regard to case.
    const Msg to_alias = {.from = "Bob Bee", .to = "dandy", .is_private = true};
    const Msg from_caller = {.from = "DAN DOE", .to = "Carl Cee", .is_private = true};
    const Msg to_caller = {.from = "Bob Bee", .to = "Dan Doe", .is_private = true};
    const Msg from_alias = {.from = "Dandy", .to = "Carl Cee", .is_private = true};
    const PrivateCase cases[] = {
        {kCaller, others, others, {1, 3, 5}},
        {kCaller, to_alias, others, {1, 2, 3, 5}},
        {kCaller, from_caller, to_caller, {1, 2, 3, 4, 5}},
        {kCaller, others, from_alias, {1, 3, 4, 5}},
        {"", others, others, {1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        AddAreaAndCaller(system);
        system.Post(1, {});
        system.Post(1, c.second);
        system.Post(1, {});
        system.Post(1, c.fourth);
        system.Post(1, {});
        const auto run = system.RunList("snap", c.user);
        EXPECT_EQ(ListedNumbers(run.Snap(1)), c.listed) << c.user << " " << c.second.to;
        // This is the first row after the list: three listed messages fill rows 5 to 7, so row 8
        // must be empty.
        EXPECT_EQ(run.Snap(1).Row(5 + static_cast<int>(c.listed.size())), "");
    }
}

TEST(ListerList, OnlyPrivateMessagesOfOthersShowTheNoMessageScreen) {
    ListerSystem system;
    AddAreaAndCaller(system);
    system.Post(1, {.from = "Bob Bee", .to = "Carl Cee", .is_private = true});
    system.Post(1, {.from = "Carl Cee", .to = "Bob Bee", .is_private = true});
    // No keys are needed, as there is no list to move in: the area holds messages, but none this
    // caller may see.
    const auto run = system.RunList("", kCaller);
    EXPECT_TRUE(run.Traced("menu 5 \"__NOMSG\""));
}

// The caller's name or alias as sender or addressee takes the caller's colours.
TEST(ListerList, CallerInTheCallersColours) {
    ListerSystem system;
    AddAreaAndCaller(system);
    system.Post(1, {.from = "dan doe", .to = "All"});     // 1: sender by name
    system.Post(1, {.from = "Bob Bee", .to = "DANDY"});   // 2: addressee by alias
    system.Post(1, {.from = "Dandy", .to = "Dan Doe"});   // 3: both
    // "Dan" begins both the caller's name and his alias, so this row fails if a partial match is
    // taken for the caller.
    system.Post(1, {.from = "Bob Bee", .to = "Dan"});     // 4: neither
    // The first screen has the bar on row 1, the second on row 3, so each of these rows is seen
    // both with and without the bar.
    const auto run = system.RunList("snap down down snap", kCaller);
    const harness::Screen &first = run.Snap(1);
    const struct {
        int row;
        int sender, addressee;
    } rows[] = {{1, 13, 10}, {2, 2, 7}, {3, 6, 7}, {4, 2, 3}};
    for (const auto &r : rows) {
        EXPECT_EQ(first.Attribute(7, r.row + 4), kListAttr[r.sender]) << "row " << r.row;
        EXPECT_EQ(first.Attribute(26, r.row + 4), kListAttr[r.addressee]) << "row " << r.row;
    }
    const harness::Screen &on_bar = run.Snap(2);
    EXPECT_EQ(on_bar.Attribute(7, 7), kListAttr[13]);
    EXPECT_EQ(on_bar.Attribute(26, 7), kListAttr[14]);
    EXPECT_EQ(on_bar.Attribute(7, 5), kListAttr[6]) << "row 1 drawn again as an ordinary row";
}

// A caller without an alias is not the empty sender or addressee of a message: a private message
// to nobody stays hidden, and an empty sender is not drawn in the caller's colour.
TEST(ListerList, AnEmptyAliasIsNobodysName) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.AddCaller({.name = "Eve Enn"});
    system.Post(1, {.from = "", .to = "All"});                       // 1: shown
    system.Post(1, {.from = "Bob Bee", .to = "", .is_private = true}); // 2: hidden
    system.Post(1, {.from = "Bob Bee", .to = "All"});                // 3: shown
    const auto run = system.RunList("down snap", "Eve Enn");
    EXPECT_EQ(ListedNumbers(run.Snap(1)), (std::vector<long>{1, 3}));
    EXPECT_EQ(run.Snap(1).Attribute(7, 5), kListAttr[2]);
}

TEST(ListerList, NumbersOfMoreThanFiveDigitsWidenTheRow) {
    ListerSystem system;
    // The last argument is the number the area's first message gets. Six digits are one more than
    // the number field holds, so the fields after it start one column further right.
    system.AddArea(1, "General", "", 123456);
    system.Post(1, {.from = "Al", .to = "Bo", .subject = "Hi", .day = 1, .month = 2});
    system.Post(1, {.from = "Al", .to = "Bo", .subject = "Ho", .day = 2, .month = 2});
    const auto run = system.RunList("down snap");
    EXPECT_EQ(run.Snap(1).Row(5), RowText(123456, "Al", "Bo", "Hi", 1, "Feb"));
    EXPECT_EQ(run.Snap(1).Row(6), RowText(123457, "Al", "Bo", "Ho", 2, "Feb"));
    EXPECT_EQ(BarRow(run.Snap(1)), 2);
}

TEST(ListerList, NumbersOfSevenDigitsAndMoreTakeTheirRoomFromTheSender) {
    const struct {
        // With six digits the addressee starts in column 27, and it stays there for longer
        // numbers. For 1234567, 7 digits, a blank, 17 characters of the sender and a blank make 26
        // columns; for ten digits it is 10 + 1 + 14 + 1.
        uint32_t first;
        const char *sender_shown;  // of "Bartholomew Feathers" (20 characters)
    } rows[] = {
        {1234567, "Bartholomew Feath "},  // the sender's field one narrower: 17 shown
        {2147483600, "Bartholomew Fe "},  // ten digits: four narrower, 14 shown
    };
    for (const auto &row : rows) {
        ListerSystem system;
        system.AddArea(1, "General", "", row.first);
        system.Post(1, {.from = "Bartholomew Feathers", .to = "Bo", .subject = "Hi", .day = 1,
                        .month = 2});
        system.Post(1, {.from = "Al", .to = "Bo", .subject = "Ho", .day = 2, .month = 2});
        const auto run = system.RunList("down snap");
        const harness::Screen &screen = run.Snap(1);
        const std::string number = std::to_string(row.first);
        const std::string expected = number + " " + row.sender_shown;
        EXPECT_EQ(screen.Row(5).substr(0, expected.size()), expected) << screen.Row(5);
        // Addressee, subject and date stand where a six-digit number puts them; the date ends in
        // column 80.
        EXPECT_EQ(screen.Row(5).substr(26),
                  RowText(123456, "Al", "Bo", "Hi", 1, "Feb").substr(26))
            << screen.Row(5);
        // rfind with position 0 can match only at the start of the row, so this asks whether the
        // row begins with the number and "Al".
        EXPECT_EQ(screen.Row(6).rfind(std::to_string(row.first + 1) + " Al", 0), 0u)
            << "nothing wrapped onto the next row: " << screen.Row(6);
        EXPECT_EQ(BarRow(screen), 2);
    }
}

TEST(ListerList, MonthTextsComeFromDateIniAsRead) {
    ListerSystem system;
    system.AddArea(1, "General");
    std::string date = "???\nJan\nFeb\nMar\nApr\nMay\nJun\nJul\nAug\nSept\nOct\nNov\nDec\n";
    system.Resource("DATE.INI", date);
    for (int month : {8, 9, 10, 11, 12}) {
        system.Post(1, {.from = "Al", .to = "Bo", .subject = "S", .day = 3, .month = month});
    }
    const auto run = system.RunList("snap");
    const harness::Screen &screen = run.Snap(1);
    // "Sept" fills one entry without its line end; the line end alone is the next entry, and
    // every later month moves down one entry.
    EXPECT_EQ(screen.Row(5), RowText(1, "Al", "Bo", "S", 3, "Aug"));
    EXPECT_EQ(screen.Row(6), RowText(2, "Al", "Bo", "S", 3, "Sept"));
    EXPECT_EQ(screen.Row(7), RowText(3, "Al", "Bo", "S", 3, ""));
    EXPECT_EQ(screen.Row(8), RowText(4, "Al", "Bo", "S", 3, "Oct"));
    EXPECT_EQ(screen.Row(9), RowText(5, "Al", "Bo", "S", 3, "Nov"));
    // The row numbers are still found although one month is empty and another has four letters.
    EXPECT_EQ(ListedNumbers(screen), Range(1, 5));
}

TEST(ListerList, DescendingOrderShowsTheNewestFirstAboveThirtyThousand) {
    ListerSystem system;
    // The 20 messages get numbers 29990 to 30009, on both sides of 30000.
    system.AddArea(1, "General", "", 29990);
    system.PostMany(1, 20);
    const auto run = system.Run({.keys = "down enter snap", .args = {"1"}});
    std::vector<long> expected;
    // The first page holds 17 of the 20, from 30009 down to 29993; the three oldest are left for
    // the next page.
    for (long n = 30009; n >= 29993; --n) expected.push_back(n);
    EXPECT_EQ(ListedNumbers(run.Snap(1)), expected);
    EXPECT_EQ(BarRow(run.Snap(1)), 1);
}

TEST(ListerList, DescendingPagesTurnAndComeBack) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 20);
    const auto run = system.Run({.keys = "down enter right snap left snap", .args = {"1"}});
    // Page 1 takes 20 down to 4, so three messages remain, and turning back must give the same 17
    // again.
    EXPECT_EQ(ListedNumbers(run.Snap(1)), (std::vector<long>{3, 2, 1}));
    std::vector<long> first;
    for (long n = 20; n >= 4; --n) first.push_back(n);
    EXPECT_EQ(ListedNumbers(run.Snap(2)), first);
}

TEST(ListerList, AreaWithoutReadAccessShowsTheNoMessageScreen) {
    ListerSystem system;
    system.AddArea(1, "Staff", "read_level = 100\n");
    system.AddCaller({.name = kCaller});
    system.PostMany(1, 3);
    EXPECT_TRUE(system.RunList("", kCaller).Traced("menu 5 \"__NOMSG\""));
    // The same area opens for the sysop, whom the empty user stands for, so the read level and not
    // a lack of messages causes the screen above.
    EXPECT_FALSE(system.RunList("", "").Traced("menu 5 \"__NOMSG\""));
}

}  // namespace
}  // namespace lister_test
