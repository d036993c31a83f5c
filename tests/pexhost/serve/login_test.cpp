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
    // A failed ASSERT inside a helper returns from the helper alone, and the test that called it
    // runs on. That is why each use of Try is followed by a wait of the test's own.
    ASSERT_TRUE(caller.WaitForShown("Your name")) << caller.shown();
    caller.Type(name + "\r");
    // With no password only the name is sent: the caller is left at the password prompt, or is
    // refused on the name alone if it is locked.
    if (password.empty()) return;
    ASSERT_TRUE(caller.WaitForShown("Password: ")) << caller.shown();
    caller.Type(password + "\r");
}

// The failures are counted by user, not by call or by the name typed. With a limit of 3, the first
// call brings Rupert's count to 2, once by name and once by alias, and the first try of the second
// call makes the third failure.
TEST(ServeLogin, RepeatedFailuresLockTheNameForEveryLine) {
    ServeSystem system;
    system.Set("system", "login_lock_failures", "3");
    system.Set("system", "login_lock_minutes", "15");
    ASSERT_TRUE(system.Start());
    {
        TelnetCaller first;
        ASSERT_TRUE(first.Connect(system.server().port()));
        // Only the first two names add to Rupert's count. The third uses up the last of the call's
        // three tries and gets the same answer as the others.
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
        // No password was typed, so this text shows that a locked user is turned away as soon as
        // the name is given.
        ASSERT_TRUE(second.WaitForShown("it is locked for a while")) << second.shown();
        // The lock belongs to one user, not to the call or its address: on the very line that set
        // it off, another user still gets in.
        Try(second, serve_test::kPriya, serve_test::kPriyaPassword);
        ASSERT_TRUE(second.WaitForShown("You have ")) << "another name is not locked";
    }
    EXPECT_EQ(system.Log().find("Login of Rupert"), std::string::npos);
    // The refusal is logged under the alias as this call typed it, while the line for the lock
    // itself quotes the full name.
    EXPECT_NE(system.Log().find("Login refused for 'Capt Salty': the name is locked"),
              std::string::npos)
        << system.Log();
}

