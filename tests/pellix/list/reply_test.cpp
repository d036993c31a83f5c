// reply_test.cpp - the list after a reply from its reader: a reply into another area ("n" and
// the area selector) leaves the caller there, and the list starts anew in that area; a reply
// that stays in the area comes back to the same page and light-bar row.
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

}  // namespace
}  // namespace lister_test
