// commands_test.cpp - the list's commands: reading, deleting, a new message, the host functions
// and plug-ins, the NOMSG choices and the ways out.
#include <gtest/gtest.h>

#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

// Drives the list with scripted keys and checks the outcome in two places: the screens taken at
// each snap, and the host calls in the run's trace. Tests fill a ListerSystem with areas and
// messages, run a key string, and compare the listed numbers, the light bar's row and the traced
// menu, delete and finish lines. Snaps count from 1 in the order the keys ask for them. The
// expected pages hold 17 messages, so 40 messages make 1-17, 18-34 and 35-40.
std::vector<std::string> MenuCalls(const harness::RunResult &run) {
    return run.TraceStarting("menu ");
}

// The row of a screen that starts with `text`; 0 when none does.
int RowStarting(const harness::Screen &screen, const std::string &text) {
    for (int row = 1; row <= 24; ++row) {
        if (screen.Row(row).rfind(text, 0) == 0) return row;
    }
    return 0;
}

// The host's questions and notices over the list (a new message, a download) stand on rows of
// their own, cleared first, in the host's colour, not in the light bar's the list left set.
TEST(ListerCommands, TheHostsQuestionsAndNoticesStandOnClearedRowsInTheHostsColour) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 20);
    const auto run = system.RunList("down \"i\" snap \"Bob\" enter enter snap enter \"l\" snap "
                                    "enter \"q\"");
    const struct {
        int snap;
        const char *row;   // how the row starts
        bool whole;        // the row holds nothing else
    } rows[] = {
        {1, "New message in General", true},
        {1, "To (Enter for All):", true},
        {2, "A message needs a subject; nothing was posted.", true},
        {3, "The file is now ", false},
    };
    for (const auto &row : rows) {
        const harness::Screen &screen = run.Snap(row.snap);
        const int at = RowStarting(screen, row.row);
        ASSERT_GT(at, 0) << row.row << "\n" << screen.Text();
        if (row.whole) {
            EXPECT_EQ(screen.Row(at), row.row) << screen.Text();
        }
        EXPECT_EQ(screen.Row(at).find("Subject "), std::string::npos) << screen.Text();
        EXPECT_EQ(screen.Attribute(1, at), 0x07) << row.row;
        EXPECT_EQ(screen.Attribute(80, at), 0x07) << row.row << ": the whole row cleared";
    }
}

TEST(ListerCommands, ReadingComesBackToTheSamePageAndBarRow) {
    // Two downs from row 1 put the bar on row 3 in each case; what differs is the page, and
    // whether enter or "5" opens the message.
    const struct {
        const char *what;
        std::string keys;
        long first, last;
        int bar;
    } cases[] = {
        {"page 1", "down down enter", 1, 17, 3},
        {"page 2 with 5", "right down down \"5\"", 18, 34, 3},
        {"last page", "right right down down enter", 35, 40, 3},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.PostMany(1, 40);
        // The first snap is taken in the reader; "q" leaves the reader, and the second snap shows
        // the list come back.
        const auto run = system.RunList(c.keys + " snap \"q\" snap");
        EXPECT_NE(run.Snap(1).Text().find("Subj:"), std::string::npos) << c.what;
        // Row 3 holds the page's first number plus 2: messages 3, 20 and 37.
        EXPECT_NE(run.Snap(1).Text().find("Subject " + std::to_string(c.first + 2)),
                  std::string::npos)
            << c.what << ": the reader shows the light bar's message";
        EXPECT_EQ(ListedNumbers(run.Snap(2)), Range(c.first, c.last)) << c.what;
        EXPECT_EQ(BarRow(run.Snap(2)), c.bar) << c.what;
        // The frame character takes three bytes in UTF-8, hence the substring of 3.
        EXPECT_EQ(run.Snap(2).Row(4).substr(0, 3), "─") << c.what << ": the frame is drawn again";
    }
}

