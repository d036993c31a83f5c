// reply_test.cpp - the list after a reply from its reader: a reply into another area ("n" and
// the area selector) leaves the caller there, and the list starts anew in that area; a reply
// that stays in the area comes back to the same page and light-bar row; a reply and a forward
// of a private message are private, as every caller's list then shows.
#include <gtest/gtest.h>

#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

TEST(ListerAfterReply, AReplyIntoAnotherAreaStartsTheListThere) {
    const struct {
        const char *what;
        std::string selector_keys;  // what the caller does in the area selector
        std::vector<long> listed;
        int bar;
        const char *area_name;
        const char *posted;
    } cases[] = {
        {"area 2 picked", "\" 2\" enter", Range(1, 6), 1, "Second", "post area=2 number=6"},
        {"no area picked", "\"-\"", Range(1, 17), 3, "General", "post area=1 number=41"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ListerSystem system;
        system.AddArea(1, "General");
        system.AddArea(2, "Second");
        system.PostMany(1, 40);
        system.PostMany(2, 5);
        system.fixture().InstallPlugin("DOVEPICK.PEX");
        system.Resource("REPLY.INI", "Subject:\r\nKeep it?\r\nNew subject:\r\nx\r\n");
        system.fixture().WriteFile(std::string(kPellixDir) + "TEMPLATE\\DEFAULT.TPL",
                                   "Hi ~f!\r\n~q");
        const auto run = system.RunList("down down enter \"n\" enter " + c.selector_keys +
                                        " \"/s\" enter enter snap \"q\"");
        EXPECT_EQ(run.TraceStarting(c.posted).size(), 1u);
        EXPECT_EQ(ListedNumbers(run.Snap(1)), c.listed);
        EXPECT_EQ(BarRow(run.Snap(1)), c.bar);
        EXPECT_NE(run.Snap(1).Row(2).find(c.area_name), std::string::npos) << run.Snap(1).Row(2);
    }
}

// Ann's private message to Bob; Bob replies in the area and forwards it to area 2, to All.
// Both are private: the text they quote is for Ann, Bob and the sysop only.
TEST(ListerAfterReply, AReplyAndAForwardOfAPrivateMessageStayPrivate) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.AddArea(2, "Second");
    for (const char *name : {"Ann Able", "Bob Brown", "Carl Cole"}) system.AddCaller({name});
    system.fixture().InstallPlugin("DOVEPICK.PEX");
    system.Resource("REPLY.INI", "Subject:\r\nKeep it?\r\nNew subject:\r\nx\r\n");
    system.fixture().WriteFile(std::string(kPellixDir) + "TEMPLATE\\DEFAULT.TPL", "~q");
    system.Post(1, {.from = "Ann Able", .to = "Bob Brown", .subject = "Mooring fees",
                    .is_private = true, .text = "The harbour key is under the anchor.\n"});
    system.Post(1, {.subject = "Open to all"});
    const auto bob = system.RunList("enter \" \" enter \"/s\" enter enter "        // reply
                                    "enter \"f\" \" 2\" enter enter \"FYI\" enter "  // forward
                                    "\"/s\" enter enter \"q\" \"q\"",
                                    "Bob Brown");
    ASSERT_EQ(bob.TraceStarting("post area=1 number=3").size(), 1u) << bob.output;
    ASSERT_EQ(bob.TraceStarting("post area=2 number=1").size(), 1u) << bob.output;
    EXPECT_TRUE(bob.Logged("Posted message 3 in area 1 from Bob Brown to Ann Able, a reply to "
                           "message 1 of area 1, private as the text it quotes"))
        << bob.log;
    const struct {
        const char *caller;  // empty: the sysop
        std::vector<long> area1, area2;
    } rows[] = {
        {"Ann Able", {1, 2, 3}, {}},
        {"Bob Brown", {1, 2, 3}, {1}},
        {"Carl Cole", {2}, {}},
        {"", {1, 2, 3}, {1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(*row.caller ? row.caller : "the sysop");
        const std::string keys = "enter snap \"q\"";
        const auto one = system.Run({.keys = keys, .args = {"1"}, .user = row.caller});
        EXPECT_EQ(ListedNumbers(one.Snap(1)), row.area1);
        const auto two = system.Run({.keys = keys, .args = {"2"}, .user = row.caller});
        EXPECT_EQ(ListedNumbers(two.Snap(1)), row.area2);
    }
}

}  // namespace
}  // namespace lister_test
