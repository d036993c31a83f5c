// line_test.cpp - a caller on a real line (`pexhost run --remote --area-index`, a socket that
// stays open as a caller's line does) logs in, sees his mail scan and his counts in the index,
// reads two new messages in the real lister, hangs up, and on the next call finds his counts
// down by exactly the two he read.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/lister_system.h"
#include "tests/harness/users.h"

namespace {

using lister_test::ListerSystem;
using lister_test::Msg;

constexpr std::chrono::seconds kShowLimit(60);

TEST(CallerOnALine, CountsGoDownByWhatWasReadAcrossCalls) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.AddArea(2, "Harbour");
    system.AddCaller({.name = "Ann Able", .alias = "Annie", .flag_word = 2});
    const char *const to[] = {"All", "Ann Able", "All", "annie", "All"};
    for (int i = 0; i < 5; ++i) {
        Msg msg;
        msg.from = "Bob Brown";
        msg.to = to[i];
        msg.subject = "Subject " + std::to_string(i + 1);
        system.Post(1, msg);
    }
    Msg harbour;
    harbour.to = "Annie";
    system.Post(2, harbour);
    harness::SetPassword(system.fixture(), 2, "tide-table 7");
    const std::vector<std::string> call = {
        "run", "--system", system.fixture().root().string(), "--remote", "--area-index", "pellix"};
    // Waits for the screen to show `text` after what it showed before, as a caller does.
    auto see = [](harness::Child &line, const std::string &text) {
        return line.WaitForShown(text, kShowLimit);
    };
    auto log_in = [&](harness::Child &line) {
        line.StartOnLine(call, {}, true);
        ASSERT_TRUE(see(line, "Your name: "));
        line.Type("Ann Able\r");
        ASSERT_TRUE(see(line, "Password: "));
        line.Type("tide-table 7\r");
    };

    {
        harness::Child line;
        log_in(line);
        ASSERT_TRUE(see(line, "You have 3 new messages addressed to you in General (2) and "
                              "Harbour (1)."))
            << line.shown();
        ASSERT_TRUE(see(line, "Press Enter to continue"));
        line.Type("\r");
        ASSERT_TRUE(see(line, "1  General                                   5      5       2"))
            << line.shown();
        ASSERT_TRUE(see(line, "2  Harbour                                   1      1       1"));
        ASSERT_TRUE(see(line, "Q quit"));
        line.Type("\r");  // the bar is on General, the caller's current area
        ASSERT_TRUE(see(line, "Ascending")) << line.shown();
        line.Type("\r");
        ASSERT_TRUE(see(line, "Subject 5")) << line.shown();
        line.Type("\r");  // the first message
        ASSERT_TRUE(see(line, "Text of Subject 1")) << line.shown();
        line.Type("\x1b[C");  // the next one
        ASSERT_TRUE(see(line, "Text of Subject 2")) << line.shown();
        line.Type("q");
        ASSERT_TRUE(see(line, "Subject 5")) << line.shown();
        line.Type("q");
        ASSERT_TRUE(see(line, "1  General                                   5      3       1"))
            << line.shown();
        ASSERT_TRUE(see(line, "Q quit"));
        line.Type("q");
        EXPECT_EQ(line.Finish(), 0) << line.shown();
    }
    {
        harness::Child line;
        log_in(line);
        ASSERT_TRUE(see(line, "You have 2 new messages addressed to you in General (1) and "
                              "Harbour (1)."))
            << line.shown();
        ASSERT_TRUE(see(line, "Press Enter to continue"));
        line.Type("\r");
        ASSERT_TRUE(see(line, "1  General                                   5      3       1"))
            << line.shown();
        ASSERT_TRUE(see(line, "2  Harbour                                   1      1       1"));
        ASSERT_TRUE(see(line, "Q quit"));
        line.Type("q");
        EXPECT_EQ(line.Finish(), 0) << line.shown();
    }
}

}  // namespace
