// list_test.cpp - which entries the selectors list and how a row shows them: the group filter
// and dovepick's group argument, read access, the name rule, the group selector's all-groups
// entry, and the empty list.
#include <gtest/gtest.h>

#include "tests/selector/selector_system.h"

namespace selector_test {
namespace {

// Six areas: 1 in group 3; 2 in groups 1 to 4 (no free slot); 3 in all groups; 4 in group 1;
// 5 in no group; 6 in groups 1, 2, 4 and 5 (no free slot, not 3).
void AddGroupedAreas(SelectorSystem &system) {
    // The loop defines groups 1 to 5, so every group number named in the areas' strings below
    // exists in system.ini.
    for (int number = 1; number <= 5; ++number) {
        system.AddGroup({.number = number, .name = "Group " + std::to_string(number)});
    }
    // Indexed by area number minus one: area 4 gets "1", and area 5 gets the empty string, for
    // which AddArea writes no groups line at all.
    const char *groups[] = {"3", "1,2,3,4", "all", "1", "", "1,2,4,5"};
    for (int number = 1; number <= 6; ++number) {
        system.AddArea({.number = number, .name = "Area " + std::to_string(number),
                        .groups = groups[number - 1]});
    }
}

// Every case expects the filter to come from the first argument when it is a number, and from the
// caller's current group otherwise. For group 1 the list is areas 2, 4 and 6, which name it, plus
// area 3, which is in all groups.
TEST(SelectorList, AreasOfTheCurrentGroupOrTheGroupArgument) {
    struct Case {
        std::vector<std::string> args;
        int caller_group;
        std::vector<long> listed;
        int saved_group;
    };
    const Case cases[] = {
        {{}, 1, {2, 3, 4, 6}, 1},
        {{"3"}, 1, {1, 2, 3}, 3},
        {{"0"}, 1, {1, 3, 4, 5}, 0},   // group 0: a free group slot, or all groups
        {{"x3"}, 1, {2, 3, 4, 6}, 1},  // not a digit: no argument
        {{"4", "3"}, 1, {2, 3, 6}, 4}, // only the first argument counts
    };
    for (const Case &c : cases) {
        // A fresh system per case, because a run may change the caller's saved group and the next
        // case must start from its own caller_group.
        SelectorSystem system;
        AddGroupedAreas(system);
        system.SetCaller({.area = 1, .group = c.caller_group});
        std::vector<std::string> command = {"dovepick"};
        command.insert(command.end(), c.args.begin(), c.args.end());
        // The script takes one screen and then leaves with the abort key, so nothing is picked
        // from the list.
        const harness::RunResult run = system.Run(command, "snap \"-\"");
        SCOPED_TRACE("arguments " + testing::PrintToString(c.args));
        EXPECT_EQ(ListedNumbers(run.Snap(1)), c.listed);
        // A valid group argument is saved as the caller's group even though the run was aborted;
        // "x3" leaves group 1 in place.
        EXPECT_EQ(system.SavedGroup(), c.saved_group);
    }
}

// The number starts at column 7 and the name at column 15: six blanks, then the number padded to
// eight columns. A 65-character name therefore ends at column 79.
TEST(SelectorList, RowShowsNumberAndNameInTheirColumns) {
    SelectorSystem system;
    system.AddArea({.number = 7, .name = "Local chat"});
    system.AddArea({.number = 9999, .name = std::string(70, 'x')});
    const harness::Screen screen = system.Run({"dovepick"}, "snap \"-\"").Snap(1);
    EXPECT_EQ(screen.Row(3), "      7       Local chat");
    // The name is cut at 65 characters.
    EXPECT_EQ(screen.Row(4), "      9999    " + std::string(65, 'x'));
    // Colours are checked on row 4 because the caller's default area 1 is not listed here, which
    // puts the bar on the first entry, row 3, in other colours.
    EXPECT_EQ(screen.Attribute(15, 4), kIni.name);
    EXPECT_EQ(screen.Attribute(7, 4), kIni.number);
}

// Only a high byte in first position is blanked; the same byte inside a name, as in area 3, is
// shown as its character. The literals are split after the escape because "b" and "e" are hex
// digits and would otherwise be read as part of it.
TEST(SelectorList, NameStartingWithAHighByteShowsABlankFirst) {
    SelectorSystem system;
    system.AddArea({.number = 1, .name = "\x81" "ber area"});
    system.AddArea({.number = 2, .name = "\xE1" "eta"});
    system.AddArea({.number = 3, .name = "Plain \x81" "ber"});
    const harness::Screen screen = system.Run({"dovepick"}, "snap \"-\"").Snap(1);
    EXPECT_EQ(Columns(screen.Row(3), 15, 23), " ber area");
    EXPECT_EQ(Columns(screen.Row(4), 15, 18), " eta");
    EXPECT_EQ(Columns(screen.Row(5), 15, 24), "Plain über");
}

// The level limit is inclusive: level 10 opens area 5 but not area 2, which needs 20. The caller's
// flag A opens area 4, while area 3 needs B.
TEST(SelectorList, AreasWithoutReadAccessAreNotListed) {
    SelectorSystem system;
    system.AddArea({.number = 1, .name = "Open"});
    system.AddArea({.number = 2, .name = "High level", .read_level = 20});
    system.AddArea({.number = 3, .name = "Flag B", .read_flags = "B"});
    system.AddArea({.number = 4, .name = "Flag A", .read_flags = "A"});
    system.AddArea({.number = 5, .name = "Level ten", .read_level = 10});
    system.SetCaller({.level = 10, .flags = "A"});
    const harness::Screen screen = system.Run({"dovepick"}, "snap \"-\"").Snap(1);
    EXPECT_EQ(ListedNumbers(screen), (std::vector<long>{1, 4, 5}));
}

// Groups 2 and 3 drop out by level and by flag, and the gap at number 4 leaves no empty row. The
// entries stand on rows 3 to 5, so the bar for current group 5 is on row 4.
TEST(SelectorList, GroupsTheCallerMayUseThenTheAllGroupsEntry) {
    SelectorSystem system;
    system.AddGroup({.number = 1, .name = "Fidonet"});
    system.AddGroup({.number = 2, .name = "Sysops", .level = 50});
    system.AddGroup({.number = 3, .name = "Flag B", .flags = "B"});
    system.AddGroup({.number = 5, .name = "Local"});
    system.SetCaller({.level = 10, .group = 5});
    const harness::Screen screen = system.Run({"wrenpick"}, "snap \"-\"").Snap(1);
    EXPECT_EQ(ListedNumbers(screen), (std::vector<long>{1, 5, 0}));
    EXPECT_EQ(screen.Row(5), "      0       All groups");
    EXPECT_EQ(screen.Row(6), "");
    EXPECT_EQ(BarRow(screen), 4);
}

// The current group 1 is itself out of reach, so the bar falls back to the first entry, here the
// all-groups one.
TEST(SelectorList, NoAccessibleGroupStillListsTheAllGroupsEntry) {
    SelectorSystem system;
    system.AddGroup({.number = 1, .name = "Sysops", .level = 50});
    system.AddGroup({.number = 2, .name = "Flag B", .flags = "B"});
    system.SetCaller({.level = 10, .group = 1});
    const harness::Screen screen = system.Run({"wrenpick"}, "snap \"-\"").Snap(1);
    // The braces make a list holding the single number 0, not an empty list.
    EXPECT_EQ(ListedNumbers(screen), std::vector<long>{0});
    EXPECT_EQ(screen.Row(3), "      0       All groups");
    EXPECT_EQ(BarRow(screen), 3);
}

// Twenty groups fill rows 3 to 22 exactly, so the all-groups entry is the 21st and needs a page of
// its own, reached with one page turn.
TEST(SelectorList, AllGroupsEntryComesLastAfterAFullPage) {
    SelectorSystem system;
    for (int number = 1; number <= 20; ++number) {
        system.AddGroup({.number = number, .name = "Group " + std::to_string(number)});
    }
    system.SetCaller({.group = 1});
    const harness::RunResult run = system.Run({"wrenpick"}, "snap right snap \"-\"");
    EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 20));
    EXPECT_EQ(ListedNumbers(run.Snap(2)), std::vector<long>{0});
    EXPECT_EQ(run.Snap(2).Row(3), "      0       All groups");
}

