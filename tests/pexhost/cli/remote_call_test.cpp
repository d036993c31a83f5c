// remote_call_test.cpp - `pexhost run --remote` as a call on a pseudo terminal, as an SSH
// account's forced command runs it: the login (no node held meanwhile), the lowest free node
// (node 1 held by the console), the mail scan and the caller's menu, `pexhost who` naming the
// caller on his node.
#include <gtest/gtest.h>

#include <string>

#include "pexhost/session/screen_model.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace {

// The row of `pexhost who` for the node, "" when none.
std::string WhoRow(const std::filesystem::path &root, int node) {
    const harness::CommandResult who = harness::RunPexhost({"who", "--system", root.string()});
    EXPECT_EQ(who.exit_code, 0) << who.output;
    const std::string start = "   " + std::to_string(node) + "  ";
    for (size_t at = 0; at < who.output.size();) {
        const size_t end = who.output.find('\n', at);
        const std::string row = who.output.substr(at, end - at);
        if (row.rfind(start, 0) == 0) return row;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

TEST(RemoteCall, TakesTheLowestFreeNodeLogsInAndShowsTheMenu) {
    harness::Fixture fixture(harness::DefaultSystemIni() +
                             "[menu]\ntitle = Harbour menu\n"
                             "P = The test plug-in | plugin pextest print hello + readkey 1\n"
                             "Q = Goodbye | goodbye\n");
    fixture.InstallPlugin("PEXTEST.PEX");
    harness::WriteUsers(fixture, {{.name = harness::kSysop, .level = 255},
                                  {.name = "Ann Able", .alias = "Annie", .level = 20}});
    harness::SetPassword(fixture, 2, "tide-table 7");
    const std::string root = fixture.root().string();

    harness::Child console;  // the sysop holds node 1 at the console
    console.StartOnTerminal(
        {"run", "--system", root, "pextest", "print", "ready", "+", "readkey", "1"});
    ASSERT_TRUE(console.WaitFor("ready")) << console.seen();

    harness::Child line;
    line.StartOnTerminal({"run", "--system", root, "--remote"});
    ASSERT_TRUE(line.WaitFor("Your name: ")) << line.seen();
    EXPECT_EQ(WhoRow(fixture.root(), 2), "") << "a caller who has not logged in holds no node";
    line.Type("Ann Able\r");
    ASSERT_TRUE(line.WaitFor("Password: ")) << line.seen();
    line.Type("tide-table 7\r");
    ASSERT_TRUE(line.WaitFor("You have no new messages addressed to you.")) << line.seen();
    ASSERT_TRUE(line.WaitFor("Press Enter to continue")) << line.seen();  // the scan waits
    line.Type("\r");
    ASSERT_TRUE(line.WaitFor("Your choice: ")) << line.seen();
    EXPECT_NE(line.seen().find("Harbour menu"), std::string::npos) << line.seen();
    const std::string row = WhoRow(fixture.root(), 2);
    EXPECT_NE(row.find("Ann Able"), std::string::npos) << row;
    EXPECT_NE(row.find("remote line"), std::string::npos) << row;

    line.Type("p");
    ASSERT_TRUE(line.WaitFor("hello")) << line.seen();
    line.Type("x");
    // The menu again, the plug-in's text gone from the caller's screen.
    ASSERT_TRUE(line.WaitForScreen([](const session::ScreenModel &screen) {
        const std::string text = screen.Text();
        return text.find("Your choice:") != std::string::npos &&
               text.find("hello") == std::string::npos;
    })) << line.seen();
    line.Type("q");
    ASSERT_TRUE(line.WaitFor("Thank you for calling")) << line.seen();
    EXPECT_EQ(line.Finish(), 0) << line.seen();

    console.Type("x");
    EXPECT_EQ(console.Finish(), 0) << console.seen();
    EXPECT_EQ(WhoRow(fixture.root(), 2), "") << "the node is free again";
}

// With --node the call takes that node, and one that is held refuses the caller.
TEST(RemoteCall, AGivenNodeThatIsHeldRefusesTheCall) {
    harness::Fixture fixture;
    fixture.InstallPlugin("PEXTEST.PEX");
    const std::string root = fixture.root().string();
    harness::Child console;
    console.StartOnTerminal(
        {"run", "--system", root, "pextest", "print", "ready", "+", "readkey", "1"});
    ASSERT_TRUE(console.WaitFor("ready")) << console.seen();
    harness::Child line;
    line.StartOnTerminal({"run", "--system", root, "--remote", "--node", "1"});
    EXPECT_EQ(line.Finish(), 1) << line.seen();
    EXPECT_NE(line.seen().find("All nodes are busy."), std::string::npos) << line.seen();
    EXPECT_NE(line.seen().find("pexhost: node 1 is in use by Sam Sysop"), std::string::npos)
        << line.seen();
    console.Type("x");
    EXPECT_EQ(console.Finish(), 0) << console.seen();
}

}  // namespace
