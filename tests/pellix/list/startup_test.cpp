// startup_test.cpp - the lister's start-up: its order, the area argument, the files it writes,
// the order choice screen and the ways out before the list.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/harness/lister_system.h"
#include "tests/harness/users.h"

namespace lister_test {
namespace {

// Gives the index of the first trace line that begins with the prefix, or trace.size() when none
// does. Callers use that end value in two ways: as proof that a step never ran, and as an index
// larger than that of any step found.
size_t TraceIndex(const harness::RunResult &run, const std::string &prefix) {
    for (size_t i = 0; i < run.trace.size(); ++i) {
        // Searching backwards from position 0 can match only at the start of the line, so a prefix
        // in the middle of a line does not count.
        if (run.trace[i].rfind(prefix, 0) == 0) return i;
    }
    return run.trace.size();
}

// Leaving at the order screen: "up" wraps from the first choice to the third.
constexpr const char *kLeaveAtOrder = "up enter";

// An empty args runs the lister without arguments; stored_area is what the caller's record holds
// before the run, expected what it holds afterwards.
struct AreaArgumentCase {
    std::vector<std::string> args;
    int stored_area;
    int expected;
};

// A first argument overrides the stored area even when it is no usable number: "0" and "abc" give
// 1, not the stored 3. Without arguments the stored 5 stays and a stored 0 becomes 1. Of "12" and
// "9" only the first counts.
TEST(ListerStartUp, AreaArgumentBecomesTheCurrentArea) {
    const AreaArgumentCase cases[] = {
        {{"7"}, 3, 7},   {{"0"}, 3, 1},  {{"abc"}, 3, 1}, {{}, 0, 1},
        {{}, 5, 5},      {{"12", "9"}, 3, 12},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddCaller({.name = "Dan Doe", .area = c.stored_area});
        system.Run({.keys = kLeaveAtOrder, .args = c.args, .user = "Dan Doe"});
        EXPECT_EQ(harness::SavedUserValue(system.fixture(), "Dan Doe", "area"), c.expected)
            << "arguments " << testing::PrintToString(c.args);
    }
}

TEST(ListerStartUp, RunsItsStepsInOrderAndLeavesByTheThirdChoice) {
    ListerSystem system;
    system.AddCaller({.name = "Dan Doe", .flag_word = 0});
    // The snap comes before the leaving keys, so Snap(1) holds the start-up lines while the order
    // screen still waits for a key.
    const auto run = system.Run({.keys = "snap " + std::string(kLeaveAtOrder), .args = {"1"},
                                 .user = "Dan Doe"});
    const size_t function23 = TraceIndex(run, "menu 23 \"*\"");
    const size_t log_line = TraceIndex(run, "log 0 \"Bramlock Pellix 1.6+\"");
    const size_t order = TraceIndex(run, "menu 5 \"__ORDER\"");
    const size_t finish = TraceIndex(run, "finish");
    // An absent step has the index trace.size(). This check stops the test with the run's output
    // if the first step is absent; the strict chain below can then hold only if the log line, the
    // order screen and "finish" are there too, since each must lie below a later index.
    ASSERT_LT(function23, run.trace.size()) << run.output;
    EXPECT_LT(function23, log_line);
    EXPECT_LT(log_line, order);
    EXPECT_LT(order, finish);
    EXPECT_LT(finish, TraceIndex(run, "end PELLIX.PEX"));

    const harness::Screen &banner = run.Snap(1);
    EXPECT_EQ(banner.Row(1), "");
    EXPECT_EQ(banner.Row(2), "Bramlock ·Glintwork· Postwalk 1.6+");
    EXPECT_NE(banner.Row(3).find("Bramlock"), std::string::npos);
    EXPECT_EQ(banner.Row(4), "");
    // Only the 30 characters of the message are compared, because its line is not ended and
    // whatever is printed next follows on the same row.
    EXPECT_EQ(banner.Row(5).substr(0, 30), "Reading configuration files...");
    // The exact comparison also shows that the text is written without a line end.
    EXPECT_EQ(system.fixture().ReadFile("D:\\PB\\USERDOES.1"), "Bramlock Pellix 1.6+");
}

// Bit value 2 alone decides: 0 and 1 have it clear and the call runs, while 2, 3 (2 + 1) and 6 (4
// + 2) have it set and the call is skipped.
TEST(ListerStartUp, FunctionTwentyThreeOnlyWhenTheFlagBitIsClear) {
    const struct {
        uint32_t flag_word;
        bool runs;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {6, false}};
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddCaller({.name = "Dan Doe", .flag_word = c.flag_word});
        const auto run = system.Run({.keys = kLeaveAtOrder, .user = "Dan Doe"});
        EXPECT_EQ(run.Traced("menu 23 \"*\""), c.runs) << "flag word " << c.flag_word;
    }
}

TEST(ListerStartUp, EmptiesTheTagListOfItsOwnNodeOnly) {
    ListerSystem system;
    const std::string tag1 = std::string(kPellixDir) + "TAG1.LST";
    const std::string tag2 = std::string(kPellixDir) + "TAG2.LST";
    system.fixture().WriteFile(tag1, "1\r\n5\r\n1\r\n6\r\n");
    system.fixture().WriteFile(tag2, "1\r\n5\r\n");
    system.Run({.keys = kLeaveAtOrder, .node = 2});
    // The file must still exist, so that the empty content means an emptied list and not a removed
    // one.
    EXPECT_TRUE(system.fixture().Exists(tag2));
    EXPECT_EQ(system.fixture().ReadFile(tag2), "");
    EXPECT_EQ(system.fixture().ReadFile(tag1), "1\r\n5\r\n1\r\n6\r\n");
}

TEST(ListerStartUp, MissingOrderFileIsReportedAfterTheBannerAndEndsAfterEnter) {
    ListerSystem system;
    system.fixture().WriteFile(std::string(kPellixDir) + "TAG1.LST", "1\r\n5\r\n");
    system.RemoveResource("ORDER.INI");
    const auto run = system.Run({.keys = "snap enter"});
    // A prefix test: the missing path has to follow the unfinished message directly, while the
    // rest of the row is left open.
    EXPECT_EQ(run.Snap(1).Row(5).rfind(
                  "Reading configuration files...D:\\PB\\PEX\\PELLIX\\ORDER.INI not found.", 0),
              0u)
        << run.Snap(1).Row(5);
    // Leaving by the third choice traces "finish"; ending on an error does not, which tells the
    // two ways out apart.
    EXPECT_FALSE(run.Traced("finish"));
    EXPECT_FALSE(run.Traced("script-end")) << "the lister ends after Enter by itself";
    // The old entries are gone although the run ended at ORDER.INI, so emptying the tag list does
    // not depend on that file.
    EXPECT_EQ(system.fixture().ReadFile(std::string(kPellixDir) + "TAG1.LST"), "");
}

TEST(ListerStartUp, TagListThatCannotBeWrittenEndsTheLister) {
    ListerSystem system;
    // A directory under the list's own name makes opening it for writing fail.
    std::filesystem::create_directories(
        system.fixture().HostPath(std::string(kPellixDir) + "TAG1.LST"));
    const auto run = system.Run({.keys = "snap enter"});
    EXPECT_NE(run.Snap(1).Text().find("No access to D:\\PB\\PEX\\PELLIX\\TAG1.LST."),
              std::string::npos)
        << run.Snap(1).Text();
    EXPECT_EQ(TraceIndex(run, "menu 5 \"__ORDER\""), run.trace.size());
    EXPECT_FALSE(run.Traced("finish"));
}

// The files read later than ORDER.INI: the frame's, the list's and the NOMSG screen's. Each one
// missing ends the lister where it is needed, after the caller has seen its path and pressed
// Enter, and by no other way out.
TEST(ListerWaysOut, MissingResourceFileIsReportedAndEndsAfterEnter) {
    for (const char *file : {"LISTER.INI", "LISTER2.INI", "LISTER3.INI", "DATE.INI",
                             "NOMSG.INI"}) {
        ListerSystem system;
        system.AddArea(1, "General");
        // The NOMSG screen is reached only with no messages to list, so that case posts none; the
        // other files need messages for the list to be built.
        if (std::string(file) != "NOMSG.INI") system.PostMany(1, 3);
        system.RemoveResource(file);
        const auto run = system.RunList("snap enter");
        const std::string message = std::string(kPellixDir) + file + " not found.";
        EXPECT_NE(run.Snap(1).Text().find(message), std::string::npos)
            << file << "\n" << run.Snap(1).Text();
        EXPECT_FALSE(run.Traced("finish")) << file;
        EXPECT_FALSE(run.Traced("script-end")) << file << ": the lister ends after Enter";
    }
}

// The same obstacle as for the tag list, a directory in the file's place, but here the run must go
// on to the order screen and the normal end.
TEST(ListerStartUp, NodeActivityFileThatCannotBeWrittenIsPassedOver) {
    ListerSystem system;
    std::filesystem::create_directories(system.fixture().HostPath("D:\\PB\\USERDOES.1"));
    const auto run = system.Run({.keys = kLeaveAtOrder});
    EXPECT_TRUE(run.Traced("menu 5 \"__ORDER\""));
    EXPECT_TRUE(run.Traced("finish"));
}

// The choice screen: which label is highlighted after the keys.
struct ChoiceCase {
    const char *first_choice; // ORDER.INI line 12
    const char *keys;
    int highlighted; // 0 to 2
};

TEST(ListerChoiceScreen, MovesTheHighlightWithWrap) {
    const ChoiceCase cases[] = {
        {"1", "", 0},          {"2", "", 1},          {"3", "", 2},
        {"2", "up up", 2},     {"3", "tab", 0},       {"1", "left", 2},
        {"1", "bksp", 2},      {"1", "right", 1},     {"1", "down down", 2},
        {"1", "tab tab tab", 0}, {"2", "\"x\"", 1},   {"1", "\"q\" \"7\"", 0},
        {"0", "", 0},          {"4", "", 0},          {"-1", "", 0},
        {"two", "", 0},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.Resource("ORDER.INI", ChoiceFile("Ascending", "Descending", "Leave",
                                                c.first_choice));
        const auto run = system.Run({.keys = std::string(c.keys) + " snap"});
        const harness::Screen &screen = run.Snap(1);
        const std::string what = std::string("line 12 ") + c.first_choice + ", keys " + c.keys;
        const char *labels[] = {"Ascending", "Descending", "Leave"};
        // Only labels the highlight has been on are drawn; the host screen shows the others.
        for (int i = 0; i < 3; ++i) {
            const int attribute = screen.Attribute(kChoiceColumn, kChoiceRow[i]);
            if (i == c.highlighted) {
                EXPECT_EQ(attribute, kChoiceHighlight) << what;
                // Columns count from 1, so a label at kChoiceColumn has kChoiceColumn - 1 blanks
                // before it.
                EXPECT_EQ(screen.Row(kChoiceRow[i]), std::string(kChoiceColumn - 1, ' ') +
                                                         labels[i])
                    << what;
            } else {
                EXPECT_NE(attribute, kChoiceHighlight) << what << ", label " << i;
            }
        }
    }
}

// Each key is tried on two different preselected choices, which shows that it takes the
// highlighted one: the third must finish without the NOMSG screen, the first must reach it, since
// no message was posted.
TEST(ListerChoiceScreen, EnterLineFeedBlankAndFiveChoose) {
    for (const char *key : {"enter", "\"\\n\"", "\" \"", "\"5\""}) {
        ListerSystem system;
        system.Resource("ORDER.INI", ChoiceFile("Ascending", "Descending", "Leave", "3"));
        const auto leave = system.Run({.keys = key});
        EXPECT_TRUE(leave.Traced("finish")) << key;
        EXPECT_EQ(TraceIndex(leave, "menu 5 \"__NOMSG\""), leave.trace.size()) << key;

        system.Resource("ORDER.INI", ChoiceFile("Ascending", "Descending", "Leave", "1"));
        const auto list = system.Run({.keys = key});
        EXPECT_LT(TraceIndex(list, "menu 5 \"__NOMSG\""), list.trace.size()) << key;
    }
}

TEST(ListerChoiceScreen, LabelsAreCutAtTheRowsEndAndNeverScrollTheScreen) {
    ListerSystem system;
    system.TextScreen("__ORDER", "ORDER SCREEN\r\n");
    // The first label (as long as a label line may be) runs past column 80 from column 10; the
    // third stands on the last row, where its line end would scroll the screen.
    const std::string long_label = "Ascending " + std::string(65, '=') + "END";
    std::string order = ChoiceFile(long_label, "Descending", "Leave", "3");
    // Moves the third label from row 12 to row 24. The line ends around the number keep a 12
    // inside another value from matching; the + 1 steps over the first of them. ChoiceFile must go
    // on writing this line, as npos + 1 wraps to 0 and the replacement would land on the file's
    // first two characters.
    order.replace(order.find("\n12\n") + 1, 2, "24");
    system.Resource("ORDER.INI", order);
    // The first picture has the third label highlighted; down then wraps to the first, so the
    // second shows the long label drawn as well.
    const auto run = system.Run({.keys = "snap down snap"});
    for (const harness::Screen *screen : {&run.Snap(1), &run.Snap(2)}) {
        // This row serves as the scroll check: one scrolled line would have moved the text up to
        // row 4.
        EXPECT_EQ(screen->Row(5), "Reading configuration files...ORDER SCREEN") << screen->Text();
        // Stops before the substr below, which throws when its start lies beyond the end of the
        // row.
        ASSERT_GE(screen->Row(24).size(), static_cast<size_t>(kChoiceColumn)) << screen->Text();
        EXPECT_EQ(screen->Row(24).substr(kChoiceColumn - 1), "Leave") << screen->Text();
    }
    EXPECT_EQ(run.Snap(1).Attribute(kChoiceColumn, 24), kChoiceHighlight);
    const harness::Screen &moved = run.Snap(2);
    EXPECT_EQ(moved.Attribute(kChoiceColumn, kChoiceRow[0]), kChoiceHighlight);
    // From column 10 there is room for 80 - 10 + 1 = 71 of the label's 78 characters, so the last
    // four equals signs and "END" are cut.
    EXPECT_EQ(moved.Row(kChoiceRow[0]),
              std::string(kChoiceColumn - 1, ' ') + long_label.substr(0, 80 - kChoiceColumn + 1))
        << moved.Text();
    // The cut part must not run on into the next row either.
    EXPECT_EQ(moved.Row(kChoiceRow[0] + 1).find("END"), std::string::npos) << moved.Text();
}

}  // namespace
}  // namespace lister_test
