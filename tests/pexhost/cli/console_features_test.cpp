// What only a real terminal or line shows: the sysop's own editor ($EDITOR) for a post at the
// local console (on a pseudo terminal), a download sent by ZMODEM to a remote caller on a
// real line (a socket pair with lrzsz's rz at the caller's end), and the remote line itself:
// keys typed ahead in one write, Backspace and Del, a flood, and what of a message full of
// escape sequences reaches the caller's terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pexhost/config/users.h"
#include "pexhost/session/trace.h"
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
            Drain();
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Reads what the child has written so far, so that it never waits for us to read.
    void Drain() {
        char buffer[4096];
        for (pollfd in{fd_, POLLIN, 0}; poll(&in, 1, 0) > 0; in.revents = 0) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) return;
            seen_.append(buffer, static_cast<size_t>(got));
        }
    }

    int fd() const { return fd_; }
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

TEST_F(Editor, AFailingEditorPostsNothing) {
    Child child;
    child.StartOnTerminal(Post(), {{"EDITOR", "false"}});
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

    const fs::path received = fixture_.root() / "caller";
    fs::create_directories(received);
    const pid_t rz = fork();
    if (rz == 0) {
        dup2(line.fd(), 0);
        dup2(line.fd(), 1);
        if (chdir(received.c_str()) != 0) _exit(126);
        execl("/usr/bin/rz", "rz", "-q", static_cast<char *>(nullptr));
        _exit(127);
    }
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

// A caller on a real line (a socket pair) of a fixture system with PEXTEST.PEX.
class Line : public ::testing::Test {
protected:
    Line() {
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
    }

    std::vector<std::string> Arguments(const std::vector<std::string> &command) const {
        std::vector<std::string> arguments = {"run", "--system", fixture_.root().string(),
                                              "--remote"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }
    void Call(const std::vector<std::string> &command) { line_.StartOnLine(Arguments(command), {}); }

    std::string Log() const { return harness::ReadWhole(fixture_.root() / "pexhost.log"); }

    // The keys PEXTEST's readkey logged, as "key XX local L remote R".
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        std::istringstream log(harness::ReadWhole(fixture_.root() / "pexhost.log"));
        for (std::string text; std::getline(log, text);) {
            if (const size_t at = text.find("] key "); at != std::string::npos) {
                keys.push_back(text.substr(at + 2));
            }
        }
        return keys;
    }

    harness::Fixture fixture_;
    Child line_;
};

TEST_F(Line, KeysTypedAheadInOneWriteArriveAsTyped) {
    Call({"pextest", "readkey", "6"});
    // The login, Enter, "q" and three letters all in one write: every key keeps its bounds.
    line_.Type("Ann Able\rharbour\r\rqxyz\x1b[A");
    EXPECT_EQ(line_.Finish(), 0) << line_.seen();
    EXPECT_EQ(Keys(), (std::vector<std::string>{
                          "key 0D local 0 remote 1", "key 71 local 0 remote 1",
                          "key 78 local 0 remote 1", "key 79 local 0 remote 1",
                          "key 7A local 0 remote 1", "key FC local 0 remote 1"}));
}

TEST_F(Line, BackspaceIsBackspaceAndDelIsDel) {
    Call({"pextest", "readkey", "4"});
    line_.Type("Ann Able\rharbour\r\x7f\b\x1b[3~\x1b[2~");
    EXPECT_EQ(line_.Finish(), 0) << line_.seen();
    EXPECT_EQ(Keys(), (std::vector<std::string>{
                          "key 08 local 0 remote 1", "key 08 local 0 remote 1",
                          "key 7F local 0 remote 1", "key 16 local 0 remote 1"}));
}

TEST_F(Line, UtfEightTypedOnATerminalIsStoredAndEchoedAsTyped) {
    // The caller's line is a pseudo terminal in raw mode, as behind a terminal server.
    line_.StartOnTerminal(Arguments({"pextest", "input", "20", "0"}), {});
    termios mode{};
    for (int i = 0; i < 2000; ++i) {
        if (tcgetattr(line_.fd(), &mode) == 0 && (mode.c_lflag & ICANON) == 0) break;
        line_.Drain();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(mode.c_lflag & ICANON, 0u) << "pexhost puts the line in raw mode";
    line_.Type("Ann Able\rharbour\rJ\xc3\xb6rgx\x7f\r");
    EXPECT_EQ(line_.Finish(), 0) << line_.seen();
    EXPECT_NE(Log().find("input \"J\u00f6rg\""), std::string::npos) << Log();
    const std::string echoed = line_.seen().substr(line_.seen().find("Password: "));
    EXPECT_NE(echoed.find("J\u00f6rgx\b \b"), std::string::npos) << session::TraceQuote(echoed);
}

TEST_F(Line, AFloodEndsTheCallWithALogLine) {
    Call({"pextest", "readkey", "1"});
    // Without a pause and before the login: far more than the line may bring.
    const std::string chunk(16 * 1024, 'a');
    for (int i = 0; i < 64 && write(line_.fd(), chunk.data(), chunk.size()) > 0; ++i) {
    }
    EXPECT_EQ(line_.Finish(), 1) << "the caller did not log in";
    const std::string log = harness::ReadWhole(fixture_.root() / "pexhost.log");
    EXPECT_NE(log.find("The call ended: the caller flooded the line"), std::string::npos) << log;
    EXPECT_TRUE(Keys().empty());
}

// A remote caller of the demo system reads a message full of escape sequences with the lister.
class SafeTerminal : public ::testing::Test {
protected:
    SafeTerminal() {
        char pattern[] = "/tmp/pexhost-safe-XXXXXX";
        base_ = mkdtemp(pattern);
        root_ = base_ / "system";
        const harness::CommandResult made = harness::RunPexhost({"init", root_.string()});
        if (made.exit_code != 0) ADD_FAILURE() << made.output;
    }
    ~SafeTerminal() override {
        std::error_code failure;
        if (!HasFailure()) fs::remove_all(base_, failure);
    }
    harness::CommandResult Pexhost(std::vector<std::string> words, const std::string &input = "") {
        words.insert(words.begin() + 1, {"--system", root_.string()});
        return harness::RunPexhost(words, {}, input);
    }
    fs::path base_;
    fs::path root_;
};

TEST_F(SafeTerminal, TheCallerSeesTheColoursAndNoneOfTheCommands) {
    const std::string text =
        "Line one \x1b[1;31mred\x1b[0m plain\n"
        "\x1b]52;c;SGVsbG8=\x07" "clip \x1b]0;title\x1b\\ \x1b]8;;http://x.example/\x1b\\link"
        "\x1b]8;;\x1b\\ \x1b[6n \x1b[c \x1b[>c \x1b[8;1;1t \x1b" "c \x05 \x1bP$qm\x1b\\ "
        "\x1b_apc\x1b\\ \x1b^pm\x1b\\ \x1bXsos\x1b\\ \x1b[2J \x1b[5;10r \x1b[?1000h end\n";
    std::ofstream(root_ / "evil.txt") << text;
    ASSERT_EQ(Pexhost({"post", "--area", "1", "--from", "Mallory", "--to", "All", "--subject",
                       "Escapes", "--text-file", (root_ / "evil.txt").string()})
                  .exit_code,
              0);
    ASSERT_EQ(Pexhost({"user", "passwd", "--password-stdin", "Rupert Blakemore"}, "sea-salt 4\n")
                  .exit_code,
              0);

    Child line;
    line.StartOnLine({"run", "--system", root_.string(), "--remote", "pellix", "1"}, {});
    line.Type("Rupert Blakemore\rsea-salt 4\r");
    ASSERT_TRUE(line.WaitFor("Back to the BBS")) << line.seen();
    line.Type("\x1b[B\r");  // newest first: the new message is under the bar
    ASSERT_TRUE(line.WaitFor("Escapes")) << line.seen();
    const size_t listed = line.seen().size();
    line.Type("\r");
    ASSERT_TRUE(line.WaitFor(" end")) << line.seen();
    line.Type("qq");  // back to the list, and out of it
    EXPECT_EQ(line.Finish(), 0) << line.seen();

    const std::string read = line.seen().substr(listed);
    EXPECT_NE(read.find("Line one \x1b[1;31mred\x1b[0m plain"), std::string::npos) << read;
    for (const char *command : {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX", "\x1b[6n",
                                "\x1b[c", "\x1b[>c", "\x1b[8;1;1t", "\x1b" "c", "\x05",
                                "\x1b[5;10r", "\x1b[?1000h"}) {
        EXPECT_EQ(read.find(command), std::string::npos) << session::TraceQuote(command);
    }
    // Between the first and the last word of the text stand only the text's colours and the
    // reader's own moves and line clears.
    const size_t first = read.find("Line one"), last = read.find(" end");
    std::string between = read.substr(first, last - first);
    for (const char *drawn : {"\x1b[1;31m", "\x1b[0m", "\x1b[K"}) {
        for (size_t at = between.find(drawn); at != std::string::npos; at = between.find(drawn)) {
            between.erase(at, std::strlen(drawn));
        }
    }
    EXPECT_EQ(between.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(between, "Line one red plain\r\nclip  link" + std::string(13, ' '))
        << session::TraceQuote(between);
}

}  // namespace