// The lock has to be looked up when the password arrives, not just when the name is typed. All ten
// calls pass the name prompt while there is no lock; a check made there alone would let all eight
// guesses be tried.
TEST(ServeLogin, CallsParkedAtThePasswordPromptAllMeetTheNameLock) {
    ServeSystem system;
    system.Set("system", "login_lock_failures", "5");
    // Ten calls from one address wait here without being logged in, so both limits must admit ten:
    // the one on calls and the one on logins under way.
    system.Set("serve", "per_address", "10");
    system.Set("serve", "logins_per_address", "10");
    ASSERT_TRUE(system.Start());
    std::vector<std::unique_ptr<TelnetCaller>> callers;
    for (int i = 0; i < 10; ++i) {
        callers.push_back(std::make_unique<TelnetCaller>());
        ASSERT_TRUE(callers.back()->Connect(system.server().port()));
        Try(*callers.back(), serve_test::kRupert, "");
        // Each call must stand at its password prompt before the first guess is sent. One that
        // came later could meet the lock at the name prompt and would not test the check on the
        // password.
        ASSERT_TRUE(callers.back()->WaitForShown("Password: ")) << callers.back()->shown();
    }
    // Eight guesses at once against a lock of five failures: five are tried, three meet the
    // lock that the five made.
    for (int i = 0; i < 8; ++i) callers[i]->Type("not-it\r");
    // Which guesses are tried depends on the order in which the server takes them, so only the
    // sums are checked: 5 wrong and 3 locked make up the 8.
    int wrong = 0, locked = 0;
    for (int i = 0; i < 8; ++i) {
        // A new name prompt follows either answer, so once it is seen the answer is already in the
        // text read below.
        ASSERT_TRUE(callers[i]->WaitForShown("Your name")) << callers[i]->shown();
        const std::string shown = callers[i]->shown();
        // Each comparison adds 1 if the text was found and 0 if not.
        wrong += shown.find("Wrong name or password.") != std::string::npos;
        locked += shown.find("it is locked for a while") != std::string::npos;
    }
    EXPECT_EQ(wrong, 5);
    EXPECT_EQ(locked, 3);
    // The right password, typed at a prompt shown before the lock, does not pass it either.
    for (int i = 8; i < 10; ++i) {
        // Callers 8 and 9 have not typed anything since the prompt, so for them the lock came
        // between name and password.
        callers[i]->Type(std::string(serve_test::kRupertPassword) + "\r");
        EXPECT_TRUE(callers[i]->WaitForShown("it is locked for a while")) << callers[i]->shown();
    }
    const std::string log = system.Log();
    size_t refusals = 0;
    // Searching again from at + 1 steps past the last hit; from at itself the same line would be
    // found for ever. Just the five guesses that were tried may leave such a line, not the three
    // locked ones nor the two right passwords.
    for (size_t at = log.find("wrong password"); at != std::string::npos;
         at = log.find("wrong password", at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 5u) << log;
    EXPECT_EQ(log.find("Login of Rupert"), std::string::npos) << log;
}

TEST(ServeLogin, OneAddressHasItsLimitOfCalls) {
    ServeSystem system;
    system.Set("serve", "per_address", "2");
    ASSERT_TRUE(system.Start());
    std::vector<std::unique_ptr<TelnetCaller>> on;
    for (int i = 0; i < 2; ++i) {
        on.push_back(std::make_unique<TelnetCaller>());
        ASSERT_TRUE(on.back()->Connect(system.server().port()));
        // Both calls must be seen to be up before the third comes, or it might not be the one
        // beyond the limit.
        ASSERT_TRUE(on.back()->WaitForShown("Your name: "));
    }
    TelnetCaller third;
    // Connecting succeeds even for a call over the limit: the server takes it, tells the caller
    // why and then closes.
    ASSERT_TRUE(third.Connect(system.server().port()));
    EXPECT_TRUE(third.WaitForClose());
    EXPECT_NE(third.shown().find("Too many calls from your address are on now."),
              std::string::npos)
        << third.shown();
    EXPECT_TRUE(system.WaitForLog("refused: 2 calls from this address are on")) << system.Log();
    on[0]->Hangup();
    // The server learns of the hangup some time after it happens. Without this wait the next call
    // could arrive while two are still counted, and be refused.
    ASSERT_TRUE(system.WaitForLog("ended (process")) << system.Log();
    TelnetCaller later;
    ASSERT_TRUE(later.Connect(system.server().port()));
    EXPECT_TRUE(later.WaitForShown("Your name: ")) << "a call from it ended: room again";
}

TEST(ServeLogin, SilentCallsFromThreeAddressesKeepNoFourthFromANode) {
    ServeSystem system;
    // Eight calls are allowed so that the limit met below is the one on logins under way, which is
    // left at the system's own setting.
    system.Set("serve", "per_address", "8");
    ASSERT_TRUE(system.Start({"--nodes", "2"}));
    // Each of three addresses calls until it is refused, and its calls stay silent at the
    // name prompt: they hold their address's two logins, and no node.
    std::vector<std::unique_ptr<TelnetCaller>> silent;
    for (const char *from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        // The loop ends by its break: calls 1 and 2 of an address get the prompt and are kept, the
        // third is refused. Three addresses thus leave six silent calls, three times as many as
        // there are nodes.
        for (int call = 1;; ++call) {
            auto caller = std::make_unique<TelnetCaller>();
            ASSERT_TRUE(caller->Connect(system.server().port(), from));
            if (call > 2) {
                EXPECT_TRUE(caller->WaitForClose());
                EXPECT_NE(caller->shown().find("Too many logins from your address are under way"),
                          std::string::npos)
                    << from << ": " << caller->shown();
                break;
            }
            ASSERT_TRUE(caller->WaitForShown("Your name: ")) << from << ": " << caller->shown();
            // The vector holds the caller beyond this turn of the loop, so that its call stays
            // open while the later ones come in.
            silent.push_back(std::move(caller));
        }
    }
    // Three such lines are awaited, one for the refused call of each address.
    EXPECT_TRUE(system.WaitForLog("refused: 2 logins from this address are under way", 3))
        << system.Log();
    // A fourth address, and a fifth, log in and get the two nodes.
    TelnetCaller fourth, fifth;
    ASSERT_TRUE(system.LogIn(fourth, serve_test::kRupert, serve_test::kRupertPassword,
                             "127.0.0.5"));
    ASSERT_TRUE(system.LogIn(fifth, serve_test::kPriya, serve_test::kPriyaPassword, "127.0.0.6"));
    // The first to log in gets node 1 although six calls came before him: a node is given at
    // login, not when the call is taken.
    EXPECT_NE(system.Log().find("[1] Call from 127.0.0.5"), std::string::npos) << system.Log();
    EXPECT_NE(system.Log().find("[2] Call from 127.0.0.6"), std::string::npos) << system.Log();
}

TEST(ServeLogin, TheServersLoginsAreBoundedInAll) {
    ServeSystem system;
    // This limit counts the logins of all addresses together. The callers below come from
    // different addresses, so that the limit for a single address plays no part.
    system.Set("serve", "logins", "2");
    ASSERT_TRUE(system.Start());
    TelnetCaller one, two, three;
    ASSERT_TRUE(one.Connect(system.server().port(), "127.0.0.2"));
    ASSERT_TRUE(two.Connect(system.server().port(), "127.0.0.3"));
    // Both logins must be under way before the third call, which would otherwise find room.
    for (TelnetCaller *caller : {&one, &two}) ASSERT_TRUE(caller->WaitForShown("Your name: "));
    ASSERT_TRUE(three.Connect(system.server().port(), "127.0.0.4"));
    EXPECT_TRUE(three.WaitForClose());
    EXPECT_NE(three.shown().find("Too many callers are logging in now."), std::string::npos)
        << three.shown();
    EXPECT_TRUE(system.WaitForLog("refused: 2 logins are under way")) << system.Log();
    one.Hangup();
    ASSERT_TRUE(system.WaitForLog("ended (process", 2)) << "the refused call's, then one's\n"
                                                       << system.Log();
    TelnetCaller later;
    // A full login, not just a prompt, shows that the place given up by the first caller can be
    // used to the end.
    EXPECT_TRUE(system.LogIn(later, serve_test::kRupert, serve_test::kRupertPassword,
                             "127.0.0.4"))
        << "a login ended: room again";
}

TEST(ServeLogin, ACallerBeyondTheLastNodeIsToldAllAreBusyAndTheLowestNodeIsTaken) {
    ServeSystem system;
    // All these calls come from one address; a limit of 9 leaves the nodes as the only thing that
    // can run out.
    system.Set("serve", "per_address", "9");
    ASSERT_TRUE(system.Start({"--nodes", "2"}));
    TelnetCaller one, two;
    ASSERT_TRUE(system.LogIn(one, serve_test::kRupert, serve_test::kRupertPassword));
    ASSERT_TRUE(system.LogIn(two, serve_test::kPriya, serve_test::kPriyaPassword));
    EXPECT_NE(system.Log().find("[1] Call from 127.0.0.1"), std::string::npos) << system.Log();
    EXPECT_NE(system.Log().find("[2] Call from 127.0.0.1"), std::string::npos) << system.Log();
    // Both nodes are held by callers who logged in: the next one is told at once.
    TelnetCaller three;
    ASSERT_TRUE(three.Connect(system.server().port()));
    // No name is typed before this: with every node held, the caller is turned away without a
    // login.
    EXPECT_TRUE(three.WaitForClose());
    EXPECT_NE(three.shown().find("All nodes are busy. Please call again later."),
              std::string::npos)
        << three.shown();
    EXPECT_TRUE(system.WaitForLog("refused: every node is busy")) << system.Log();
    one.Hangup();
    ASSERT_TRUE(system.WaitForLog("[1] The caller hung up")) << system.Log();
    // Two calls have to end, the refused one and the first caller's. Waiting for both makes sure
    // that node 1 is free again before the next login.
    ASSERT_TRUE(system.WaitForLog("ended (process", 2)) << system.Log();
    TelnetCaller four;
    ASSERT_TRUE(system.LogIn(four, serve_test::kRupert, serve_test::kRupertPassword));
    // The first caller already left one such line, so the second must be awaited; a count of one
    // would be met by the old line.
    EXPECT_TRUE(system.WaitForLog("[1] Call from 127.0.0.1 (process", 2))
        << "the lowest free node\n"
        << system.Log();
}

TEST(ServeLogin, ACallerWhoFindsNoNodeOnceHeHasLoggedInIsToldSo) {
    // Two callers log in at once for the last node: it is the first one's.
    ServeSystem system;
    // Both calls come from one address, so its limit is raised out of the way of the single node.
    system.Set("serve", "per_address", "9");
    ASSERT_TRUE(system.Start({"--nodes", "1"}));
    TelnetCaller first, second;
    for (TelnetCaller *caller : {&first, &second}) {
        ASSERT_TRUE(caller->Connect(system.server().port()));
        Try(*caller, serve_test::kRupert, "");
        // Both callers reach this prompt while the node is still free, so neither can be turned
        // away on connecting. The node has to be looked for again after the password.
        ASSERT_TRUE(caller->WaitForShown("Password: ")) << caller->shown();
    }
    first.Type(std::string(serve_test::kRupertPassword) + "\r");
    // The first caller must be seen to be logged in, and so to hold the node, before the second
    // sends his password; otherwise either could win.
    ASSERT_TRUE(first.WaitForShown("You have ")) << first.shown();
    second.Type(std::string(serve_test::kRupertPassword) + "\r");
    // The second caller's password is right and his user is not locked: what he lacks is a node,
    // and the answer must say so.
    EXPECT_TRUE(second.WaitForShown("All nodes are busy. Please call again later."))
        << second.shown();
    EXPECT_TRUE(second.WaitForClose());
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
        // Each row is one try of the same call. Three refused names end a registration and lead
        // back to the first prompt; after the third row, 3 x 3 = 9 names, the server closes the
        // call.
        for (const auto &names : tries) {
            ASSERT_TRUE(refused.WaitForShown("Your name (or \"new\" to register): "))
                << refused.shown();
            // The word is taken in capitals too; the other registrations type it in small letters.
            refused.Type("NEW\r");
            for (const std::string &name : names) {
                ASSERT_TRUE(refused.WaitForShown("Your name: ")) << refused.shown();
                refused.Type(name + "\r");
                // A name of blanks alone counts as no name and has an answer of its own, but it
                // still uses up one of the three.
                const char *answer = name == "   " ? "Please type the name you will be known by."
                                                  : "That name is taken or reserved";
                ASSERT_TRUE(refused.WaitForShown(answer)) << name << "\n" << refused.shown();
            }
        }
        EXPECT_TRUE(refused.WaitForClose());
    }
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    // Each row waits for its text and then types. An empty second field types nothing, so the next
    // row's text must follow by itself.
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
        // This compares pointers, not text, to pick out the second row. It works because the loop
        // takes the rows by reference from the same array.
        if (step.wait == steps[1].wait) {
            // The registration's longer line is broken at a blank, not by the terminal's wrap.
            EXPECT_NE(caller.screen().find("(at most 35 characters), then a\npassword."),
                      std::string::npos)
                << caller.screen();
        }
        caller.Type(step.type);
    }
    // Neither what the caller received nor the log may hold a password. The shorter word finds
    // both seagull8 and seagull9, so the mistyped one is covered as well.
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
    // Searching backwards from position 0 can match only at the start, so this tests a prefix:
    // what is stored is an Argon2id hash.
    EXPECT_EQ(marlow->password_hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(marlow->calls, 1) << "the registration is his first call";
    caller.Hangup();

    TelnetCaller again;
    // The name is found whatever its case, and the password that counts is the one from the pair
    // that agreed.
    ASSERT_TRUE(system.LogIn(again, "marlow finch", "seagull9")) << "the new caller's next call";
}

