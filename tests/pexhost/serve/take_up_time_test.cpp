// A call waiting for its caller whom nobody takes up: its time runs out (a minute, the least
// the setting takes, so the test is slow), it ends as a hang-up and frees its node.
#include <gtest/gtest.h>

#include <string>

#include "tests/pexhost/serve/serve_system.h"

namespace {

using harness::TelnetCaller;
using serve_test::kRupert;
using serve_test::kRupertPassword;

TEST(TakeUpTime, AWaitingCallNobodyTakesUpEndsWhenItsTimeIsUpAndFreesItsNode) {
    serve_test::ServeSystem system;
    system.Set("serve", "resume_minutes", "1");
    ASSERT_TRUE(system.Start());
    {
        TelnetCaller caller;
        ASSERT_TRUE(system.LogIn(caller, kRupert, kRupertPassword));
        caller.Type("l");
        ASSERT_TRUE(caller.WaitForScreen("Oldest messages first"));
        caller.Hangup();
    }
    ASSERT_TRUE(system.WaitForLog("[1] The line was lost")) << system.Log();
    ASSERT_TRUE(system.WaitForLog(
        "[1] The call waiting for its caller ends: not taken up within 1 minute", 1,
        std::chrono::seconds(150)))
        << system.Log();
    ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    EXPECT_NE(system.Log().find("[1] The caller hung up"), std::string::npos) << system.Log();
    const std::string last =
        harness::RunPexhost({"who", "--system", system.root().string(), "--last", "1"}).output;
    EXPECT_NE(last.find("cut off, not taken up within 1 minute"), std::string::npos) << last;
    // His next call is a new one, on the node that was freed.
    TelnetCaller next;
    ASSERT_TRUE(system.LogIn(next, kRupert, kRupertPassword));
    EXPECT_EQ(next.shown().find("Take it up"), std::string::npos) << next.shown();
    EXPECT_TRUE(system.WaitForLog("[1] Call from 127.0.0.1 (process", 2)) << system.Log();
    EXPECT_EQ(system.Stop(), 0) << "and his call ends with the server";
}

}  // namespace
