// The login of a remote caller on a real line (`pexhost run --remote` without a key script):
// name and password, three tries, argon2id, no password no login, nothing secret shown or kept,
// the same work for names that exist and names that do not, UTF-8 and CP437 terminals, the
// login's limit for silence. The line is a pair of pipes that stays open until pexhost ends, as
// a caller's line would.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "pexhost/config/users.h"
#include "tests/harness/harness.h"

namespace {

struct LineResult {
    int exit_code = -1;
    std::string line;          // what pexhost sent on the line
    double cpu_seconds = 0;    // the processor time pexhost took
    double seconds = 0;        // from its start to its end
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
    const auto started = std::chrono::steady_clock::now();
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
    struct rusage usage{};
    wait4(child, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    Login() : fixture_(harness::DefaultSystemIni() + "login_idle_seconds = 2\n") {
        fixture_.InstallPlugin("PEXTEST.PEX");
        // User 4's name is "Jörg Ärger" in CP437; user 5 holds a name reserved since it was
        // added.
        fixture_.WriteHostFile("users.ini",
                               "[user 1]\nname = Sam Sysop\nlevel = 255\n"
                               "\n[user 2]\nname = Ann Able\nalias = Annie\nlevel = 20\n"
                               "\n[user 3]\nname = Bob Brown\nlevel = 20\n"
                               "\n[user 4]\nname = J\x94rg \x8erger\nlevel = 20\n"
                               "\n[user 5]\nname = Carl Cole\nalias = All\nlevel = 20\n");
        config::System system;
        system.root = fixture_.root();
        system.users_file = fixture_.root() / "users.ini";
        system.sysop = "Sam Sysop";
        std::string error;
        auto store = config::UserStore::Open(system, &error);
        // Passwords as `pexhost user passwd` stores them: UTF-8.
        if (!store || !store->SetPassword(2, "tide-table 7", &error) ||
            !store->SetPassword(4, "gr\u00fc\u00dfe", &error) ||
            !store->SetPassword(5, "carl's", &error)) {
            ADD_FAILURE() << error;
        }
    }

    LineResult Call(const std::string &typed, const std::vector<std::string> &options = {}) {
        std::vector<std::string> arguments = {"run", "--system", fixture_.root().string(),
                                              "--remote"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"pextest", "data"});
        return RunOnALine(arguments, typed);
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
        {"a UTF-8 terminal", "J\u00f6rg \u00c4rger\rgr\u00fc\u00dfe\r", {}},
        {"a CP437 terminal", "J\x94rg \x8erger\rgr\x81\xe1" "e\r", {"--cp437"}},
        {"any case", "J\u00d6RG \u00e4RGER\rgr\u00fc\u00dfe\r", {}},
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
