// The login of a remote caller on a real line (`pexhost run --remote` without a key script):
// name and password, three tries, argon2id, no password no login, nothing secret shown or kept,
// the same work for names that exist and names that do not, UTF-8 and CP437 terminals, the
// login's limit for silence. The line is a socket that stays open until pexhost ends, as a
// caller's line would.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace {

struct LineResult {
    int exit_code = -1;
    std::string line;        // what pexhost sent on the line, its error messages among it
    double cpu_seconds = 0;  // the processor time pexhost took
    double seconds = 0;      // from its start to its end
};

size_t Count(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class Login : public ::testing::Test {
protected:
    Login() : fixture_(harness::DefaultSystemIni() + "login_idle_seconds = 2\n") {
        fixture_.InstallPlugin("PEXTEST.PEX");
        // User 4 is "Jörg Ärger" in CP437; user 5 holds a name reserved since he was added.
        harness::WriteUsers(fixture_, {{.name = harness::kSysop, .level = 255},
                                            {.name = "Ann Able", .alias = "Annie", .level = 20},
                                            {.name = "Bob Brown", .level = 20},
                                            {.name = "J\x94rg \x8erger", .level = 20},
                                            {.name = "Carl Cole", .alias = "All", .level = 20}});
        harness::SetPassword(fixture_, 2, "tide-table 7");
        // As `pexhost user passwd` stores it: UTF-8.
        harness::SetPassword(fixture_, 4, "gr\u00fc\u00dfe");
        harness::SetPassword(fixture_, 5, "carl's");
    }

    // Types everything at once on a line that stays open until pexhost ends.
    LineResult Call(const std::string &typed, const std::vector<std::string> &options = {}) {
        std::vector<std::string> arguments = {"run", "--system", fixture_.root().string(),
                                              "--remote"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"pextest", "data"});
        const auto started = std::chrono::steady_clock::now();
        harness::Child child;
        child.StartOnLine(arguments, {}, true);
        child.Type(typed);
        LineResult result;
        result.exit_code = child.Finish(std::chrono::seconds(120));
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        result.cpu_seconds = child.cpu_seconds();
        result.line = child.seen();
        return result;
    }

    std::string Log() const { return harness::ReadWhole(fixture_.root() / "pexhost.log"); }

    harness::Fixture fixture_;
};

TEST_F(Login, NameAndPasswordLetTheCallerIn) {
    const struct {
        const char *typed;
    } rows[] = {
        // Each ends with the Enter at the mail scan.
        {"Ann Able\rtide-table 7\r\r"},
        {"annie\r\ntide-table 7\r\n\r\n"},
        {"ANN ABLE\rtide-table x\b7\r\r"},
        {"Ann Able\rtide-\x1b[Atable 7\r\r"},  // a cursor key in the password is no character
    };
    for (const auto &row : rows) {
        const LineResult call = Call(row.typed);
        EXPECT_EQ(call.exit_code, 0) << call.line;
        EXPECT_NE(call.line.find("Password: "), std::string::npos) << call.line;
        EXPECT_EQ(call.line.find("tide"), std::string::npos) << "the password is not echoed";
        EXPECT_NE(Log().find("user \"Ann Able\""), std::string::npos) << Log();
    }
    EXPECT_EQ(Count(Log(), "Login of Ann Able"), std::size(rows)) << Log();
    EXPECT_EQ(Log().find("tide"), std::string::npos) << "the password is never logged";
}

TEST_F(Login, ThreeFailuresEndTheCall) {
    const LineResult call =
        Call("Ann Able\rwrong one\rNobody\rtide-table 7\rBob Brown\rtide-table 7\rAnn Able\r"
             "tide-table 7\r");
    EXPECT_EQ(call.exit_code, 1) << call.line;
    EXPECT_EQ(Count(call.line, "Wrong name or password."), 3u) << call.line;
    EXPECT_NE(call.line.find("Goodbye."), std::string::npos);
    EXPECT_EQ(Log().find("user \""), std::string::npos) << "the plug-in never ran";
    EXPECT_NE(Log().find("Login refused for 'Ann Able': wrong password"), std::string::npos);
    EXPECT_NE(Log().find("Login refused for 'Nobody': no such user"), std::string::npos);
    EXPECT_NE(Log().find("Login refused for 'Bob Brown': the user has no password"),
              std::string::npos);
    EXPECT_EQ(Log().find("Login of"), std::string::npos) << "the fourth try is never asked";
    EXPECT_EQ(Log().find("wrong one"), std::string::npos) << "no typed password is logged";
}

TEST_F(Login, AFailureLeavesTheOtherTries) {
    const LineResult call = Call("Bob Brown\r\rAnn Able\rtide-table 7\r\r");
    EXPECT_EQ(call.exit_code, 0) << call.line;
    EXPECT_EQ(Count(call.line, "Wrong name or password."), 1u) << call.line;
    EXPECT_NE(Log().find("Login of Ann Able"), std::string::npos) << Log();
}