// Who may delete: the sysop, the sender and the addressee, by name.
TEST(ListerCommands, DeleteWithItsRights) {
    // The third case writes the addressee in small letters to show that names match whatever their
    // case. The keys vary as well, so del, ', e and E are each tried.
    const struct {
        const char *user; // empty: the sysop
        const char *from, *to;
        const char *key;
        bool deleted;
    } cases[] = {
        {"", "Bob Bee", "Carl Cee", "del", true},
        {"Dan Doe", "Dan Doe", "Carl Cee", "\"'\"", true},
        {"Dan Doe", "Bob Bee", "dan doe", "\"e\"", true},
        {"Dan Doe", "Bob Bee", "Carl Cee", "\"E\"", false},
        {"Dan Doe", "Bob Bee", "Dandy", "del", false}, // the alias gives no delete right
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.AddCaller({.name = "Dan Doe", .alias = "Dandy"});
        system.PostMany(1, 3);
        // Three messages before and two after make the target number 4 of 6.
        system.Post(1, {.from = c.from, .to = c.to, .subject = "Target"});
        system.PostMany(1, 2);
        // Three downs from row 1 reach row 4, where the target is.
        const auto run = system.RunList("down down down " + std::string(c.key) + " snap", c.user);
        const std::string what = std::string(c.user) + " " + c.from + " -> " + c.to;
        // Compared with the flag, so a case without the right fails if a delete is traced at all.
        EXPECT_EQ(run.Traced("delete area=1 number=4"), c.deleted) << what;
        // The lister asks the host to delete only what the caller may delete.
        EXPECT_EQ(run.log.find("refused"), std::string::npos) << what;
        const std::vector<long> expected =
            c.deleted ? std::vector<long>{1, 2, 3, 5, 6} : Range(1, 6);
        EXPECT_EQ(ListedNumbers(run.Snap(1)), expected) << what;
        // The bar stays on row 4 either way: after a delete message 5 has moved up into it,
        // otherwise message 4 is still there.
        EXPECT_EQ(BarRow(run.Snap(1)), 4) << what;
    }
}

// Deleting at the edges of a page: the first row of a page rebuilds it from the next message,
// the only row of a last page wraps to page 1, the last visible message leaves the NOMSG screen.
TEST(ListerCommands, DeletingAtTheEdgesOfAPage) {
    struct Page {
        long first, last;
        int bar;  // 0: not looked at
    };
    // With 40 messages, deleting 18 refills page 2 as 19-35, still 17 rows, and left then shows
    // 1-17 untouched. With 18 messages page 2 holds only number 18, so the list goes back to 1-17
    // with the bar on row 1. The last case takes no snap and is judged by the trace.
    const struct {
        const char *what;
        int messages;
        const char *keys;
        const char *deleted;  // the trace line
        std::vector<Page> snaps;
        bool no_messages;
    } cases[] = {
        {"the first row of a page", 40, "right del snap left snap", "delete area=1 number=18",
         {{19, 35, 0}, {1, 17, 0}}, false},
        {"the only row of a last page", 18, "right \"e\" snap", "delete area=1 number=18",
         {{1, 17, 1}}, false},
        {"the last visible message", 1, "del", "delete area=1 number=1", {}, true},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.PostMany(1, c.messages);
        const auto run = system.RunList(c.keys);
        EXPECT_TRUE(run.Traced(c.deleted)) << c.what;
        for (size_t i = 0; i < c.snaps.size(); ++i) {
            const harness::Screen &snap = run.Snap(static_cast<int>(i + 1));
            EXPECT_EQ(ListedNumbers(snap), Range(c.snaps[i].first, c.snaps[i].last)) << c.what;
            if (c.snaps[i].bar != 0) {
                EXPECT_EQ(BarRow(snap), c.snaps[i].bar) << c.what;
            }
        }
        // An equality, so the first two cases also prove that the NOMSG screen does not appear
        // while messages remain.
        EXPECT_EQ(run.Traced("menu 5 \"__NOMSG\""), c.no_messages) << c.what;
    }
}

TEST(ListerCommands, NewMessageInTheCurrentArea) {
    for (const char *key : {"\"i\"", "\"I\"", "\"0\"", "ins"}) {
        ListerSystem system;
        system.AddArea(12, "Twelve");
        system.PostMany(12, 2);
        const auto run = system.Run({.keys = std::string("enter ") + key, .args = {"12"}});
        // Area 12 instead of 1 shows that menu 27 gets the number of the current area and not a
        // fixed one.
        EXPECT_TRUE(run.Traced("menu 27 \"12\"")) << key;
    }
}

