// Logins and registration at the telnet server: three tries a call, a name locked for every
// line after repeated failures, the limit of calls from one address, the callers beyond the
// last node, the rules of a new caller's name and password.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/child.h"
#include "tests/harness/users.h"
#include "tests/pexhost/serve/serve_system.h"

namespace {

using harness::TelnetCaller;
using serve_test::ServeSystem;

// Tries name and password once at a login prompt; the caller then waits for what comes next.
void Try(TelnetCaller &caller, const std::string &name, const std::string &password) {
    ASSERT_TRUE(caller.WaitForShown("Your name")) << caller.shown();
    caller.Type(name + "\r");
    if (password.empty()) return;
    ASSERT_TRUE(caller.WaitForShown("Password: ")) << caller.shown();
    caller.Type(password + "\r");
}

TEST(ServeLogin, RepeatedFailuresLockTheNameForEveryLine) {
    ServeSystem system;
    system.Set("system", "login_lock_failures", "3");
    system.Set("system", "login_lock_minutes", "15");
    ASSERT_TRUE(system.Start());
    {
        TelnetCaller first;
        ASSERT_TRUE(first.Connect(system.server().port()));
        for (const char *name : {"Rupert Blakemore", "capt salty", "Nobody"}) {
            Try(first, name, "not-it");
            ASSERT_TRUE(first.WaitForShown("Wrong name or password.")) << first.shown();
        }
        EXPECT_TRUE(first.WaitForShown("Goodbye.")) << "three tries a call";
        EXPECT_TRUE(first.WaitForClose());
    }
    {
        TelnetCaller second;
        ASSERT_TRUE(second.Connect(system.server().port()));
        Try(second, "Rupert Blakemore", "not-it");
        ASSERT_TRUE(second.WaitForShown("Wrong name or password."));
        EXPECT_TRUE(system.WaitForLog(
            "The name 'Rupert Blakemore' is locked for 15 minutes after 3 failed logins"))
            << "name and alias fail together, from any call\n"
            << system.Log();
        // The right password does not help while the name is locked, under its alias neither.
        Try(second, "Capt Salty", "");
        ASSERT_TRUE(second.WaitForShown("it is locked for a while")) << second.shown();
        Try(second, serve_test::kPriya, serve_test::kPriyaPassword);
        ASSERT_TRUE(second.WaitForShown("You have ")) << "another name is not locked";
    }
    EXPECT_EQ(system.Log().find("Login of Rupert"), std::string::npos);
    EXPECT_NE(system.Log().find("Login refused for 'Capt Salty': the name is locked"),
              std::string::npos)
        << system.Log();
}

TEST(ServeLogin, OneAddressHasItsLimitOfCalls) {
    ServeSystem system;
    system.Set("serve", "per_address", "2");
    ASSERT_TRUE(system.Start());
    std::vector<std::unique_ptr<TelnetCaller>> on;
    for (int i = 0; i < 2; ++i) {
        on.push_back(std::make_unique<TelnetCaller>());
        ASSERT_TRUE(on.back()->Connect(system.server().port()));
        ASSERT_TRUE(on.back()->WaitForShown("Your name: "));
    }
    TelnetCaller third;
    ASSERT_TRUE(third.Connect(system.server().port()));
    EXPECT_TRUE(third.WaitForClose());
    EXPECT_NE(third.shown().find("Too many calls from your address are on now."),
              std::string::npos)
        << third.shown();
    EXPECT_TRUE(system.WaitForLog("refused: 2 calls from this address are on")) << system.Log();
    on[0]->Hangup();
    ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    TelnetCaller later;
    ASSERT_TRUE(later.Connect(system.server().port()));
    EXPECT_TRUE(later.WaitForShown("Your name: ")) << "a call from it ended: room again";
}

TEST(ServeLogin, ACallerBeyondTheLastNodeIsToldAllAreBusyAndTheLowestNodeIsTaken) {
    ServeSystem system;
    system.Set("serve", "per_address", "9");
    ASSERT_TRUE(system.Start({"--nodes", "2"}));
    TelnetCaller one, two;
    for (TelnetCaller *caller : {&one, &two}) {
        ASSERT_TRUE(caller->Connect(system.server().port()));
        ASSERT_TRUE(caller->WaitForShown("Your name: "));
    }
    TelnetCaller three;
    ASSERT_TRUE(three.Connect(system.server().port()));
    EXPECT_TRUE(three.WaitForClose());
    EXPECT_NE(three.shown().find("All nodes are busy. Please call again later."),
              std::string::npos)
        << three.shown();
    EXPECT_TRUE(system.WaitForLog("refused: every node is busy")) << system.Log();
    EXPECT_NE(system.Log().find("[1] Call from 127.0.0.1"), std::string::npos);
    EXPECT_NE(system.Log().find("[2] Call from 127.0.0.1"), std::string::npos);
    one.Hangup();
    ASSERT_TRUE(system.WaitForLog("[1] The caller hung up")) << system.Log();
    ASSERT_TRUE(system.WaitForLog("ended (process", 2)) << system.Log();
    TelnetCaller four;
    ASSERT_TRUE(four.Connect(system.server().port()));
    ASSERT_TRUE(four.WaitForShown("Your name: "));
    EXPECT_TRUE(system.WaitForLog("[1] Call from 127.0.0.1", 2)) << "the lowest free node\n"
                                                                 << system.Log();
}

TEST(ServeLogin, ANewCallerRegistersWithAFreeNameAndAPasswordTwice) {
    ServeSystem system;
    system.Set("system", "registration", "yes");
    system.Set("system", "new_user_level", "15");
    system.Set("system", "new_user_flags", "N");
    system.Set("system", "reserved_names", "Harbour Cat");
    ASSERT_TRUE(system.Start());
    {
        // Names that are taken or the board's: nine of them over the three tries of a call.
        TelnetCaller refused;
        ASSERT_TRUE(refused.Connect(system.server().port()));
        const std::vector<std::vector<std::string>> tries = {
            {"rupert blakemore", "CAPT SALTY", "Hollis Pemberton"},  // name, alias, the sysop
            {"harbourmaster", "all", "Sysop"},  // the sysop's alias, the board's own names
            {"Harbour Cat", "new", "   "},      // reserved by the system, the word, no name
        };
        for (const auto &names : tries) {
            ASSERT_TRUE(refused.WaitForShown("Your name (or \"new\" to register): "))
                << refused.shown();
            refused.Type("NEW\r");
            for (const std::string &name : names) {
                ASSERT_TRUE(refused.WaitForShown("Your name: ")) << refused.shown();
                refused.Type(name + "\r");
                const char *answer = name == "   " ? "Please type the name you will be known by."
                                                  : "That name is taken or reserved";
                ASSERT_TRUE(refused.WaitForShown(answer)) << name << "\n" << refused.shown();
            }
        }
        EXPECT_TRUE(refused.WaitForClose());
    }
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    const struct {
        const char *wait, *type;
    } steps[] = {
        {"to register): ", "new\r"},
        {"Your name: ", "Marlow Finch\r"},
        {"Choose a password: ", "abc\r"},
        {"A password has at least 6 characters.", ""},
        {"Choose a password: ", "seagull9\r"},
        {"The same password again: ", "seagull8\r"},
        {"The two passwords differ.", ""},
        {"Choose a password: ", "seagull9\r"},
        {"The same password again: ", "seagull9\r"},
        {"Welcome, Marlow Finch. You are registered.", ""},
        // Both stay on the screen until he has read them: the menu clears it.
        {"You have no new messages addressed to you.", ""},
        {"Press Enter to continue", "\r"},
        {"Your choice: ", ""},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(caller.WaitForShown(step.wait)) << step.wait << "\n" << caller.shown();
        if (step.wait == steps[1].wait) {
            // The registration's longer line is broken at a blank, not by the terminal's wrap.
            EXPECT_NE(caller.screen().find("(at most 35 characters), then a\npassword."),
                      std::string::npos)
                << caller.screen();
        }
        caller.Type(step.type);
    }
    for (const char *secret : {"abc", "seagull"}) {
        EXPECT_EQ(caller.raw().find(secret), std::string::npos) << secret;
        EXPECT_EQ(system.Log().find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(system.Log().find("New caller registered: Marlow Finch (user 7)"),
              std::string::npos)
        << system.Log();
    const std::optional<config::User> marlow = system.StoredUser("Marlow Finch");
    ASSERT_TRUE(marlow);
    EXPECT_EQ(marlow->id, 7);
    EXPECT_EQ(marlow->level, 15);
    EXPECT_EQ(config::FormatFlags(marlow->flags), "N");
    EXPECT_EQ(marlow->password_hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(marlow->calls, 1) << "the registration is his first call";
    caller.Hangup();

    TelnetCaller again;
    ASSERT_TRUE(system.LogIn(again, "marlow finch", "seagull9")) << "the new caller's next call";
}

TEST(ServeLogin, WithoutRegistrationNewIsJustAName) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("Your name: "));
    EXPECT_EQ(caller.shown().find("register"), std::string::npos);
    caller.Type("new\r");
    ASSERT_TRUE(caller.WaitForShown("Password: ")) << caller.shown();
    caller.Type("anything\r");
    EXPECT_TRUE(caller.WaitForShown("Wrong name or password."));
}

}  // namespace

namespace {

TEST(ServeNodes, ANodeTheSysopHoldsAtTheConsoleIsPassedOver) {
    serve_test::ServeSystem system;
    ASSERT_TRUE(system.Start());
    harness::Child console;
    console.StartOnTerminal({"run", "--system", system.root().string(), "--node", "1",
                             "pellix"});
    ASSERT_TRUE(console.WaitForShown("Oldest messages first")) << console.shown();
    harness::TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("Your name: ")) << caller.shown();
    EXPECT_TRUE(system.WaitForLog("[2] Call from 127.0.0.1")) << system.Log();
    console.Hangup();
    console.Finish();
}

}  // namespace