TEST_F(Login, WrongLoginsTakeTheSameWorkWhetherTheNameExistsOrNot) {
    // Three failures each: the processor time tells nothing of which names exist.
    const LineResult known = Call("Ann Able\rwrong\rAnnie\rwrong\rann able\rwrong\r");
    const struct {
        const char *what, *typed;
    } rows[] = {
        {"no such user", "Nobody\rwrong\rNo One\rwrong\rNemo\rwrong\r"},
        {"no password", "Bob Brown\rwrong\rBob Brown\rwrong\rBob Brown\rwrong\r"},
        {"a reserved name", "Carl Cole\rcarl's\rAll\rcarl's\rCarl Cole\rwrong\r"},
    };
    EXPECT_EQ(known.exit_code, 1) << known.line;
    for (const auto &row : rows) {
        const LineResult call = Call(row.typed);
        EXPECT_EQ(call.exit_code, 1) << row.what << "\n" << call.line;
        EXPECT_EQ(Count(call.line, "Wrong name or password."), 3u) << row.what;
        // Each answer costs one password hash; before, an unknown name cost nothing.
        EXPECT_GT(call.cpu_seconds, 0.5 * known.cpu_seconds)
            << row.what << ": " << call.cpu_seconds << " s against " << known.cpu_seconds << " s";
    }
    EXPECT_NE(Log().find("Login refused for 'Carl Cole': the user holds a reserved name"),
              std::string::npos)
        << Log();
}

TEST_F(Login, NamesAndPasswordsInUtf8OrCp437) {
    const struct {
        const char *what, *typed;
        std::vector<std::string> options;
    } rows[] = {
        {"a UTF-8 terminal", "J\u00f6rg \u00c4rger\rgr\u00fc\u00dfe\r\r", {}},
        {"a CP437 terminal", "J\x94rg \x8erger\rgr\x81\xe1" "e\r\r", {"--cp437"}},
        {"any case", "J\u00d6RG \u00e4RGER\rgr\u00fc\u00dfe\r\r", {}},
    };
    for (const auto &row : rows) {
        const LineResult call = Call(row.typed, row.options);
        EXPECT_EQ(call.exit_code, 0) << row.what << "\n" << call.line;
    }
    EXPECT_EQ(Count(Log(), "Login of J\u00f6rg \u00c4rger"), 3u) << Log();  // the log is UTF-8
}

TEST_F(Login, SilenceAtALoginPromptEndsTheCall) {
    for (const char *typed : {"", "Ann Able\r", "Ann Able\rtide"}) {
        const LineResult call = Call(typed);
        EXPECT_EQ(call.exit_code, 1) << typed << "\n" << call.line;
        EXPECT_GE(call.seconds, 2.0) << "the limit is two seconds of silence";
    }
    EXPECT_EQ(Count(Log(), "The call ended: no key for 2 s"), 3u) << Log();
    EXPECT_EQ(Log().find("Login of"), std::string::npos);
}

}  // namespace

namespace {

TEST(LoginTime, TheWholeLoginHasItsLimit) {
    harness::Fixture fixture(harness::DefaultSystemIni() +
                             "login_idle_seconds = 60\nlogin_seconds = 5\n");
    fixture.InstallPlugin("PEXTEST.PEX");
    harness::Child child;
    const auto started = std::chrono::steady_clock::now();
    child.StartOnLine({"run", "--system", fixture.root().string(), "--remote", "pextest", "data"},
                      {}, true);
    child.Type("Ann");  // a name begun and never ended: the prompt's own limit is a minute
    EXPECT_EQ(child.Finish(std::chrono::seconds(60)), 1) << child.seen();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(harness::ReadWhole(fixture.root() / "pexhost.log")
                  .find("The call ended: no login within 5 s"),
              std::string::npos);
}


TEST(LoginTime, TheWholeLoginHasItsLimitHoweverSlowlyTheCallerTypes) {
    harness::Fixture fixture(harness::DefaultSystemIni() +
                             "login_idle_seconds = 2\nlogin_seconds = 5\n");
    fixture.InstallPlugin("PEXTEST.PEX");
    harness::Child child;
    const auto started = std::chrono::steady_clock::now();
    child.StartOnLine({"run", "--system", fixture.root().string(), "--remote", "pextest", "data"},
                      {}, true);
    ASSERT_TRUE(child.WaitFor("Your name: ")) << child.seen();
    // A key a few times a second, each well within the prompt's two seconds of silence: the
    // call still ends when the login's five seconds are up.
    bool ended = false;
    for (bool tilde = true;
         !ended && std::chrono::steady_clock::now() - started < std::chrono::seconds(60);
         tilde = !tilde) {
        // The key typed as the call ends may find the line closed: that is no fault here.
        [[maybe_unused]] const ssize_t sent = send(child.fd(), tilde ? "~" : "\b", 1, MSG_NOSIGNAL);
        ended = !child.WaitForScreen(
            [tilde](const session::ScreenModel &screen) {
                return (screen.Text().find("Your name: ~") != std::string::npos) == tilde;
            },
            std::chrono::seconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(ended) << "the caller typed on for a minute";
    EXPECT_EQ(child.Finish(std::chrono::seconds(60)), 1) << child.seen();
    EXPECT_NE(harness::ReadWhole(fixture.root() / "pexhost.log")
                  .find("The call ended: no login within 5 s"),
              std::string::npos)
        << harness::ReadWhole(fixture.root() / "pexhost.log");
}

}  // namespace