// The host functions and plug-ins: their menu calls, then the list cycle (page 1, row 1). The
// host's own actions ask their questions first: an upload gives up at the path (Enter), offline
// mail, which this board has not set up, says so (Enter).
TEST(ListerCommands, HostFunctionsRunThenTheListCycle) {
    const struct {
        const char *key;
        std::vector<std::string> calls;
        const char *leave;  // the keys that answer the host's action
    } cases[] = {
        {"\"u\"", {"menu 60 \"__UPLMSG\""}, "enter enter"},
        {"\"U\"", {"menu 60 \"__UPLMSG\""}, "enter enter"},
        {"\"s\"", {"menu 60 \"__SEARCH\""}, ""},
        {"\"S\"", {"menu 60 \"__SEARCH\""}, ""},
        {"\"@\"", {"menu 60 \"__RUNQWK\""}, "enter"},
        {"\";\"", {"menu 60 \"__RUNQWK\""}, "enter"},
        {"\"?\"", {"menu 5 \"__MLHELP\""}, ""},
        {"\"x\"", {"menu 60 \"wrenpick\"", "menu 60 \"dovepick\""}, ""},
        {"\"X\"", {"menu 60 \"wrenpick\"", "menu 60 \"dovepick\""}, ""},
        {"\"y\"", {"menu 60 \"dovepick\""}, ""},
        {"\"Y\"", {"menu 60 \"dovepick\""}, ""},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.PostMany(1, 40);
        const auto run = system.RunList("right down down " + std::string(c.key) + " " + c.leave +
                                        " snap");
        std::vector<std::string> expected = {"menu 5 \"__ORDER\""};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(MenuCalls(run), expected) << c.key;
        EXPECT_EQ(ListedNumbers(run.Snap(1)), Range(1, 17)) << c.key;
        EXPECT_EQ(BarRow(run.Snap(1)), 1) << c.key;
    }
}

TEST(ListerCommands, QuitKeysLeaveTheLister) {
    // The doubled backslash passes \x06 to the key script as written, instead of putting the
    // control character into the string.
    for (const char *key :
         {"\"-\"", "\"q\"", "\"Q\"", "\"\\x06\"", "\"1\"", "\"/\"", "\"!\"", "\"*\"", "\".\""}) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.PostMany(1, 3);
        const auto run = system.RunList(key);
        EXPECT_TRUE(run.Traced("finish")) << key;
        // The run has to end through finish, with no script-end line in its trace.
        EXPECT_FALSE(run.Traced("script-end")) << key;
    }
}

TEST(ListerCommands, EscLeavesOnlyFromTheLocalKeyboard) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 40);
    // The one down accounts for bar row 2; esc, "p" and "P" must leave both page and bar as they
    // were.
    const auto remote =
        system.RunList("remote down esc \"p\" \"P\" snap", "", {"--remote"});
    EXPECT_FALSE(remote.Traced("finish"));
    EXPECT_EQ(ListedNumbers(remote.Snap(1)), Range(1, 17));
    EXPECT_EQ(BarRow(remote.Snap(1)), 2);

    // The same start with --remote, but local comes before esc, and now esc ends the lister. The
    // run after it has no --remote and ends on esc too.
    const auto local = system.RunList("remote down local esc", "", {"--remote"});
    EXPECT_TRUE(local.Traced("finish"));
    EXPECT_TRUE(system.RunList("esc").Traced("finish"));
}

TEST(ListerNoMessageScreen, ChoicesRunTheSelectorsThenTheListCycleAgain) {
    ListerSystem system;
    system.AddArea(1, "Empty");
    // The first enter takes choice 1, which runs both selectors; down enter takes choice 2, only
    // the second selector; down down enter takes choice 3, which finishes. The downs count from
    // the first choice each time the screen comes back.
    const auto group = system.RunList("enter down enter down down enter");
    EXPECT_EQ(MenuCalls(group),
              (std::vector<std::string>{"menu 5 \"__ORDER\"", "menu 5 \"__NOMSG\"",
                                        "menu 60 \"wrenpick.pex\"", "menu 60 \"dovepick.pex\"",
                                        "menu 5 \"__NOMSG\"", "menu 60 \"dovepick.pex\"",
                                        "menu 5 \"__NOMSG\""}));
    EXPECT_TRUE(group.Traced("finish"));
}

TEST(ListerNoMessageScreen, AnAreaThatDoesNotExistShowsIt) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.PostMany(1, 3);
    // Area 3 is asked for while only area 1 was added. Area 1 has messages, so the NOMSG screen
    // comes from the area asked for and not from an empty system.
    const auto run = system.Run({.keys = "enter", .args = {"3"}});
    EXPECT_TRUE(run.Traced("menu 5 \"__NOMSG\""));
}

}  // namespace
}  // namespace lister_test
