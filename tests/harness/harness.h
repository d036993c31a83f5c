// harness.h - fixture systems and headless runs of pexhost, for the tests of every module.
//
// A Fixture is a system directory of its own in a temporary folder (removed afterwards unless
// PEX_KEEP_FIXTURES is set): a system.ini, the default drives (C: = nodes/<n>/C, D: = D) and
// whatever files and plug-ins a test puts there. Run() starts the built pexhost as a
// subprocess, headless, with a key script, and parses what it wrote: the screens (--screen and
// --attrs, one Screen per snap and one at the end), the trace (--trace) and the system log.
//
// Example:
//
//   harness::Fixture fixture;
//   fixture.InstallPlugin("PEXTEST.PEX");
//   fixture.WriteFile("D:\\PB\\PEX\\BRAMLOCK.CRS", "2\r\n");
//   harness::RunResult run = fixture.Run({.command = {"pextest", "readkey", "1"},
//                                         .keys = "up \"x\" snap"});
//   EXPECT_TRUE(run.Logged("key 78 local 1 remote 0"));
//   EXPECT_EQ(run.End().Row(1), "key 78");
//   EXPECT_EQ(run.End().Attribute(1, 1), 0x07);
//
// Plug-ins come from the build's plug-in folder, pexhost from the build's bin folder; CMake
// tells the harness where (PEX_TEST_PEXHOST, PEX_TEST_PLUGIN_DIR). A test using plug-ins adds
// their targets to its dependencies. A sanitizer report in pexhost's output fails the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness {

// The sysop of DefaultSystemIni.
inline constexpr const char *kSysop = "Sam Sysop";

// A description with the names every system needs and nothing else.
std::string DefaultSystemIni();

struct Screen {
    std::string heading;             // "--- snap 1", "--- end"
    std::vector<std::string> rows;   // 24 rows of UTF-8 text, trailing blanks removed
    std::vector<std::string> attrs;  // 24 rows of 80 two-digit hex attributes (empty: none)

    // Row 1..24 ("" outside the screen).
    const std::string &Row(int row) const;
    // The PC attribute at column 1..80, row 1..24; -1 when no attributes were written.
    int Attribute(int column, int row) const;
    // Every row, joined with line feeds.
    std::string Text() const;
};

// The cells of a screen row (UTF-8 characters, column 1 at index 0), padded with blanks to
// `width` cells (0: not padded).
std::vector<std::string> Cells(const std::string &row, size_t width = 80);
// The text of columns first..last of a row (blanks past its end).
std::string Columns(const std::string &row, int first, int last);
// The numbers that rows first_row..last_row show from `column` on, down to the first row that
// shows none there.
std::vector<long> NumbersDown(const Screen &screen, int column, int first_row, int last_row);
// The first of rows first_row..last_row whose cell at `column` has `attribute`; 0 when none has.
int RowWithAttribute(const Screen &screen, int column, int attribute, int first_row,
                     int last_row);
// The numbers from `first` to `last`.
std::vector<long> Range(long first, long last);

struct RunOptions {
    std::vector<std::string> command;       // the plug-in and its arguments
    std::string keys;                       // the key script
    std::vector<std::string> host_options;  // more options of `pexhost run`: "--remote", ...
    int node = 1;
    int64_t epoch = 1700000000;             // 2023-11-14 22:13:20 UTC
    int timeout_seconds = 120;              // the run is killed after this
    std::vector<std::pair<std::string, std::string>> environment;  // set for the run
};

struct RunResult {
    int exit_code = -1;                // the exit status, or 128 + signal
    std::string output;                // what pexhost wrote on stdout and stderr
    std::vector<Screen> screens;       // every snap, then the end
    std::vector<std::string> trace;    // trace lines
    std::string log;                   // the system log after the run

    const Screen &End() const;         // the last screen
    const Screen &Snap(int n) const;   // snap n, from 1
    bool Traced(std::string_view line) const;              // an exact trace line
    std::vector<std::string> TraceStarting(std::string_view prefix) const;
    // The texts of `log` events, unquoted, in order.
    std::vector<std::string> Logs() const;
    bool Logged(std::string_view text) const;
};

class Fixture {
public:
    explicit Fixture(const std::string &system_ini = DefaultSystemIni());
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;
    // A moved-from fixture owns no directory any more.
    Fixture(Fixture &&other) noexcept;
    Fixture &operator=(Fixture &&other) = delete;

    const std::filesystem::path &root() const { return root_; }

    // The host path of a DOS path on the default drives (C: of `node`, D:), as written.
    std::filesystem::path HostPath(std::string_view dos_path, int node = 1) const;
    // Writes a file at a DOS path (its directories are created).
    void WriteFile(std::string_view dos_path, std::string_view bytes, int node = 1) const;
    // A file's bytes, "" when it is missing.
    std::string ReadFile(std::string_view dos_path, int node = 1) const;
    bool Exists(std::string_view dos_path, int node = 1) const;
    // Writes a file at a path relative to the system root.
    void WriteHostFile(const std::filesystem::path &relative, std::string_view bytes) const;

    // Copies a built plug-in ("PEXTEST.PEX") into D:\PB\PEX\, under another name if given.
    void InstallPlugin(std::string_view built, std::string_view installed = "") const;

    RunResult Run(const RunOptions &options) const;

    // The bytes of the copies that a run's console downloads (menu function 32) put into the
    // download directory, in order, read from where its trace names them: a work file that the
    // call cleared at its end is seen there as it was offered.
    std::vector<std::string> Downloads(const RunResult &run) const;

private:
    std::filesystem::path base_;  // the temporary folder: system/ and the run files
    std::filesystem::path root_;  // the system directory
    mutable int runs_ = 0;
};

// A file's bytes, "" when it is missing.
std::string ReadWhole(const std::filesystem::path &path);

// Runs pexhost with exactly these arguments (no headless options added): for tests of the
// command line itself.
struct CommandResult {
    int exit_code = -1;
    std::string output;  // stdout and stderr
};
// `input` is what pexhost reads on its standard input (then the input ends).
CommandResult RunPexhost(const std::vector<std::string> &arguments,
                         const std::vector<std::pair<std::string, std::string>> &environment = {},
                         const std::string &input = "");
// The same with pexhost run by another program: `under` (strace and its options, say) comes
// before pexhost's path.
CommandResult RunPexhostUnder(const std::vector<std::string> &under,
                              const std::vector<std::string> &arguments);

// Runs pexhost with exactly these arguments in a mount namespace of its own, once the shell
// commands of `mounts` have made the disk it is to meet there (a small tmpfs filled up, a
// read-only bind mount), for at most `seconds`; the mounts go with the namespace. False in
// *available, and nothing run, where this process may not make mount namespaces (a test then
// skips); the exit status 99 says that `mounts` failed.
CommandResult RunPexhostOnMounts(const std::string &mounts,
                                 const std::vector<std::string> &arguments, bool *available,
                                 int seconds = 60);

// A sanitizer build's pexhost reports memory and undefined-behaviour faults on its output; any
// such report in `output` fails the test that ran it, whatever the test itself looks at.
void FailOnSanitizerReport(const std::string &output);

// Where the built plug-ins and pexhost are.
std::filesystem::path BuiltPlugin(std::string_view file);
std::filesystem::path PexhostBinary();

}  // namespace harness
