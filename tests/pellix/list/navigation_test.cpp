// navigation_test.cpp - the keys that move the light bar and turn pages, in both page states:
// full page and last page; aligned pages, the wrap to page 1 and the rebuilds.
#include <gtest/gtest.h>

#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

std::string Repeat(const std::string &key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += key + " ";
    return keys;
}

struct NavigationCase {
    const char *what;
    int messages;
    std::string keys;
    long first, last; // numbers listed
    int bar;
};

void ExpectPage(const harness::Screen &screen, long first, long last, int bar,
                const std::string &what) {
    EXPECT_EQ(ListedNumbers(screen), Range(first, last)) << what;
    EXPECT_EQ(BarRow(screen), bar) << what;
    const int rows = static_cast<int>(last - first) + 1;
    if (rows < 17) {
        EXPECT_EQ(screen.Row(5 + rows), "") << what;
    }
}

TEST(ListerNavigation, BarMovesAndPageTurns) {
    const NavigationCase cases[] = {
        {"first page", 40, "", 1, 17, 1},
        {"up on row 1 of page 1", 40, "up", 1, 17, 1},
        {"down to row 17", 40, Repeat("down", 16), 1, 17, 17},
        {"down on row 17", 40, Repeat("down", 17), 18, 34, 1},
        {"up on row 1 of page 2", 40, Repeat("down", 17) + "up", 1, 17, 17},
        {"down twice on row 17: last page of 6", 40, Repeat("down", 34), 35, 40, 1},
        {"down to the last row", 40, Repeat("down", 39), 35, 40, 6},
        {"down on the last row does nothing", 40, Repeat("down", 41), 35, 40, 6},
        {"right on a last page", 40, Repeat("down", 34) + "right", 35, 40, 6},
        {"up on row 1 of page 3", 40, Repeat("down", 34) + "up", 18, 34, 17},
        {"left on page 3", 40, Repeat("down", 34) + "left", 18, 34, 1},
        {"left on page 2", 40, "right left", 1, 17, 1},
        {"left on page 1 moves the bar to row 1", 40, "down down down left", 1, 17, 1},
        {"right keeps the bar row", 40, "down down down down right", 18, 34, 5},
        {"right to a short page pulls the bar up", 40, Repeat("down", 11) + "right right", 35,
         40, 6},
        {"> and 3 turn forward", 40, "\">\" \"3\"", 35, 40, 1},
        {"< and 9 turn back", 40, "right right \"<\" \"9\"", 1, 17, 1},
        {"three pages and back", 40, "right right left left", 1, 17, 1},
        {"up and down in the page", 40, "down down down up", 1, 17, 3},
        {"down on row 17 holding the last message wraps", 34, "right " + Repeat("down", 17), 1,
         17, 1},
        {"right after a full last page wraps", 34, "right right", 1, 17, 1},
        {"down on row 17 of the only page wraps", 17, Repeat("down", 17), 1, 17, 1},
        {"left on a last page that is page 1", 10, "down down left", 1, 10, 1},
        {"right on a last page that is page 1", 10, "right", 1, 10, 10},
        {"keys without a command change nothing", 40, "down \"z\" \"Z\" tab \"#\"", 1, 17, 2},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.PostMany(1, c.messages);
        const auto run = system.RunList(c.keys + " snap");
        ExpectPage(run.Snap(1), c.first, c.last, c.bar, c.what);
    }
}

// Private messages of others are passed over by the page model: pages start at every 17th
// visible message, forwards and backwards. In the descending order the walk back to the page
// before runs towards the higher numbers and counts only the visible messages.
TEST(ListerNavigation, PagesAlignOnVisibleMessages) {
    struct Page {
        size_t from, to;  // the visible messages [from, to) in the order listed
        int bar;          // 0: not looked at
    };
    const struct {
        const char *order;
        bool descending;
        const char *keys;  // from the order screen on
        std::vector<Page> snaps;
    } cases[] = {
        {"ascending", false, "enter right snap right snap left snap up snap",
         {{17, 34, 0}, {34, 40, 0}, {17, 34, 0}, {0, 17, 17}}},
        {"descending", true, "down enter right right snap left snap up snap",
         {{34, 40, 0}, {17, 34, 1}, {0, 17, 17}}},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.AddCaller({.name = "Dan Doe"});
        std::vector<long> visible;
        for (int i = 1; i <= 60; ++i) {
            const bool hidden = i % 3 == 0;
            const uint32_t number =
                system.Post(1, {.from = "Bob Bee", .to = hidden ? "Carl Cee" : "All",
                                .is_private = hidden});
            if (!hidden) visible.insert(c.descending ? visible.begin() : visible.end(), number);
        }
        ASSERT_EQ(visible.size(), 40u);
        const auto run = system.Run({.keys = c.keys, .args = {"1"}, .user = "Dan Doe"});
        for (size_t i = 0; i < c.snaps.size(); ++i) {
            const Page &page = c.snaps[i];
            const harness::Screen &snap = run.Snap(static_cast<int>(i + 1));
            EXPECT_EQ(ListedNumbers(snap),
                      std::vector<long>(visible.begin() + static_cast<long>(page.from),
                                        visible.begin() + static_cast<long>(page.to)))
                << c.order << ", snap " << i + 1;
            if (page.bar != 0) {
                EXPECT_EQ(BarRow(snap), page.bar) << c.order << ", snap " << i + 1;
            }
        }
    }
}

// A long walk back: from page 5 to page 1, one page at a time.
TEST(ListerNavigation, RebuildsBackFromALaterPage) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 90);
    const auto run = system.RunList(Repeat("right", 4) + "snap " + Repeat("left", 3) +
                                    "snap left snap");
    ExpectPage(run.Snap(1), 69, 85, 1, "page 5");
    ExpectPage(run.Snap(2), 18, 34, 1, "page 2");
    ExpectPage(run.Snap(3), 1, 17, 1, "page 1");
}

}  // namespace
}  // namespace lister_test
