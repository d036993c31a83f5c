// What only a real terminal or line shows: the sysop's own editor ($EDITOR) for a post at the
// local console (on a pseudo terminal), and a download sent by ZMODEM to a remote caller on a
// real line (a socket pair with lrzsz's rz at the caller's end).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pexhost/config/users.h"
#include "tests/pexhost/services/message_system.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using message_test::MessageSystem;

// A child process on a terminal or a line: its output is collected until a text appears.
class Child {
public:
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // pexhost ARGS on a pseudo terminal, with more environment.
    void StartOnTerminal(const std::vector<std::string> &arguments,
                         const std::vector<std::pair<std::string, std::string>> &environment) {
        struct winsize size{24, 80, 0, 0};
        pid_ = forkpty(&fd_, nullptr, nullptr, &size);
        if (pid_ == 0) Exec(arguments, environment);
    }

    // pexhost ARGS with stdin and stdout on one end of a socket pair; the other end is ours.
    void StartOnLine(const std::vector<std::string> &arguments,
                     const std::vector<std::pair<std::string, std::string>> &environment) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], 0);
            dup2(ends[1], 1);
            close(ends[0]);
            close(ends[1]);
            Exec(arguments, environment);
        }
        close(ends[1]);
        fd_ = ends[0];
    }

    void Type(const std::string &bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads byte by byte until text has appeared, so that nothing after it is taken.
    bool WaitFor(const std::string &text, std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (seen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd in{fd_, POLLIN, 0};
            if (poll(&in, 1, 50) <= 0) continue;
            char byte = 0;
            if (read(fd_, &byte, 1) != 1) return false;
            seen_ += byte;
        }
        return true;
    }

    // The exit status; -1 when it did not end in time. Output is drained meanwhile.
    int Finish(std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            WaitFor("\x01never", 0s);
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Passes bytes between the line and a program at the caller's end (our end of its socket
    // pair: `peer`) until the program has closed it. What arrives on the line is kept in seen()
    // as well, so that text the program read past the end of its own work is not lost to the
    // test. False when the program did not finish in time.
    bool RelayUntilClosed(int peer, std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        bool line_open = true;  // the host may end before the program has closed its end
        for (;;) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd ends[2] = {{peer, POLLIN, 0}, {line_open ? fd_ : -1, POLLIN, 0}};
            if (poll(ends, 2, 50) <= 0) continue;
            if (ends[0].revents != 0) {
                const ssize_t got = read(peer, buffer, sizeof buffer);
                if (got <= 0) return true;
                if (line_open) send(fd_, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
            }
            if (ends[1].revents != 0) {
                const ssize_t got = read(fd_, buffer, sizeof buffer);
                line_open = got > 0;
                if (!line_open) continue;
                seen_.append(buffer, static_cast<size_t>(got));
                send(peer, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
            }
        }
    }

    const std::string &seen() const { return seen_; }

private:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    [[noreturn]] static void Exec(const std::vector<std::string> &arguments,
                                  const Environment &environment) {
        std::vector<std::string> argv = {harness::PexhostBinary().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char *> pointers;
        for (auto &word : argv) pointers.push_back(word.data());
        pointers.push_back(nullptr);
        setenv("TZ", "UTC", 1);
        for (const auto &[name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        execv(pointers[0], pointers.data());
        _exit(127);
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string seen_;
};

std::vector<std::string> TextOf(const std::string &base_path, uint32_t number) {
    msgbase::Base base;
    msgbase::Message m;
    std::vector<std::string> lines;
    if (msgbase::Open(base_path, msgbase::Mode::Read, &base) == msgbase::Status::Ok &&
        msgbase::Read(base, number, &m) == msgbase::Status::Ok) {
        msgbase::DisplayText(base, m, &lines);
    }
    return lines;
}

void WriteScript(const fs::path &path, const std::string &text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

class Editor : public ::testing::Test {
protected:
    Editor() {
        system_.fixture().InstallPlugin("PEXTEST.PEX");
        system_.AddArea(1, "General");
    }
    std::vector<std::string> Post() const {
        return {"run", "--system", system_root_.string(), "pextest", "menu", "27",
                "1 /T=All /S=Edited"};
    }
    MessageSystem system_;
    fs::path system_root_ = system_.fixture().root();
};

TEST_F(Editor, TheSysopsEditorEditsTheDraftAtTheConsole) {
    const fs::path script = system_root_ / "editor.sh";
    const fs::path mode = system_root_ / "mode.txt";
    WriteScript(script, "#!/bin/sh\nstty -a > '" + mode.string() +
                            "'\nprintf 'typed in the editor \\303\\274\\n' >> \"$1\"\n");
    system_.fixture().WriteFile("C:\\MSGTMP!", "draft line\r\n");
    Child child;
    child.StartOnTerminal(Post(), {{"EDITOR", script.string()}});
    ASSERT_TRUE(child.WaitFor("Save the message?")) << child.seen();
    child.Type("y");
    EXPECT_EQ(child.Finish(), 0) << child.seen();
    EXPECT_EQ(TextOf(system_.BasePath(1), 1),
              (std::vector<std::string>{"draft line", "typed in the editor \x81"}));
    const std::string terminal = harness::ReadWhole(mode);
    EXPECT_NE(terminal.find(" icanon"), std::string::npos)
        << "the editor gets an ordinary terminal";
    EXPECT_NE(terminal.find(" echo"), std::string::npos) << terminal;
    EXPECT_FALSE(system_.fixture().Exists("C:\\MSGTMP!"));
}

TEST_F(Editor, AFailingEditorPostsNothingAndSaysSoUntilEnter) {
    Child child;
    child.StartOnTerminal(Post(), {{"EDITOR", "false"}});
    ASSERT_TRUE(child.WaitFor("The editor failed; nothing was posted.")) << child.seen();
    ASSERT_TRUE(child.WaitFor("Press Enter to continue")) << child.seen();
    child.Type("\r");
    EXPECT_EQ(child.Finish(), 0) << child.seen();
    EXPECT_TRUE(TextOf(system_.BasePath(1), 1).empty());
    EXPECT_NE(harness::ReadWhole(system_root_ / "pexhost.log").find("The editor 'false' failed"),
              std::string::npos);
}

class Zmodem : public ::testing::Test {
protected:
    Zmodem() {
        fixture_.InstallPlugin("PEXTEST.PEX");
        fixture_.WriteHostFile("users.ini", "[user 1]\nname = Sam Sysop\nlevel = 255\n"
                                            "\n[user 2]\nname = Ann Able\nlevel = 20\n");
        config::System system;
        system.root = fixture_.root();
        system.users_file = fixture_.root() / "users.ini";
        system.sysop = "Sam Sysop";
        std::string error;
        auto store = config::UserStore::Open(system, &error);
        if (!store || !store->SetPassword(2, "harbour", &error)) ADD_FAILURE() << error;
        fixture_.WriteFile("C:\\TAGMAILS.TXT", "tagged messages\r\nfor download\r\n");
    }

    std::vector<std::string> Download() const {
        return {"run", "--system", fixture_.root().string(), "--remote", "pextest", "menu", "32",
                "/A /F=C:\\TAGMAILS.TXT /I /K=Z /N /Q /T"};
    }

    harness::Fixture fixture_;
};

TEST_F(Zmodem, ARemoteCallerReceivesTheFile) {
    if (::access("/usr/bin/rz", X_OK) != 0 || ::access("/usr/bin/sz", X_OK) != 0) {
        GTEST_SKIP() << "lrzsz is not installed (scripts/deps)";
    }
    Child line;
    line.StartOnLine(Download(), {});
    line.Type("Ann Able\rharbour\r");
    ASSERT_TRUE(line.WaitFor("Start your download.")) << line.seen();

    // rz talks to the line through the test, never on it: whatever rz reads past the end of the
    // transfer (the host's closing text) has passed the test on its way.
    const fs::path received = fixture_.root() / "caller";
    fs::create_directories(received);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const pid_t rz = fork();
    if (rz == 0) {
        dup2(ends[1], 0);
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        if (chdir(received.c_str()) != 0) _exit(126);
        execl("/usr/bin/rz", "rz", "-q", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    EXPECT_TRUE(line.RelayUntilClosed(ends[0])) << line.seen();
    close(ends[0]);
    int status = 0;
    waitpid(rz, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(line.WaitFor("The file was sent.")) << line.seen();
    EXPECT_EQ(line.Finish(), 0);
    EXPECT_EQ(harness::ReadWhole(received / "TAGMAILS.TXT"), "tagged messages\r\nfor download\r\n");
    EXPECT_NE(harness::ReadWhole(fixture_.root() / "pexhost.log")
                  .find("Download of C:\\TAGMAILS.TXT sent by ZMODEM"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(fixture_.root() / "downloads")) << "nothing is copied for a caller";
}

TEST_F(Zmodem, WithoutATransferProgramTheCallerIsTold) {
    const fs::path empty = fixture_.root() / "no-programs";
    fs::create_directories(empty);
    Child line;
    line.StartOnLine(Download(), {{"PATH", empty.string()}});
    line.Type("Ann Able\rharbour\r");
    ASSERT_TRUE(line.WaitFor("No file transfer program is installed here")) << line.seen();
    EXPECT_EQ(line.Finish(), 0);
}

}  // namespace
