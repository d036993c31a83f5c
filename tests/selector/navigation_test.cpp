// navigation_test.cpp - the list's page model: bar moves and page turns on full and last pages,
// and the first page that stands, with the bar on the caller's current entry, before the first
// key is read.
#include <gtest/gtest.h>

#include "tests/selector/selector_system.h"

namespace selector_test {
namespace {

// The screen after each step of a key script: its entries and the bar's screen row.
struct Step {
    std::string keys;
    std::vector<long> numbers;
    int bar_row;
};

std::string Repeat(const std::string &key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += key + " ";
    return keys;
}

// Runs every step's keys followed by a snap in one run and checks each snap.
void CheckSteps(SelectorSystem &system, const std::vector<Step> &steps,
                const std::vector<std::string> &command = {"dovepick"}) {
    std::string keys = "snap ";
    for (const Step &step : steps) keys += step.keys + " snap ";
    const harness::RunResult run = system.Run(command, keys + "\"-\"");
    ASSERT_GE(run.screens.size(), steps.size() + 1) << run.output;
    for (size_t i = 0; i < steps.size(); ++i) {
        const harness::Screen &screen = run.Snap(static_cast<int>(i) + 2);
        SCOPED_TRACE("after \"" + steps[i].keys + "\" (step " + std::to_string(i + 1) + ")");
        EXPECT_EQ(ListedNumbers(screen), steps[i].numbers);
        EXPECT_EQ(BarRow(screen), steps[i].bar_row);
    }
}

TEST(SelectorNavigation, OneFullPageOfTwentyAreas) {
    SelectorSystem system;
    system.AddAreas(1, 20);
    const std::vector<long> page = Range(1, 20);
    CheckSteps(system, {
                           {"", page, 3},
                           {"up", page, 3},
                           {Repeat("down", 19), page, 22},
                           {"down", page, 22},   // row 22 of the only page: nothing
                           {"right", page, 22},  // no page follows: nothing
                           {"left", page, 3},    // page 0: to the first entry
                           {"\"2\"", page, 4},   // keypad digit for down
                       });
}

TEST(SelectorNavigation, RightFromRowTenOfTwentyOneAreasShowsTheSingleEntry) {
    SelectorSystem system;
    system.AddAreas(1, 21);
    const harness::RunResult run =
        system.Run({"dovepick"}, Repeat("down", 9) + "snap right snap left snap \"-\"");
    ASSERT_EQ(run.screens.size(), 4u) << run.output;
    EXPECT_EQ(BarRow(run.Snap(1)), 12);
    const harness::Screen &single = run.Snap(2);
    EXPECT_EQ(ListedNumbers(single), std::vector<long>{21});
    EXPECT_EQ(BarRow(single), 3);
    for (int row = 4; row <= 22; ++row) {
        EXPECT_EQ(single.Row(row), "") << "row " << row;
        EXPECT_EQ(single.Attribute(1, row), kIni.number) << "row " << row;
    }
    // Back on page 0 the bar keeps the screen row it had on the single-entry page.
    EXPECT_EQ(ListedNumbers(run.Snap(3)), Range(1, 20));
    EXPECT_EQ(BarRow(run.Snap(3)), 3);
}

TEST(SelectorNavigation, BarAndPageKeysAcrossThreePages) {
    SelectorSystem system;
    system.AddAreas(1, 50);
    CheckSteps(system, {
                           {Repeat("down", 19), Range(1, 20), 22},
                           {"down", Range(21, 40), 3},    // next page, first row
                           {"up", Range(1, 20), 22},      // previous page, last row
                           {"down " + Repeat("down", 12), Range(21, 40), 15},
                           {"right", Range(41, 50), 12},  // shorter last page: its last entry
                           {"up up", Range(41, 50), 10},
                           {"right", Range(41, 50), 12},  // last page: to its last entry
                           {"down", Range(41, 50), 12},   // last entry: nothing
                           {"left", Range(21, 40), 12},   // previous page, same row
                           {"left", Range(1, 20), 12},
                           {"left", Range(1, 20), 3},
                           {"up", Range(1, 20), 3},
                       });
}

TEST(SelectorNavigation, BarRowIsNormalAgainAfterTheBarLeavesIt) {
    SelectorSystem system;
    system.AddAreas(1, 30);
    const harness::RunResult run =
        system.Run({"dovepick"}, "down snap " + Repeat("down", 19) + "up snap \"-\"");
    // A bar move puts the row back: cleared in NUMBER, then number and name.
    const harness::Screen &moved = run.Snap(1);
    EXPECT_EQ(BarRow(moved), 4);
    for (const int column : {1, 6, 7, 80}) {
        EXPECT_EQ(moved.Attribute(column, 3), kIni.number) << "column " << column;
    }
    EXPECT_EQ(moved.Attribute(15, 3), kIni.name);
    EXPECT_EQ(moved.Attribute(80, 4), kIni.numberb);
    // A page turn blanks the bar row before the other page is drawn over it.
    const harness::Screen &turned = run.Snap(2);
    EXPECT_EQ(ListedNumbers(turned), Range(1, 20));
    EXPECT_EQ(BarRow(turned), 22);
    for (const int column : {1, 6, 7, 80}) {
        EXPECT_EQ(turned.Attribute(column, 3), kIni.number) << "column " << column;
    }
}

// Areas 1 to 60; every fourth is in group 2, the others in group 1, so the listed numbers of
// group 1 skip every fourth: the 45th listed entry is area 59. Area 61, in group 1, needs a
// level the caller lacks.
void AddSixtyAreasInTwoGroups(SelectorSystem &system) {
    system.AddGroup({.number = 1, .name = "One"});
    system.AddGroup({.number = 2, .name = "Two"});
    for (int number = 1; number <= 60; ++number) {
        system.AddArea({.number = number, .name = "Area " + std::to_string(number),
                        .groups = number % 4 == 0 ? "2" : "1"});
    }
    system.AddArea({.number = 61, .name = "Locked", .groups = "1", .read_level = 99});
}

std::vector<long> GroupOneListed(int first_index, int count) {
    std::vector<long> listed;
    for (int number = 1; number <= 60; ++number) {
        if (number % 4 != 0) listed.push_back(number);
    }
    return {listed.begin() + first_index, listed.begin() + first_index + count};
}

TEST(SelectorNavigation, StartsOnThePageOfTheCurrentAreaBeforeAnyKey) {
    SelectorSystem system;
        AddSixtyAreasInTwoGroups(system);
    system.SetCaller({.area = 59, .group = 1});
    const harness::RunResult run = system.Run({"dovepick"}, "snap \"-\"");
    const harness::Screen &first = run.Snap(1);
    EXPECT_EQ(ListedNumbers(first), GroupOneListed(40, 5));
    EXPECT_EQ(BarRow(first), 7);
    EXPECT_EQ(Columns(first.Row(7), 7, 18), "59      Area");
    // Only the bar row is lit: the page's first row is a normal row.
    EXPECT_NE(first.Attribute(1, 3), kIni.numberb);
    EXPECT_EQ(first.Attribute(7, 3), kIni.number);
    EXPECT_EQ(first.Attribute(15, 3), kIni.name);
}

TEST(SelectorNavigation, CurrentAreaNotListedPutsTheBarOnTheFirstEntry) {
    struct Case {
        std::string what;
        Caller caller;
    };
    const Case cases[] = {
        {"area of another group", {.area = 8, .group = 1}},
        {"area that does not exist", {.area = 999, .group = 1}},
        {"area without read access", {.level = 10, .area = 61, .group = 1}},
    };
    for (const Case &c : cases) {
        SelectorSystem system;
        AddSixtyAreasInTwoGroups(system);
        system.SetCaller(c.caller);
        const harness::Screen first = system.Run({"dovepick"}, "snap \"-\"").Snap(1);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ListedNumbers(first), GroupOneListed(0, 20));
        EXPECT_EQ(BarRow(first), 3);
    }
}

TEST(SelectorNavigation, SeekingTheLastOfThreeThousandAreasStillStandsOnItsPage) {
    SelectorSystem system;
    system.AddAreas(1, 3000);
    system.SetCaller({.area = 3000});
    const harness::Screen first = system.Run({"dovepick"}, "snap \"-\"").Snap(1);
    EXPECT_EQ(ListedNumbers(first), Range(2981, 3000));
    EXPECT_EQ(BarRow(first), 22);
}

TEST(SelectorNavigation, GroupSelectorStartsOnTheCurrentGroup) {
    struct Case {
        int current_group;
        int bar_row;
    };
    const Case cases[] = {{2, 4}, {0, 6}, {9, 3}};
    for (const Case &c : cases) {
        SelectorSystem system;
        for (int number = 1; number <= 3; ++number) {
            system.AddGroup({.number = number, .name = "Group " + std::to_string(number)});
        }
        system.SetCaller({.group = c.current_group});
        const harness::Screen first = system.Run({"wrenpick"}, "snap \"-\"").Snap(1);
        SCOPED_TRACE("current group " + std::to_string(c.current_group));
        EXPECT_EQ(ListedNumbers(first), (std::vector<long>{1, 2, 3, 0}));
        EXPECT_EQ(BarRow(first), c.bar_row);
    }
}

}  // namespace
}  // namespace selector_test