// The areas are all in group 2 while the caller is in group 1, so the filter leaves nothing. The
// second snap comes after the bar keys and both forms of enter, which shows that none of them
// ended the run.
TEST(SelectorList, EmptyListHasNoBarAndIgnoresTheBarKeys) {
    SelectorSystem system;
    system.AddGroup({.number = 1, .name = "One"});
    system.AddGroup({.number = 2, .name = "Two"});
    system.AddAreas(1, 3, "2");
    system.SetCaller({.area = 2, .group = 1});
    const harness::RunResult run =
        system.Run({"dovepick"}, "snap down up right left enter \"\\n\" snap \"-\"");
    ASSERT_EQ(run.screens.size(), 3u) << run.output;
    for (const int snap : {1, 2}) {
        const harness::Screen &screen = run.Snap(snap);
        EXPECT_EQ(screen.Row(2), kSeparatorLine);
        for (int row = 3; row <= 22; ++row) {
            EXPECT_EQ(screen.Row(row), "") << "snap " << snap << " row " << row;
        }
        // No other colour in kIni equals numberb, so finding it in no cell means no bar is drawn
        // anywhere. ASSERT stops at the first bad cell instead of reporting up to 1920.
        for (int row = 1; row <= 24; ++row) {
            for (int column = 1; column <= 80; ++column) {
                ASSERT_NE(screen.Attribute(column, row), kIni.numberb)
                    << "snap " << snap << " column " << column << " row " << row;
            }
        }
        EXPECT_EQ(Columns(screen.Row(24), 69, 77), "[-] Abort");
    }
    // Enter on an empty list picks nothing, so the area set before the run is still saved.
    EXPECT_EQ(system.SavedArea(), 2);
}

}  // namespace
}  // namespace selector_test