TEST(ServeLogin, ANewNameThatLooksLikeAnotherIsRefusedWhateverItsBlanks) {
    ServeSystem system;
    system.Set("system", "registration", "yes");
    ASSERT_TRUE(system.Start());
    {
        // Typed on a UTF-8 terminal: U+00A0 is the no-break space (CP437 0xFF).
        const std::string nbsp = "\u00a0";
        TelnetCaller refused;
        ASSERT_TRUE(refused.Connect(system.server().port()));
        // Each row hides a taken or reserved name behind doubled, leading, trailing or no-break
        // blanks. Blanks must be evened out before the comparison, or two callers could bear names
        // that look the same on the screen.
        const std::vector<std::vector<std::string>> tries = {
            {"Hollis  Pemberton", "Hollis" + nbsp + "Pemberton", "Hollis Pemberton" + nbsp},
            {"All" + nbsp, nbsp + "All", "Sysop" + nbsp + nbsp},
            {"Rupert " + nbsp + "Blakemore", "capt" + nbsp + "salty", "  new  "},
        };
        for (const auto &names : tries) {
            ASSERT_TRUE(refused.WaitForShown("to register): ")) << refused.shown();
            refused.Type("new\r");
            for (const std::string &name : names) {
                ASSERT_TRUE(refused.WaitForShown("Your name: ")) << refused.shown();
                refused.Type(name + "\r");
                ASSERT_TRUE(refused.WaitForShown("That name is taken or reserved"))
                    << name << "\n" << refused.shown();
            }
        }
        EXPECT_TRUE(refused.WaitForClose());
    }
    // A free name with odd blanks is stored as it looks.
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    const struct {
        const char *wait;
        std::string type;
    } steps[] = {
        {"to register): ", "new\r"},
        {"Your name: ", "  Marlow \u00a0 Finch\u00a0\r"},
        {"Choose a password: ", "seagull9\r"},
        {"The same password again: ", "seagull9\r"},
        {"Welcome, Marlow Finch. You are registered.", ""},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(caller.WaitForShown(step.wait)) << step.wait << "\n" << caller.shown();
        caller.Type(step.type);
    }
    // The lookup uses small letters, while the stored name keeps the case that was typed.
    const std::optional<config::User> stored = system.StoredUser("marlow finch");
    ASSERT_TRUE(stored);
    // Traced: the two leading blanks and the no-break space at the end are dropped, and the blank,
    // no-break space and blank in the middle become one blank.
    EXPECT_EQ(stored->name, "Marlow Finch");
}

