// slow_line_test.cpp - what a remote caller's line carries of the demo's lister and reader
// (`pexhost init`): through a real line (a pseudo terminal) his screen is the same at every
// step with and without the screen model, and the same as a headless run's; on a 2400 bps line,
// a caller who types on gets a third of the bytes that every drawing step takes; a resize of
// his terminal draws his screen whole.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pexhost/codepage/cp437.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::Child;

constexpr const char *kCaller = "Rupert Blakemore";
constexpr const char *kPassword = "sea-salt 4";
constexpr const char *kClear = "\x1b[0m\x1b[2J";

class SlowLine : public ::testing::Test {
protected:
    SlowLine() {
        fs::remove_all(fixture_.root());
        const harness::CommandResult made =
            harness::RunPexhost({"init", fixture_.root().string()});
        if (made.exit_code != 0) ADD_FAILURE() << made.output;
        const harness::CommandResult password = harness::RunPexhost(
            {"user", "passwd", "--system", fixture_.root().string(), "--password-stdin",
             kCaller},
            {}, std::string(kPassword) + "\n");
        if (password.exit_code != 0) ADD_FAILURE() << password.output;
    }

    // The lister in area 1 for the caller, headless, with these options of `pexhost run`.
    harness::RunResult Headless(const std::string &keys, std::vector<std::string> options) const {
        harness::RunOptions run;
        run.command = {"pellix", "1"};
        run.keys = keys;
        run.host_options = {"--remote", "--user", kCaller};
        run.host_options.insert(run.host_options.end(), options.begin(), options.end());
        return fixture_.Run(run);
    }

    // The caller on a pseudo terminal, logged in, past his mail scan, at the order screen.
    void Call(Child &line, bool changes) const {
        std::vector<std::string> arguments = {"run", "--system", fixture_.root().string(),
                                              "--remote", "pellix", "1"};
        if (!changes) arguments.insert(arguments.begin() + 4, "--no-screen-changes");
        line.StartOnTerminal(arguments);
        ASSERT_TRUE(line.WaitForShown("Your name")) << line.shown();
        line.Type(std::string(kCaller) + "\r");
        ASSERT_TRUE(line.WaitForShown("Password: ")) << line.shown();
        line.Type(std::string(kPassword) + "\r");
        ASSERT_TRUE(line.WaitForShown("Press Enter to continue")) << line.shown();
        line.Type("\r");
        ASSERT_TRUE(line.WaitForShown("Oldest messages first")) << line.shown();
    }

    harness::Fixture fixture_;
};

// Whether a terminal shows a headless run's screen: every row's text and every attribute.
bool Shows(const session::ScreenModel &screen, const harness::Screen &wanted) {
    for (int row = 1; row <= 24; ++row) {
        if (screen.RowText(row - 1) != wanted.Row(row)) return false;
        for (int column = 1; column <= 80; ++column) {
            if (screen.Attribute(row - 1, column - 1) != wanted.Attribute(column, row)) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(SlowLine, TheListerAndTheReaderLookTheSameWithAndWithoutTheScreenModel) {
    // The list, a page down, three messages read, back, the bar down, the area selector and
    // out of it again: the bytes a caller's terminal sends, and the same keys of a key script.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"\r", "enter"}, {"\x1b[C", "right"}, {"\r", "enter"}, {"\x1b[C", "right"},
        {"\x1b[C", "right"}, {"\r", "enter"}, {"\x1b[B", "down"}, {"y", "\"y\""},
        {"-", "\"-\""}};
    std::string keys = "remote";
    for (const auto &step : steps) keys += " " + step.second + " snap";
    const harness::RunResult reference = Headless(keys, {});
    ASSERT_EQ(reference.screens.size(), steps.size() + 1) << reference.output;

    for (const bool changes : {false, true}) {
        SCOPED_TRACE(changes ? "screen changes" : "every drawing step");
        Child line;
        Call(line, changes);
        for (size_t i = 0; i < steps.size(); ++i) {
            line.Type(steps[i].first);
            const harness::Screen &wanted = reference.Snap(static_cast<int>(i) + 1);
            ASSERT_TRUE(line.WaitForScreen(
                [&](const session::ScreenModel &screen) { return Shows(screen, wanted); }))
                << "after " << steps[i].second << ":\n"
                << line.shown() << "wanted:\n"
                << wanted.Text();
        }
        line.Type("q");
        EXPECT_EQ(line.Finish(), 0);
    }
}

TEST_F(SlowLine, ACallerTypingOnAt2400BpsGetsAThirdOfTheBytes) {
    // A caller who knows the lister types a key a second while his 2400 bps line carries the
    // screens: Enter for the list, a page down, three messages (Enter, Right, Right) and back
    // to the list (Enter). Every drawing step must all go down the line; the screen changes
    // skip what his keys have already left behind.
    const std::string keys =
        "remote wait 1 enter wait 1 right wait 1 enter wait 1 right wait 1 right wait 1 enter "
        "wait 1";
    const fs::path every_line = fixture_.root() / "every.bin";
    const fs::path changes_line = fixture_.root() / "changes.bin";
    const harness::RunResult every =
        Headless(keys, {"--cp437", "--line-speed", "2400", "--no-screen-changes", "--record",
                        every_line.string()});
    const harness::RunResult changes =
        Headless(keys, {"--cp437", "--line-speed", "2400", "--record", changes_line.string()});
    ASSERT_EQ(every.exit_code, 0) << every.output;
    ASSERT_EQ(changes.exit_code, 0) << changes.output;

    const std::string every_bytes = harness::ReadWhole(every_line);
    const std::string changes_bytes = harness::ReadWhole(changes_line);
    EXPECT_LE(3 * changes_bytes.size(), every_bytes.size())
        << changes_bytes.size() << " of " << every_bytes.size() << " bytes";
    // The same screen at the end, and the line's bytes on a terminal of their own show it.
    EXPECT_EQ(changes.End().rows, every.End().rows);
    EXPECT_EQ(changes.End().attrs, every.End().attrs);
    session::ScreenModel terminal;
    terminal.Feed(codepage::Cp437ToUtf8(changes_bytes));
    EXPECT_TRUE(Shows(terminal, changes.End())) << changes.End().Text();
}

TEST_F(SlowLine, AResizedTerminalIsDrawnWhole) {
    Child line;
    line.StartOnTerminal({"run", "--system", fixture_.root().string(), "--remote", "pellix",
                          "1"});
    ASSERT_TRUE(line.WaitForShown("Your name")) << line.shown();
    line.Type(std::string(kCaller) + "\r");
    ASSERT_TRUE(line.WaitForShown("Password: ")) << line.shown();
    line.Type(std::string(kPassword) + "\r");
    ASSERT_TRUE(line.WaitForShown("Press Enter to continue")) << line.shown();
    const std::string before = line.shown();
    // The caller's window grows: what it shows now is his terminal's business, and the host
    // clears it and draws the screen whole (the call began with the first clear).
    struct winsize size{30, 100, 0, 0};
    ASSERT_EQ(ioctl(line.fd(), TIOCSWINSZ, &size), 0);
    ASSERT_TRUE(line.WaitForTimes(kClear, 2)) << line.shown();
    const size_t repaint = line.seen().size() - std::string(kClear).size();
    EXPECT_TRUE(line.WaitForScreen([&](const session::ScreenModel &) {
        session::ScreenModel fresh;  // a terminal that gets only what came after the resize
        fresh.Feed(line.seen().substr(repaint));
        return fresh.Text() == before;
    })) << line.shown();
    line.Hangup();
    line.Finish();
}

}  // namespace
