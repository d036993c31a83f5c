// line_test.cpp - a caller on a real line (`pexhost run --remote --area-index`, pipes that stay
// open as a caller's line does) logs in, sees his mail scan and his counts in the index, reads
// two new messages in the real lister, hangs up, and on the next call finds his counts down by
// exactly the two he read.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include "pexhost/config/users.h"
#include "tests/harness/harness.h"
#include "tests/pellix/list/lister_system.h"

namespace {

using lister_test::ListerSystem;
using lister_test::Msg;

// What the caller's terminal showed, without colour and cursor sequences.
std::string Shown(const std::string &line) {
    std::string shown;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\x1b') {
            shown += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
        } else {
            ++i;  // ESC 7, ESC 8: the cursor saved and restored
        }
    }
    return shown;
}

// A caller on a line to pexhost: waits for what the screen shows, then types, as a caller does.
class Line {
public:
    explicit Line(const std::vector<std::string> &arguments) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        child_ = fork();
        if (child_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            std::vector<char *> argv;
            const std::string binary = harness::PexhostBinary().string();
            argv.push_back(const_cast<char *>(binary.c_str()));
            for (const std::string &word : arguments)
                argv.push_back(const_cast<char *>(word.c_str()));
            argv.push_back(nullptr);
            setenv("TZ", "UTC", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Line() {
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

    // Waits until the screen shows `text` after what was seen before; false when it never does.
    bool See(const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const size_t at = Shown(seen_).find(text, looked_);
            if (at != std::string::npos) {
                looked_ = at + text.size();
                return true;
            }
            if (!Read(deadline)) return false;
        }
    }
    void Type(const std::string &keys) {
        if (write(to_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            ADD_FAILURE() << "cannot type on the line";
    }
    // Everything shown from here on, once pexhost has ended; its exit status.
    int End(std::string *rest) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Read(deadline)) {
        }
        *rest = Shown(seen_).substr(std::min(looked_, Shown(seen_).size()));
        int status = 0;
        waitpid(child_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string All() const { return Shown(seen_); }

private:
    bool Read(std::chrono::steady_clock::time_point deadline) {
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{from_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(from_, buffer, sizeof buffer);
            if (got <= 0) return false;
            seen_.append(buffer, static_cast<size_t>(got));
            return true;
        }
        return false;
    }

    pid_t child_ = -1;
    int to_ = -1, from_ = -1;
    bool ended_ = false;
    std::string seen_;
    size_t looked_ = 0;
};

TEST(CallerOnALine, CountsGoDownByWhatWasReadAcrossCalls) {
    ListerSystem system;
    system.AddArea(1, "General");
    system.AddArea(2, "Harbour");
    system.AddCaller({.name = "Ann Able", .alias = "Annie", .flag_word = 2});
    const char *const to[] = {"All", "Ann Able", "All", "annie", "All"};
    for (int i = 0; i < 5; ++i) {
        Msg msg;
        msg.from = "Bob Brown";
        msg.to = to[i];
        msg.subject = "Subject " + std::to_string(i + 1);
        system.Post(1, msg);
    }
    Msg harbour;
    harbour.to = "Annie";
    system.Post(2, harbour);
    {
        config::System described;
        described.root = system.fixture().root();
        described.users_file = system.fixture().root() / "users.ini";
        described.sysop = lister_test::kSysop;
        std::string error;
        auto store = config::UserStore::Open(described, &error);
        ASSERT_TRUE(store && store->SetPassword(2, "tide-table 7", &error)) << error;
    }
    const std::vector<std::string> call = {
        "run", "--system", system.fixture().root().string(), "--remote", "--area-index", "pellix"};
    auto log_in = [](Line &line) {
        ASSERT_TRUE(line.See("Your name: "));
        line.Type("Ann Able\r");
        ASSERT_TRUE(line.See("Password: "));
        line.Type("tide-table 7\r");
    };

    {
        Line line(call);
        log_in(line);
        ASSERT_TRUE(line.See("You have 3 new messages addressed to you in General (2) and "
                             "Harbour (1)."))
            << line.All();
        ASSERT_TRUE(line.See("Press Enter to continue"));
        line.Type("\r");
        ASSERT_TRUE(line.See("1  General                                   5      5       2"))
            << line.All();
        ASSERT_TRUE(line.See("2  Harbour                                   1      1       1"));
        ASSERT_TRUE(line.See("Q quit"));
        line.Type("\r");  // the bar is on General, the caller's current area
        ASSERT_TRUE(line.See("Ascending")) << line.All();
        line.Type("\r");
        ASSERT_TRUE(line.See("Subject 5")) << line.All();
        line.Type("\r");  // the first message
        ASSERT_TRUE(line.See("Text of Subject 1")) << line.All();
        line.Type("\x1b[C");  // the next one
        ASSERT_TRUE(line.See("Text of Subject 2")) << line.All();
        line.Type("q");
        ASSERT_TRUE(line.See("Subject 5")) << line.All();
        line.Type("q");
        ASSERT_TRUE(line.See("1  General                                   5      3       1"))
            << line.All();
        ASSERT_TRUE(line.See("Q quit"));
        line.Type("q");
        std::string rest;
        EXPECT_EQ(line.End(&rest), 0) << line.All();
    }
    {
        Line line(call);
        log_in(line);
        ASSERT_TRUE(line.See("You have 2 new messages addressed to you in General (1) and "
                             "Harbour (1)."))
            << line.All();
        ASSERT_TRUE(line.See("Press Enter to continue"));
        line.Type("\r");
        ASSERT_TRUE(line.See("1  General                                   5      3       1"))
            << line.All();
        ASSERT_TRUE(line.See("2  Harbour                                   1      1       1"));
        ASSERT_TRUE(line.See("Q quit"));
        line.Type("q");
        std::string rest;
        EXPECT_EQ(line.End(&rest), 0) << line.All();
    }
}

}  // namespace