TEST(ServeLogin, ANameThatPrivateMailIsFromOrToIsNoNewCallersName) {
    // The demo's netmail area holds private mail between its callers and remote FidoNet users
    // who are no callers here: a newcomer taking one of their names would read it.
    ServeSystem system;
    system.Set("system", "registration", "yes");
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("to register): ")) << caller.shown();
    caller.Type("new\r");
    // The names vary in case and blanks, so the comparison with the mail must overlook both.
    for (const char *name : {"Colin MacRae", "KEN ASHBY", "margit  svedberg"}) {
        ASSERT_TRUE(caller.WaitForShown("Your name: ")) << caller.shown();
        caller.Type(std::string(name) + "\r");
        ASSERT_TRUE(caller.WaitForShown("That name is taken or reserved")) << name;
    }
    EXPECT_TRUE(system.WaitForLog("Registration refused the name 'Colin MacRae': private mail in "
                                  "area 2 (FidoNet Netmail: "))
        << system.Log();
    // The name was typed with two blanks and is logged with one: it is evened out before it is
    // checked.
    EXPECT_TRUE(system.WaitForLog("Registration refused the name 'margit svedberg'"))
        << system.Log();
    // Three refused names have ended the registration, so the caller must type the word again to
    // go on.
    ASSERT_TRUE(caller.WaitForShown("to register): ")) << caller.shown();
    caller.Type("new\r");
    ASSERT_TRUE(caller.WaitForShown("Your name: ")) << caller.shown();
    // This name begins with one that has mail. It must be accepted, which shows that whole names
    // are compared, not beginnings.
    caller.Type("Colin MacRaeburn\r");
    EXPECT_TRUE(caller.WaitForShown("Choose a password: ")) << "a name no mail names";
}

