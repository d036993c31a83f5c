// The remote line as a caller's terminal meets it, on a socket pair or a pseudo terminal: keys
// typed ahead in one write, Backspace and Del, UTF-8 typed and echoed, a flood, and what of a
// message full of escape sequences reaches the caller's terminal when he reads it with the
// lister, sent as drawn and as screen changes.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pexhost/session/trace.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/users.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using harness::Child;

// A caller on a real line (a socket pair) of a fixture system with PEXTEST.PEX.
class Line : public ::testing::Test {
protected:
    Line() {
        fixture_.InstallPlugin("PEXTEST.PEX");
        harness::WriteUsers(fixture_, {{.name = harness::kSysop, .level = 255},
                                                  {.name = "Ann Able", .level = 20}});
        harness::SetPassword(fixture_, 2, "harbour");
    }

    std::vector<std::string> Arguments(const std::vector<std::string> &command) const {
        std::vector<std::string> arguments = {"run", "--system", fixture_.root().string(),
                                              "--remote"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }
    void Call(const std::vector<std::string> &command) {
        line_.StartOnLine(Arguments(command), {});
    }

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
    // The login, the mail scan's Enter, Enter, "q" and three letters all in one write: every key
    // keeps its bounds.
    line_.Type("Ann Able\rharbour\r\r\rqxyz\x1b[A");
    EXPECT_EQ(line_.Finish(), 0) << line_.seen();
    EXPECT_EQ(Keys(), (std::vector<std::string>{
                          "key 0D local 0 remote 1", "key 71 local 0 remote 1",
                          "key 78 local 0 remote 1", "key 79 local 0 remote 1",
                          "key 7A local 0 remote 1", "key FC local 0 remote 1"}));
}

TEST_F(Line, BackspaceIsBackspaceAndDelIsDel) {
    Call({"pextest", "readkey", "4"});
    line_.Type("Ann Able\rharbour\r\r\x7f\b\x1b[3~\x1b[2~");
    EXPECT_EQ(line_.Finish(), 0) << line_.seen();
    EXPECT_EQ(Keys(), (std::vector<std::string>{
                          "key 08 local 0 remote 1", "key 08 local 0 remote 1",
                          "key 7F local 0 remote 1", "key 16 local 0 remote 1"}));
}

// A terminal that sends CR LF for Enter gives one Enter, never an LF after it (a key of the
// reader); a bare LF, as a raw TCP client ends its lines, is Enter at the host's prompts and
// stays LF for the plug-ins.
TEST_F(Line, CrLfIsOneEnterAndABareLfAnswersThePrompts) {
    Call({"pextest", "readkey", "4"});
    line_.Type("Ann Able\nharbour\r\n\r\nq\n\r\nz");
    EXPECT_EQ(line_.Finish(), 0) << line_.seen();
    EXPECT_EQ(Keys(), (std::vector<std::string>{
                          "key 71 local 0 remote 1", "key 0A local 0 remote 1",
                          "key 0D local 0 remote 1", "key 7A local 0 remote 1"}));
}

// The row of the caller's screen that holds `text`; -1 when none does.
int RowHolding(Child &line, const std::string &text) {
    for (int row = 0; row < 24; ++row) {
        if (line.screen().RowText(row).find(text) != std::string::npos) return row;
    }
    return -1;
}

TEST_F(Line, UtfEightTypedOnATerminalIsStoredAndEchoedAsTyped) {
    // The caller's line is a pseudo terminal in raw mode, as behind a terminal server. Sent as
    // drawn, the echo holds every typed key and its deletion; sent as screen changes, the
    // caller's screen shows what stands.
    for (const bool changes : {false, true}) {
        SCOPED_TRACE(changes ? "screen changes" : "every drawing step");
        Child line;
        std::vector<std::string> command = {"pextest", "input", "20", "0"};
        if (!changes) command.insert(command.begin(), "--no-screen-changes");
        line.StartOnTerminal(Arguments(command), {});
        termios mode{};
        for (int i = 0; i < 2000; ++i) {
            if (tcgetattr(line.fd(), &mode) == 0 && (mode.c_lflag & ICANON) == 0) break;
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(mode.c_lflag & ICANON, 0u) << "pexhost puts the line in raw mode";
        line.Type("Ann Able\rharbour\r\rJ\xc3\xb6rgx\x7f\r");
        EXPECT_EQ(line.Finish(), 0) << line.seen();
        const std::string log = Log();
        const std::string input = "input \"J\u00f6rg\"";
        EXPECT_NE(log.find(input, changes ? log.find(input) + 1 : 0), std::string::npos) << log;
        const std::string echoed = line.seen().substr(line.seen().find("Password: "));
        if (changes) {
            const int row = RowHolding(line, "J\u00f6rg");
            ASSERT_GE(row, 0) << line.shown();
            EXPECT_EQ(line.screen().RowText(row), "J\u00f6rg") << line.shown();
        } else {
            EXPECT_NE(echoed.find("J\u00f6rgx\b \b"), std::string::npos)
                << session::TraceQuote(echoed);
        }
    }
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

    // Sent as drawn, the caller gets the text's colours as the message has them; sent as screen
    // changes, his screen shows them. In neither does a command reach him.
    for (const bool changes : {false, true}) {
        SCOPED_TRACE(changes ? "screen changes" : "every drawing step");
        std::vector<std::string> command = {"run", "--system", root_.string(), "--remote",
                                            "pellix", "1"};
        if (!changes) command.insert(command.begin() + 3, "--no-screen-changes");
        Child line;
        line.StartOnLine(command, {});
        line.Type("Rupert Blakemore\rsea-salt 4\r");
        ASSERT_TRUE(line.WaitFor("Press Enter to continue")) << line.seen();  // his mail scan
        line.Type("\r");
        ASSERT_TRUE(line.WaitFor("Back to the BBS")) << line.seen();
        line.Type("\x1b[B\r");  // newest first: the new message is under the bar
        ASSERT_TRUE(line.WaitFor("Escapes")) << line.seen();
        const size_t listed = line.seen().size();
        line.Type("\r");
        ASSERT_TRUE(line.WaitFor(" end")) << line.seen();
        const int row = RowHolding(line, "Line one red plain");
        ASSERT_GE(row, 0) << line.shown();
        const std::string shown_row = line.screen().RowText(row);
        const std::string before_red = shown_row.substr(0, shown_row.find("red"));
        const int red = static_cast<int>(harness::Cells(before_red, 0).size());
        EXPECT_EQ(line.screen().Attribute(row, red) & 0x0F, 0x0C) << line.shown();
        EXPECT_NE(line.screen().Attribute(row + 1, 0) & 0x0F, 0x0C) << line.shown();
        EXPECT_EQ(line.screen().RowText(row + 1).substr(0, 10), "clip  link") << line.shown();
        line.Type("qq");  // back to the list, and out of it
        EXPECT_EQ(line.Finish(), 0) << line.seen();

        const std::string read = line.seen().substr(listed);
        for (const char *command : {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX", "\x1b[6n",
                                    "\x1b[c", "\x1b[>c", "\x1b[8;1;1t", "\x1b" "c", "\x05",
                                    "\x1b[5;10r", "\x1b[?1000h"}) {
            EXPECT_EQ(read.find(command), std::string::npos) << session::TraceQuote(command);
        }
        if (changes) continue;
        EXPECT_NE(read.find("Line one \x1b[1;31mred\x1b[0m plain"), std::string::npos) << read;
        // Between the first and the last word of the text stand only the text's colours and
        // the reader's own moves and line clears.
        const size_t first = read.find("Line one"), last = read.find(" end");
        std::string between = read.substr(first, last - first);
        for (const char *drawn : {"\x1b[1;31m", "\x1b[0m", "\x1b[K"}) {
            for (size_t at = between.find(drawn); at != std::string::npos;
                 at = between.find(drawn)) {
                between.erase(at, std::strlen(drawn));
            }
        }
        EXPECT_EQ(between.find("\x1b[2J"), std::string::npos);
        EXPECT_EQ(between, "Line one red plain\r\nclip  link" + std::string(13, ' '))
            << session::TraceQuote(between);
    }
}

}  // namespace
