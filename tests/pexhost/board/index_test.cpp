// index_test.cpp - the area index and the mail scan as a caller sees them (headless, PEXTEST.PEX
// as the plug-in the index starts): areas by group with their counts, what is hidden, the light
// bar and its keys, pages, choosing by bar and by number, the caller's current area and group,
// keys from the remote line.
#include <gtest/gtest.h>

#include <filesystem>

#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/harness.h"
#include "tests/harness/lister_system.h"
#include "tests/harness/users.h"

namespace {

using lister_test::Caller;
using lister_test::ListerSystem;
using lister_test::Msg;

constexpr int kBar = 0x10;  // the light bar's background

// Takes a whole string, not a char, because the border character "═" is several bytes in UTF-8 and
// the fill constructor of std::string repeats a single byte. A count of zero or less gives an
// empty string.
std::string Repeat(const std::string &text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Sets only the addressee and the private mark and leaves the other fields at the defaults of Msg,
// since these tests look at who a message is for and not at its text.
Msg To(const std::string &to, bool is_private = false) {
    Msg msg;
    msg.to = to;
    msg.is_private = is_private;
    return msg;
}

// Gives each test a system of six areas and three groups with mail already posted. For Ann the
// index lists the areas in the order 1, 3, 7, 2, 5, and the expected bar positions, counts and
// chosen areas below follow from that order. A change to an area, a group or a posted message here
// therefore changes the numbers in several tests at once.
class AreaIndex : public ::testing::Test {
protected:
    AreaIndex() {
        system_.fixture().InstallPlugin("PEXTEST.PEX");
        system_.AddGroup(1, "Harbour");
        system_.AddGroup(2, "Staff", "level = 100\n");
        system_.AddGroup(3, "Hobbies");
        system_.AddArea(1, "General", "groups = 1\n");
        // Staff asks for level 100 and gets no heading in Ann's index, so this area appears under
        // Hobbies, the other group it belongs to.
        system_.AddArea(2, "Staff notes", "groups = 2, 3\n");
        // An area of all groups is listed once, under the first heading Ann sees (Harbour), and is
        // not repeated under Hobbies.
        system_.AddArea(3, "Everyone", "groups = all\n");
        // Shares a group with General but asks for level 100 to read, so it must be missing from
        // the list and refused when its number is typed.
        system_.AddArea(4, "Backroom", "read_level = 100\ngroups = 1\n");
        // Names no group, which puts it under the closing heading "Other areas".
        system_.AddArea(5, "Loose ends");
        system_.AddArea(7, "Netmail", "kind = netmail\ngroups = 1\n");
        system_.AddCaller({.name = "Ann Able", .alias = "Annie"});
        // Two of these are for Ann, one by name and one by alias. The alias is written "annie"
        // where the user record has "Annie", so the match has to ignore case.
        for (const Msg &msg : {To("All"), To("Ann Able"), To("annie"), To("Bob Brown", true),
                               To("All")})
            system_.Post(1, msg);
        system_.Post(3, To("All"));
        system_.Post(3, To("All"));
        // Mail to Ann in the area she may not read. Counting it would make the scan say 6 messages
        // where the tests expect 5.
        system_.Post(4, To("Ann Able"));
        system_.Post(5, To("Annie"));
        for (const Msg &msg : {To("Bob Brown", true), To("Ann Able", true), To("Ann Able", true)})
            system_.Post(7, msg);
    }

    // The index for Ann, PEXTEST.PEX ("data") as the plug-in; the scan's Enter comes first.
    harness::RunResult Index(const std::string &keys, const std::string &user = "Ann Able",
                             std::vector<std::string> more_options = {}) {
        harness::RunOptions options;
        options.command = {"pextest", "data"};
        // The mail scan comes before the index and waits for Enter, so a test's own keys would
        // otherwise start on the wrong screen.
        options.keys = scan_enter_ ? "enter " + keys : keys;
        options.host_options = {"--area-index", "--user", user};
        options.host_options.insert(options.host_options.end(), more_options.begin(),
                                    more_options.end());
        return system_.fixture().Run(options);
    }

    // The screen row (4..20) whose area number is `area`; 0 when none.
    static int RowOf(const harness::Screen &screen, int area) {
        for (int row = 4; row <= 20; ++row) {
            // Columns are picked from cells and not from bytes, because the frame and the mark "■"
            // take several bytes each and would shift every byte offset after them.
            const std::vector<std::string> cells = lister_test::Cells(screen.Row(row));
            std::string number;
            for (int column = 3; column <= 7; ++column) number += cells[column - 1];
            // atoi skips the leading blanks of the right-aligned number, so "    7" gives 7. A
            // heading row has line characters in these columns and gives 0, which matches none of
            // the areas asked for. Rows count from 1, so a result of 0 cannot be mistaken for a
            // row.
            if (std::atoi(number.c_str()) == area) return row;
        }
        return 0;
    }
    static bool Lit(const harness::Screen &screen, int row) {
        // Column 10 is the first letter of the area's name. The mask keeps the background half of
        // the attribute, so 0x1F and 0x1E both count as lit, whatever the colour of the text.
        return (screen.Attribute(10, row) & 0xF0) == kBar;
    }

    ListerSystem system_;
    // Cleared by the test that looks at the mail scan itself, which then sends the Enter among its
    // own keys.
    bool scan_enter_ = true;
};

TEST_F(AreaIndex, TheScanNamesTheAreasWithMailForTheCaller) {
    scan_enter_ = false;
    const harness::RunResult run = Index("snap enter \"q\"");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const harness::Screen &scan = run.Snap(1);
    // The total is 2 + 2 + 1 = 5, and Everyone is not named because nothing there is addressed to
    // Ann. The text breaks between words: this row is 78 columns long, and "ends" would take it to
    // 83, past the 80 of the screen.
    EXPECT_EQ(scan.Row(2),
              "You have 5 new messages addressed to you in General (2), Netmail (2) and Loose");
    EXPECT_EQ(scan.Row(3), "ends (1).");
    EXPECT_EQ(scan.Row(4), "Press Enter to continue");
}

TEST_F(AreaIndex, AreasByGroupWithTheirCounts) {
    const harness::RunResult run = Index("snap \"q\"");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const harness::Screen &s = run.Snap(1);
    // The mark "■" stands where "To you" is not 0. Netmail shows 3 in total but 2 new, since the
    // private message to Bob Brown is counted and yet not new to Ann. An area without messages has
    // "-" for its date. The title row is 38 columns of text, 41 of border and the corner, 80
    // together.
    const std::string rows[] = {
        "╔═══ Harness Test BBS · Message areas " + Repeat("═", 41) + "╗",
        "║     #  Area                                  Total    New  To you  Last post ║",
        "╟──────────────────────────────────────────────────────────────────────────────╢",
        "║ ── Harbour ──────────────────────────────────────────────────────────────────║",
        "║■    1  General                                   5      5       2  05 Nov 95 ║",
        "║     3  Everyone                                  2      2       0  05 Nov 95 ║",
        "║■    7  Netmail                                   3      2       2  05 Nov 95 ║",
        "║ ── Hobbies ──────────────────────────────────────────────────────────────────║",
        "║     2  Staff notes                               0      0       0  -         ║",
        "║ ── Other areas ──────────────────────────────────────────────────────────────║",
        "║■    5  Loose ends                                1      1       1  05 Nov 95 ║",
    };
    for (int i = 0; i < 11; ++i) EXPECT_EQ(s.Row(i + 1), rows[i]) << "row " << i + 1;
    EXPECT_EQ(s.Row(12), "║" + std::string(78, ' ') + "║");
    // Searching backwards from position 0 can only match at the start, so this tests how the row
    // begins and leaves the rest of the border open.
    EXPECT_EQ(s.Row(21).rfind("╚═══ Page 1 of 1 ═══", 0), 0u) << s.Row(21);
    EXPECT_EQ(s.Row(22), " Ann Able, 5 new messages are addressed to you in 3 areas (■).");
    EXPECT_EQ(s.Row(23), " Up Down PgUp PgDn move   Enter read   N next new   0-9 area by number"
                         "   Q quit");
    EXPECT_EQ(s.Row(24), "");
    EXPECT_EQ(RowOf(s, 4), 0) << "no read access: not listed";
    EXPECT_TRUE(Lit(s, RowOf(s, 1))) << "the bar starts on the current area";
    EXPECT_FALSE(Lit(s, RowOf(s, 3)));
}

// The areas the runs of PEXTEST.PEX saw as the caller's current one, in order.
std::vector<std::string> PluginRuns(const harness::RunResult &run) {
    std::vector<std::string> seen;
    // Keeps the line each run of the plug-in logs about its caller and drops other log lines, so
    // the size of the result is also the number of runs.
    for (const std::string &line : run.Logs())
        if (line.rfind("user ", 0) == 0) seen.push_back(line);
    return seen;
}

TEST_F(AreaIndex, ChoosingAnAreaMakesItCurrentAndRunsThePluginThere) {
    // Down moves from area 1 to 3 and Enter runs the plug-in there; snap 1 is the index after the
    // return. Snap 2 shows 5 typed but not yet entered, and snaps 3 and 4 show the refusals of 99
    // and 4.
    const harness::RunResult run =
        Index("down enter snap \"5\" snap enter \"99\" enter snap \"4\" enter snap bksp "
              "\"q\"");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(PluginRuns(run), (std::vector<std::string>{"user \"Ann Able\" area 3 group 0",
                                                         "user \"Ann Able\" area 5 group 0"}));
    EXPECT_TRUE(Lit(run.Snap(1), RowOf(run.Snap(1), 3))) << "back on the area just read";
    EXPECT_EQ(run.Snap(2).Row(24), " Area number: 5");
    EXPECT_EQ(run.Snap(3).Row(24), " Area 99 is not in your list.");
    EXPECT_EQ(run.Snap(4).Row(24), " Area 4 is not in your list.") << "no read access";
    // The two numbers refused after area 5 was read must leave the stored area alone, so 5 and not
    // 4 or 99 is expected.
    EXPECT_EQ(harness::SavedUserValue(system_.fixture(), "Ann Able", "area"), 5)
        << "the area chosen last is kept for the next call";
    EXPECT_EQ(run.End().Row(1), "") << "the screen is cleared when the caller leaves";
}

TEST_F(AreaIndex, TheGroupFollowsTheAreaUnlessTheCallerLooksAtAllGroups) {
    // A caller in group 0 stays there whatever he chooses. Otherwise the group becomes that of the
    // heading the area is listed under: area 2 gives 3, as group 2 is hidden from Ann, and area 3
    // gives 1 even from group 3, although it belongs to all groups. Area 5 has no group and gives
    // 0.
    const struct {
        int group;
        const char *keys;
        const char *seen;
    } rows[] = {
        {0, "\"2\" enter", "user \"Ann Able\" area 2 group 0"},
        {1, "\"2\" enter", "user \"Ann Able\" area 2 group 3"},
        {3, "\"2\" enter", "user \"Ann Able\" area 2 group 3"},
        {3, "\"3\" enter", "user \"Ann Able\" area 3 group 1"},
        {1, "\"5\" enter", "user \"Ann Able\" area 5 group 0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.keys + std::string(" from group ") + std::to_string(row.group));
        // Opened anew on each turn, because the run before has stored its own area and group for
        // Ann and the next case must start from the group in its row.
        std::optional<config::UserStore> store = harness::OpenUsers(system_.fixture());
        const std::optional<config::User> ann = store ? store->Find("Ann Able") : std::nullopt;
        std::string error;
        ASSERT_TRUE(ann && store->SetCurrent(ann->id, ann->current_area, row.group, &error))
            << error;
        const harness::RunResult run = Index(std::string(row.keys) + " \"q\"");
        EXPECT_EQ(PluginRuns(run), std::vector<std::string>{row.seen});
    }
}

TEST_F(AreaIndex, TheBarMovesOverAreasOnlyAndNJumpsToTheNextNewOnes) {
    // Five times Down gives 3, 7, 2, 5 and 5 again, as the bar stops at the last area; five times
    // Up ends on 1 in the same way. N then visits 3, 7 and 5, passing over area 2, which has
    // nothing new, and wraps round to 1. It stops on 3 because new mail is enough, even if none is
    // to Ann.
    const harness::RunResult run = Index(
        "down snap down snap down snap down snap down snap up up up up up snap \"n\" snap "
        "\"n\" snap \"n\" snap \"n\" snap end snap home snap \"q\"");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const int expected[] = {3, 7, 2, 5, 5, 1, 3, 7, 5, 1, 5, 1};
    for (int i = 0; i < 12; ++i) {
        const harness::Screen &screen = run.Snap(i + 1);
        int lit = 0;
        // Ends as the number of the one lit area, as 0 when none is lit, and as -1 when more than
        // one is, so a bar left behind after a move fails the comparison too.
        for (int area : {1, 2, 3, 5, 7})
            if (Lit(screen, RowOf(screen, area))) lit = lit == 0 ? area : -1;
        EXPECT_EQ(lit, expected[i]) << "snap " << i + 1;
    }
}

TEST_F(AreaIndex, PagesRepeatTheirGroupHeading) {
    // Twenty more areas in Hobbies make 28 rows with the headings, more than the 17 between rows 4
    // and 20, so the list needs a second page and breaks inside that group.
    for (int number = 20; number < 40; ++number)
        system_.AddArea(number, "Extra " + std::to_string(number), "groups = 3\n");
    // Right and Left turn the pages here. Snap 3 follows End, snap 4 Home and one more Up, and
    // snap 5 a Right sent from the line. After "local" the digits come from the keyboard again,
    // and 3 and 8 typed one after the other make area 38.
    const harness::RunResult run =
        Index("snap right snap left end snap home up snap remote right snap local \"3\" \"8\" "
              "enter \"q\"",
              "Ann Able", {"--remote"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const harness::Screen &first = run.Snap(1), &second = run.Snap(2), &last = run.Snap(3);
    EXPECT_EQ(first.Row(21).rfind("╚═══ Page 1 of 2 ", 0), 0u) << first.Row(21);
    EXPECT_EQ(second.Row(21).rfind("╚═══ Page 2 of 2 ", 0), 0u) << second.Row(21);
    EXPECT_EQ(second.Row(4).rfind("║ ── Hobbies (continued) ──", 0), 0u) << second.Row(4);
    // Row 4 holds the repeated heading, which the bar cannot rest on, so the first area of this
    // page is in row 5.
    EXPECT_TRUE(Lit(second, 5)) << "a page turn puts the bar on its first area";
    EXPECT_TRUE(Lit(last, RowOf(last, 5))) << "End: the last area, Other areas";
    EXPECT_EQ(last.Row(21).rfind("╚═══ Page 2 of 2 ", 0), 0u);
    for (const harness::Screen *screen : {&first, &second, &last}) {
        EXPECT_EQ(screen->Row(1).rfind("╔═══", 0), 0u) << "nothing scrolled";
        for (int row = 1; row <= 23; ++row)
            EXPECT_EQ(lister_test::Cells(screen->Row(row)).size(), 80u) << row;
    }
    EXPECT_TRUE(Lit(run.Snap(4), RowOf(run.Snap(4), 1))) << "Up on the first area stays";
    EXPECT_EQ(run.Snap(5).Row(21).rfind("╚═══ Page 2 of 2 ", 0), 0u) << "a page turn from the line";
    EXPECT_EQ(PluginRuns(run), std::vector<std::string>{"user \"Ann Able\" area 38 group 0"});
}

TEST_F(AreaIndex, KeysFromTheRemoteLine) {
    // Two Downs lead from area 1 over 3 to 7. The Esc at the end is the same byte that begins an
    // arrow key's sequence, so on the line it has to be recognised as a key of its own when
    // nothing follows it.
    const harness::RunResult run =
        Index("remote down down snap enter \"\\e\"", "Ann Able", {"--remote"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Lit(run.Snap(1), RowOf(run.Snap(1), 7)));
    EXPECT_EQ(PluginRuns(run), std::vector<std::string>{"user \"Ann Able\" area 7 group 0"});
    EXPECT_FALSE(run.Traced("script-end")) << "the lone Esc left the index";
}

// PgUp, PgDn, Home and End, which the plug-ins have no code for, reach the index from the line
// as from the keyboard (xterm's and the VT forms).
TEST_F(AreaIndex, PagingKeysFromTheRemoteLine) {
    for (int number = 20; number < 40; ++number)
        system_.AddArea(number, "Extra " + std::to_string(number), "groups = 3\n");
    const harness::RunResult run = Index(
        "remote \"\\e[6~\" snap \"\\e[5~\" snap \"\\e[F\" snap \"\\e[H\" snap \"\\e[4~\" snap "
        "\"\\e[1~\" snap \"q\"",
        "Ann Able", {"--remote"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // A 0 in the last field means that the bar is not checked: for the two paging keys only the
    // page matters, while End and Home must also reach the last and the first area.
    const struct {
        const char *key;
        const char *page;
        int lit;  // the area under the bar
    } rows[] = {{"PgDn", "Page 2 of 2", 0}, {"PgUp", "Page 1 of 2", 0}, {"End", "Page 2 of 2", 5},
                {"Home", "Page 1 of 2", 1}, {"End", "Page 2 of 2", 5}, {"Home", "Page 1 of 2", 1}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const harness::Screen &screen = run.Snap(static_cast<int>(i) + 1);
        // The blank after the page text belongs to the comparison; without it "Page 2 of 2" would
        // also accept "Page 2 of 20".
        EXPECT_EQ(screen.Row(21).rfind(std::string("╚═══ ") + rows[i].page + " ", 0), 0u)
            << rows[i].key << ": " << screen.Row(21);
        if (rows[i].lit != 0) {
            EXPECT_TRUE(Lit(screen, RowOf(screen, rows[i].lit))) << rows[i].key;
        }
    }
}

TEST_F(AreaIndex, ACallerWhoMayReadNoAreaIsToldSo) {
    // Needs a system of its own, because the one of the fixture has areas without a read level.
    ListerSystem locked;
    locked.fixture().InstallPlugin("PEXTEST.PEX");
    locked.AddArea(1, "Locked", "read_level = 5\n");
    locked.AddCaller({.name = "Nora New", .level = 0});
    harness::RunOptions options;
    options.command = {"pextest", "data"};
    // The Down goes to a list without areas, where the bar has nowhere to move; the index must
    // survive it and still take the Q.
    options.keys = "enter down snap \"q\"";
    options.host_options = {"--area-index", "--user", "Nora New"};
    const harness::RunResult run = locked.fixture().Run(options);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.Snap(1).Row(5).rfind("║   There are no message areas you may read.", 0), 0u)
        << run.Snap(1).Text();
    EXPECT_EQ(run.Snap(1).Row(22), " Nora New, no new messages are addressed to you.");
    EXPECT_TRUE(PluginRuns(run).empty());
}

// What the index and the scan count as new is what the caller may open: a private message
// between two others is new to neither a third caller's index nor his scan, but to the sysop.
TEST_F(AreaIndex, APrivateMessageBetweenTwoOthersIsNewToNoThirdCaller) {
    ListerSystem harbour;
    harbour.fixture().InstallPlugin("PEXTEST.PEX");
    harbour.AddArea(1, "Quay");
    harbour.AddCaller({.name = "Ann Able"});
    harbour.Post(1, {.from = "Bob Brown", .to = "All"});
    harbour.Post(1, {.from = "Bob Brown", .to = "Cid Carver", .is_private = true});
    harbour.Post(1, {.from = "Cid Carver", .to = "Bob Brown", .is_private = true});
    // Both callers see a total of 3, since the total includes messages they may not open. Only the
    // message to All is new to Ann, while the sysop may open the two private ones as well and has
    // 3 new.
    const struct {
        const char *user;
        const char *area_row;
    } rows[] = {
        {"Ann Able",
         "║     1  Quay                                      3      1       0  05 Nov 95 ║"},
        {harness::kSysop,
         "║     1  Quay                                      3      3       0  05 Nov 95 ║"},
    };
    for (const auto &row : rows) {
        const std::filesystem::path sent = harbour.fixture().root() / "sent";
        harness::RunOptions options;
        options.command = {"pextest", "data"};
        options.keys = "enter snap \"q\"";  // the scan's Enter first
        options.host_options = {"--area-index", "--user", row.user, "--record", sent.string()};
        const harness::RunResult run = harbour.fixture().Run(options);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        // The scan has left the screen by the time of the snap, so its text is looked for in the
        // record of what was sent to the caller.
        EXPECT_NE(harness::ReadWhole(sent).find("You have no new messages addressed to you."),
                  std::string::npos)
            << row.user;
        EXPECT_EQ(run.Snap(1).Row(5), row.area_row) << row.user << "\n" << run.Snap(1).Text();
    }
}

}  // namespace
