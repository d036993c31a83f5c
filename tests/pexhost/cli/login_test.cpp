// The login of a remote caller on a real line (`pexhost run --remote` without a key script):
// name and password, three tries, argon2id, no password no login, nothing secret shown or kept.
// The line is a pair of pipes that stays open until pexhost ends, as a caller's line would.
#include <gtest/gtest.h>

#include "pexhost/config/users.h"
#include "tests/harness/harness.h"

namespace {

using harness::LineResult;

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
        fixture_.WriteHostFile("users.ini",
                               "[user 1]\nname = Sam Sysop\nlevel = 255\n"
                               "\n[user 2]\nname = Ann Able\nalias = Annie\nlevel = 20\n"
                               "\n[user 3]\nname = Bob Brown\nlevel = 20\n");
        config::System system;
        system.root = fixture_.root();
        system.users_file = fixture_.root() / "users.ini";
        system.sysop = "Sam Sysop";
        std::string error;
        auto store = config::UserStore::Open(system, &error);
        if (!store || !store->SetPassword(2, "tide-table 7", &error)) ADD_FAILURE() << error;
    }

    LineResult Call(const std::string &typed) {
        return harness::RunOnLine(
            {"run", "--system", fixture_.root().string(), "--remote", "pextest", "data"}, typed);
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
    };
    for (const auto &row : rows) {
        const LineResult call = Call(row.typed);
        EXPECT_EQ(call.exit_code, 0) << call.line;
        EXPECT_NE(call.line.find("Password: "), std::string::npos) << call.line;
        EXPECT_EQ(call.line.find("tide"), std::string::npos) << "the password is not echoed";
        EXPECT_NE(Log().find("user \"Ann Able\""), std::string::npos) << Log();
    }
    EXPECT_EQ(Count(Log(), "Login of Ann Able"), 3u) << Log();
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
