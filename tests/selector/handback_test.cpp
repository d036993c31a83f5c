// handback_test.cpp - what the selectors hand back through the user record: the entry under the
// bar, a typed number, an abort; the number input's screen; the end's cleared screen.
#include <gtest/gtest.h>

#include "tests/selector/selector_system.h"

namespace selector_test {
namespace {

// In the key scripts a bare word names a key and quoted text is typed as it stands. The blank that
// begins a quoted number is the key that opens the number input.
struct HandBackCase {
    std::string keys;
    int saved;
    std::string what;
};

// Group 1: areas 1 to 5 and 7 (no read access for the caller); group 2: area 6. No area 9.
void AddAreasForHandBack(SelectorSystem &system) {
    // The caller's level 10 is below the 99 that area 7 asks for, so that area exists but is
    // refused.
    system.AddGroup({.number = 1, .name = "One"});
    system.AddGroup({.number = 2, .name = "Two"});
    system.AddAreas(1, 5, "1");
    system.AddArea({.number = 6, .name = "Other group", .groups = "2"});
    system.AddArea({.number = 7, .name = "Locked", .groups = "1", .read_level = 99});
    system.SetCaller({.level = 10, .area = 1, .group = 1});
}

TEST(SelectorHandBack, AreaSelectorSetsTheCurrentArea) {
    // The caller starts in area 1, so a result of 1 means that nothing was changed. Moving the bar
    // saves nothing by itself: "down down" followed by the abort key still gives 1. In " 2x" the
    // letter is dropped and 2 remains.
    const HandBackCase cases[] = {
        {"down down enter", 3, "Enter on the third entry"},
        {"down \"\\n\"", 2, "line feed chooses as Enter does"},
        {"down down \"-\"", 1, "abort"},
        {"\" 4\" enter", 4, "typed listed area"},
        {"\" 6\" enter", 6, "typed area outside the group is accepted"},
        {"\" 0\" enter", 1, "typed 0 aborts"},
        {"\" \" enter", 1, "empty input aborts"},
        {"\" 7\" enter", 1, "typed area without read access"},
        {"\" 9\" enter", 1, "typed area that does not exist"},
        {"\" 65537\" enter", 1, "typed number beyond any area"},
        {"\" 2x\" enter", 2, "only digits are taken"},
        {"down esc enter", 2, "Esc is no key of the list"},
    };
    for (const HandBackCase &c : cases) {
        SelectorSystem system;
        AddAreasForHandBack(system);
        const harness::RunResult run = system.Run({"dovepick"}, c.keys);
        SCOPED_TRACE(c.what + ": " + c.keys);
        EXPECT_EQ(system.SavedArea(), c.saved);
        // The group stays 1 even when the typed area 6 belongs only to group 2.
        EXPECT_EQ(system.SavedGroup(), 1);
        EXPECT_EQ(run.End().Text(), std::string(24, '\n'));
        // The far corner is checked because blank text alone would not show a colour left behind.
        EXPECT_EQ(run.End().Attribute(80, 24), 0x07) << "the screen is cleared in plain colours";
    }
}

TEST(SelectorHandBack, GroupSelectorSetsTheCurrentGroup) {
    // Unlike the area selector, a typed number that is 0, empty or refused does not keep the
    // current value but selects 0, all groups. Only the abort key keeps group 2. The bar starts on
    // group 2, and one step down reaches the all-groups entry because the locked group 3 is not
    // listed.
    const HandBackCase cases[] = {
        {"enter", 2, "Enter on the current group"},
        {"up enter", 1, "Enter on the first group"},
        {"down enter", 0, "Enter on the all-groups entry"},
        {"\"-\"", 2, "abort"},
        {"\" 1\" enter", 1, "typed listed group"},
        {"\" 0\" enter", 0, "typed 0"},
        {"\" \" enter", 0, "empty input"},
        {"\" 3\" enter", 0, "typed group without access"},
        {"\" 7\" enter", 0, "typed group that does not exist"},
    };
    for (const HandBackCase &c : cases) {
        SelectorSystem system;
        system.AddGroup({.number = 1, .name = "One"});
        system.AddGroup({.number = 2, .name = "Two"});
        system.AddGroup({.number = 3, .name = "Locked", .level = 99});
        system.SetCaller({.level = 10, .area = 4, .group = 2});
        const harness::RunResult run = system.Run({"wrenpick"}, c.keys);
        SCOPED_TRACE(c.what + ": " + c.keys);
        EXPECT_EQ(system.SavedGroup(), c.saved);
        EXPECT_EQ(system.SavedArea(), 4);
        EXPECT_EQ(run.End().Text(), std::string(24, '\n'));
        EXPECT_EQ(run.End().Attribute(80, 24), 0x07) << "the screen is cleared in plain colours";
    }
}

// A caller who is gone while typing a number hands nothing back, not even what was typed.
TEST(SelectorHandBack, CallerGoneDuringNumberInputKeepsAreaAndGroup) {
    struct Case {
        std::string selector, keys;
        bool remote;
    };
    // No script presses Enter after the number. The local runs end when their keys run out, the
    // remote ones when the caller hangs up.
    const Case cases[] = {
        {"dovepick", "down \" 3\"", false},
        {"dovepick", "remote down \" 3\" hangup", true},
        {"wrenpick", "\" 1\"", false},
        {"wrenpick", "remote \" \" hangup", true},
    };
    for (const Case &c : cases) {
        SelectorSystem system;
        AddAreasForHandBack(system);
        // Group 2 differs from both values a wrong save could give here: the typed 1, and the 0
        // that an empty input stands for.
        system.SetCaller({.level = 10, .area = 1, .group = 2});
        const harness::RunResult run = system.Run({c.selector}, c.keys, c.remote);
        SCOPED_TRACE(c.selector + ": " + c.keys);
        // This makes sure the run ended by losing its caller, since a normal exit would make the
        // checks below meaningless.
        EXPECT_TRUE(run.Traced("script-end") || run.Traced("hangup")) << run.output;
        EXPECT_EQ(system.SavedArea(), 1);
        EXPECT_EQ(system.SavedGroup(), 2);
    }
}

TEST(SelectorHandBack, NumberInputReplacesTheLabelAndTheKeyHelp) {
    for (const std::string selector : {"dovepick", "wrenpick"}) {
        SelectorSystem system;
        AddAreasForHandBack(system);
        // The first snapshot shows the empty prompt, the second the same prompt with two digits
        // typed.
        const harness::RunResult run = system.Run({selector}, "\" \" snap \"12\" snap enter");
        SCOPED_TRACE(selector);
        const harness::Screen &prompt = run.Snap(1);
        EXPECT_EQ(prompt.Row(23), kSeparatorLine);
        EXPECT_EQ(prompt.Row(24), " Select by number:");
        // The prompt's text ends in column 18, so columns 19, 40 and 80 show that the colour runs
        // on to the edge.
        for (const int column : {1, 2, 19, 40, 80}) {
            EXPECT_EQ(prompt.Attribute(column, 23), kIni.sepline) << "row 23 column " << column;
            EXPECT_EQ(prompt.Attribute(column, 24), kIni.botkeys) << "row 24 column " << column;
        }
        EXPECT_EQ(run.Snap(2).Row(24), " Select by number: 12");
    }
}

TEST(SelectorHandBack, NumberInputTakesAtMostFiveDigits) {
    SelectorSystem system;
        AddAreasForHandBack(system);
    // Leading zeros count towards the limit: of the six digits the first five, 00003, are kept and
    // the 4 is dropped, so Enter chooses area 3 and not 34.
    const harness::RunResult run = system.Run({"dovepick"}, "\" 000034\" snap enter");
    EXPECT_EQ(run.Snap(1).Row(24), " Select by number: 00003");
    EXPECT_EQ(system.SavedArea(), 3);
}

}  // namespace
}  // namespace selector_test