TEST(ServeLogin, WithoutRegistrationNewIsJustAName) {
    ServeSystem system;
    ASSERT_TRUE(system.Start());
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(system.server().port()));
    ASSERT_TRUE(caller.WaitForShown("Your name: "));
    // The prompt must not offer what the board does not allow.
    EXPECT_EQ(caller.shown().find("register"), std::string::npos);
    caller.Type("new\r");
    ASSERT_TRUE(caller.WaitForShown("Password: ")) << caller.shown();
    caller.Type("anything\r");
    // The word goes through the usual login: it is asked for a password and gets the same answer
    // as any failed try.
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
    // The console must be seen to be running, and so to hold node 1, before the call comes in;
    // otherwise the caller could be given that node.
    ASSERT_TRUE(console.WaitForShown("Oldest messages first")) << console.shown();
    harness::TelnetCaller caller;
    ASSERT_TRUE(system.LogIn(caller, serve_test::kRupert, serve_test::kRupertPassword));
    // He is the only caller, yet he gets node 2. The console is hung up only after this, since
    // ending it sooner would free node 1.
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
    // The port is left at 0, so the kernel picks a free one on binding; getsockname below reads
    // back which.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A listening socket keeps the port from being bound by another process, which is what the row
    // with the busy address relies on.
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string busy = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string root = system.root().string();
    // The status tells two kinds of failure apart: 2 for wrong words or a system that cannot be
    // read, 1 for an address that cannot be listened on. The node counts 0 and 10000 lie just
    // outside the range 1 to 9999.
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
    // The socket stays open until all rows have run; closed earlier, it would free the port and
    // the server could start on it.
    close(taken);
}

}  // namespace
