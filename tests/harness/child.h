// child.h - pexhost as a child process on a pseudo terminal or on a line, for what only a real
// terminal or line shows (raw mode, Ctrl-C, the sysop's editor, a remote login, ZMODEM with the
// caller's rz).
//
// A Child starts `pexhost ARGS` (TZ=UTC plus the environment given) with its standard input and
// output on a new 80x24 pseudo terminal or on one end of a socket pair; the test holds the other
// side (fd()), types on it and reads what pexhost sends, as raw bytes or as the caller's screen
// shows them (everything sent, through the terminal emulator of the headless runs, as a UTF-8
// terminal of 80 x 24). A child still running when the Child goes is killed; a sanitizer's
// report in what a finished child sent fails the test.
//
//   harness::Child child;
//   child.StartOnLine({"run", "--system", root, "--remote", "pextest", "data"});
//   child.Type("Ann Able\rsecret\r");
//   ASSERT_TRUE(child.WaitFor("user \"Ann Able\"")) << child.seen();
//   EXPECT_EQ(child.Finish(), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pexhost/session/screen_model.h"

namespace harness {

using Environment = std::vector<std::pair<std::string, std::string>>;

// In a child just forked: runs argv (argv[0] is the program's path) with TZ=UTC and the
// environment; never returns (127 when the program cannot run).
[[noreturn]] void ExecProgram(const std::vector<std::string> &argv,
                              const Environment &environment);

class Child {
public:
    Child();
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // pexhost on a pseudo terminal; fd() is its master side.
    void StartOnTerminal(const std::vector<std::string> &arguments,
                         const Environment &environment = {});
    // Another program (argv[0] its path; a caller's telnet client, say) on a new pseudo
    // terminal of `columns` x `rows`.
    void StartProgramOnTerminal(const std::vector<std::string> &argv,
                                const Environment &environment = {}, int columns = 80,
                                int rows = 24);
    // pexhost with standard input and output (and standard error, when asked) on one end of a
    // socket pair; fd() is the other end.
    void StartOnLine(const std::vector<std::string> &arguments,
                     const Environment &environment = {}, bool errors_on_line = false);

    void Type(const std::string &bytes);
    // Reads until `text` has appeared in what was sent, byte by byte so that nothing after it is
    // taken from the line; false when the time is up or the line ends first.
    bool WaitFor(const std::string &text,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same until `text` has appeared `times` times in all (a screen drawn again).
    bool WaitForTimes(const std::string &text, int times,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Closes the test's side: a caller's line hangs up, a terminal goes away.
    void Hangup();
    // Reads until the caller's screen satisfies `shows`; false when the time is up or the line
    // ends first.
    bool WaitForScreen(const std::function<bool(const session::ScreenModel &)> &shows,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until the caller's screen shows `text` anew: on a row that changed since the last
    // WaitForShown found its text, or after that text in reading order; as a caller waits for a
    // prompt before typing. False when the time is up or the line ends first.
    bool WaitForShown(const std::string &text,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits for pexhost to end, reading what it sends meanwhile and then the rest; the exit
    // status (or 128 + signal), -1 when it did not end in time.
    int Finish(std::chrono::seconds limit = std::chrono::seconds(60));

    // Runs a program at the caller's end of the line (rz), in `directory`: its standard input
    // and output are one end of a socket pair whose other end the test relays to and from the
    // line (a socket, or the pseudo terminal of a program such as a telnet client) until the
    // program ends. It never reads the line itself, so what it would read past
    // the end of its work (the host's text after a transfer) passes the test on its way and is
    // kept in seen(). The program's exit status (or 128 + signal); -1, and the program killed,
    // when it did not end in time.
    int RunAtCallersEnd(const std::vector<std::string> &argv,
                        const std::filesystem::path &directory,
                        std::chrono::seconds limit = std::chrono::seconds(60));

    // The processor time (user and system) the child took, once Finish has seen it end.
    double cpu_seconds() const { return cpu_seconds_; }
    pid_t pid() const { return pid_; }
    int fd() const { return fd_; }
    // Everything read so far.
    const std::string &seen() const { return seen_; }
    // The caller's screen after everything read so far: its 24 rows (trailing blanks removed)
    // joined with line feeds.
    std::string shown();
    const session::ScreenModel &screen();

private:
    // Reads what has arrived without waiting; false at the end of the line.
    bool ReadArrived();
    // The screen's row `row` (0..23) with what was read fed to it.
    std::string ShownRow(int row);
    bool FindShown(const std::string &text);
    // Reads what arrives within 50 ms; false when the time is up or the line has ended.
    bool ReadMore(std::chrono::steady_clock::time_point deadline);
    // Passes bytes between the line and `peer` until the program on its other end has closed
    // it; false when the time is up first.
    bool RelayUntilClosed(int peer, std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string seen_;
    double cpu_seconds_ = 0;
    std::unique_ptr<session::ScreenModel> screen_;
    size_t screen_fed_ = 0;               // how much of seen_ the screen has taken
    std::vector<std::string> rows_found_;  // the rows when WaitForShown last found its text
    int found_row_ = 0;                    // where that text stood, and where it ended
    size_t found_end_ = 0;
};

}  // namespace harness