namespace {

TEST(ServeCommand, RefusesWhatItCannotServe) {
    serve_test::ServeSystem system;
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string busy = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string root = system.root().string();
    const struct {
        std::vector<std::string> words;
        int status;
        const char *what;
    } rows[] = {
        {{"serve", "--system", root, "extra"}, 2, "unexpected 'extra'"},
        {{"serve", "--system", root, "--nodes", "0"}, 2, "--nodes takes a number from 1 to 9999"},
        {{"serve", "--system", root, "--nodes", "10000"}, 2,
         "--nodes takes a number from 1 to 9999"},
        {{"serve", "--system", root, "--nodes", "x"}, 2, "--nodes takes a number"},
        {{"serve", "--system", root, "--listen", busy}, 1, "cannot listen on"},
        {{"serve", "--system", root, "--listen", "192.0.2.1:2323"}, 1,  // not this machine
         "cannot listen on"},
        {{"serve", "--system", root + "/none"}, 2, "system.ini"},
    };
    for (const auto &row : rows) {
        const harness::CommandResult result = harness::RunPexhost(row.words);
        EXPECT_EQ(result.exit_code, row.status) << row.what << "\n" << result.output;
        EXPECT_NE(result.output.find(row.what), std::string::npos) << result.output;
    }
    close(taken);
}

}  // namespace
