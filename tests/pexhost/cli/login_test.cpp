// The login of a remote caller on a real line (`pexhost run --remote` without a key script):
// name and password, three tries, argon2id, no password no login, nothing secret shown or kept.
// The line is a pair of pipes that stays open until pexhost ends, as a caller's line would.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "pexhost/config/users.h"
#include "tests/harness/harness.h"

namespace {

struct LineResult {
    int exit_code = -1;
    std::string line;  // what pexhost sent on the line
};

// Runs pexhost with `typed` waiting on its input; the input stays open until it ends.
LineResult RunOnALine(const std::vector<std::string> &arguments, const std::string &typed) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        std::vector<char *> argv;
        const std::string binary = harness::PexhostBinary().string();
        argv.push_back(const_cast<char *>(binary.c_str()));
        for (const std::string &word : arguments) argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        setenv("TZ", "UTC", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (write(in[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
        ADD_FAILURE() << "cannot type on the line";
    }
    LineResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got > 0) {
                result.line.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got == 0) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(in[1]);
    close(out[0]);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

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
        return RunOnALine({"run", "--system", fixture_.root().string(), "--remote", "pextest",
                           "data"},
                          typed);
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
