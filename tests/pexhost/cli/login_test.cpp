// The login of a remote caller on a real line (`pexhost run --remote` without a key script):
// name and password, three tries, argon2id, no password no login, nothing secret shown or kept.
// The line is a socket that stays open until pexhost ends, as a caller's line would.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace {

struct LineResult {
    int exit_code = -1;
    std::string line;  // what pexhost sent on the line, its error messages among it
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
    Login() {
        fixture_.InstallPlugin("PEXTEST.PEX");
        fixture_.WriteHostFile(
            "users.ini", harness::UsersIni({{.name = harness::kSysop, .level = 255},
                                            {.name = "Ann Able", .alias = "Annie", .level = 20},
                                            {.name = "Bob Brown", .level = 20}}));
        harness::SetPassword(fixture_, 2, "tide-table 7");
    }

    // Types everything at once on a line that stays open until pexhost ends.
    LineResult Call(const std::string &typed) {
        harness::Child child;
        child.StartOnLine(
            {"run", "--system", fixture_.root().string(), "--remote", "pextest", "data"}, {},
            true);
        child.Type(typed);
        LineResult result;
        result.exit_code = child.Finish(std::chrono::seconds(120));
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
        {"Ann Able\rtide-table 7\r"},
        {"annie\r\ntide-table 7\r\n"},
        {"ANN ABLE\rtide-table x\b7\r"},
        {"Ann Able\rtide-\x1b[Atable 7\r"},  // a cursor key in the password is no character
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
    const LineResult call = Call("Bob Brown\r\rAnn Able\rtide-table 7\r");
    EXPECT_EQ(call.exit_code, 0) << call.line;
    EXPECT_EQ(Count(call.line, "Wrong name or password."), 1u) << call.line;
    EXPECT_NE(Log().find("Login of Ann Able"), std::string::npos) << Log();
}

}  // namespace
