// harness.cpp - fixture directories, the pexhost subprocess, and parsing its output files.
#include "tests/harness/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/harness/child.h"

namespace harness {
namespace {

namespace fs = std::filesystem;

void WriteWhole(const fs::path &path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state, so this one test covers both the open
    // and the write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line feed at the end of the text gives no extra empty line, and a last line without one is
    // still kept.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Screens as --screen or --attrs wrote them: a heading line, then 24 rows.
std::vector<Screen> ParseScreens(const std::string &text, bool attributes) {
    std::vector<Screen> screens;
    for (const std::string &line : Lines(text)) {
        // A heading opens a new screen and the lines after it belong to that screen; anything
        // before the first heading is dropped. The attributes flag only selects whether those
        // lines go to attrs or to rows.
        if (line.rfind("--- ", 0) == 0) {
            screens.push_back(Screen{line, {}, {}});
        } else if (!screens.empty()) {
            (attributes ? screens.back().attrs : screens.back().rows).push_back(line);
        }
    }
    return screens;
}

// Runs argv with stdout and stderr into `output_file`; the exit status or 128 + signal.
int RunProcess(const std::vector<std::string> &argv, const fs::path &output_file,
               int timeout_seconds, const Environment &environment,
               const fs::path &input_file = "/dev/null") {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open(input_file.c_str(), O_RDONLY);
        // Standard output and standard error share one open file, so they also share its write
        // position and neither overwrites the other.
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (none >= 0) dup2(none, 0);
        // ExecProgram never returns, so the child cannot fall through into the parent's waiting
        // loop below.
        ExecProgram(argv, environment);
    }
    // The clock counts whole seconds and the comparison below is strict, so a program gets at
    // least timeout_seconds and up to about one second more.
    const time_t deadline = std::time(nullptr) + timeout_seconds;
    int status = 0;
    for (;;) {
        // WNOHANG returns at once while the child still runs, which lets the loop look at the
        // deadline between polls 2 ms apart.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::time(nullptr) > deadline) {
            // The blocking waitpid after the kill reaps the child and fills status, so a run that
            // was cut short normally comes back as 128 + 9 = 137.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(2000);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Takes off the outer quotes and undoes just two escapes, the quote and the backslash: "D:\\PB" in
// quotes becomes D:\PB. A backslash before another character stays as it is, and text without both
// outer quotes is returned unchanged.
std::string Unquote(std::string_view quoted) {
    std::string text;
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::string(quoted);
    }
    quoted = quoted.substr(1, quoted.size() - 2);
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size() &&
            (quoted[i + 1] == '"' || quoted[i + 1] == '\\')) {
            ++i;
        }
        text += quoted[i];
    }
    return text;
}

// Screen::Row returns a reference, so its answer for a row that does not exist has to be an object
// that outlives the call.
const std::string kNoRow;

}  // namespace

// ADD_FAILURE marks the test as failed without ending it or throwing, so callers still return
// their result. The return after the first mark keeps an output with several marks from being
// reported more than once.
void FailOnSanitizerReport(const std::string &output) {
    for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (output.find(mark) != std::string::npos) {
            ADD_FAILURE() << "pexhost reported a fault:\n" << output;
            return;
        }
    }
}

std::string DefaultSystemIni() {
    return std::string("[system]\n"
                       "name = Harness Test BBS\n"
                       "sysop = ") +
           kSysop + "\naddress = 2:280/1\n";
}

// Rows count from 1, as on a terminal; a row outside the screen reads as empty instead of failing.
const std::string &Screen::Row(int row) const {
    if (row < 1 || static_cast<size_t>(row) > rows.size()) return kNoRow;
    return rows[static_cast<size_t>(row - 1)];
}

// Each cell takes two hexadecimal digits without separators: column 3 starts at offset 4, and "1F"
// there gives 31. A position outside the screen, or past the end of a short line, gives -1, which
// no pair of digits can produce.
int Screen::Attribute(int column, int row) const {
    if (row < 1 || static_cast<size_t>(row) > attrs.size() || column < 1 || column > 80) return -1;
    const std::string &line = attrs[static_cast<size_t>(row - 1)];
    const size_t at = static_cast<size_t>(column - 1) * 2;
    if (line.size() < at + 2) return -1;
    return static_cast<int>(std::stoi(line.substr(at, 2), nullptr, 16));
}

std::string Screen::Text() const {
    std::string text;
    for (const auto &row : rows) text += row + "\n";
    return text;
}

// Splits a UTF-8 row into one string per character, so that an index is a screen column and not a
// byte offset. Rows shorter than width are filled with blanks; longer ones are not cut.
std::vector<std::string> Cells(const std::string &row, size_t width) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size();) {
        const unsigned char lead = static_cast<unsigned char>(row[i]);
        // The lead byte tells the length of the sequence: 0x41 stands alone, while 0xE2, which
        // starts the box drawing characters, takes 3 bytes.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        cells.push_back(row.substr(i, length));
        i += length;
    }
    while (cells.size() < width) cells.push_back(" ");
    return cells;
}

std::string Columns(const std::string &row, int first, int last) {
    // Padding to last guarantees that the loop below never indexes past the cells, even for a row
    // whose trailing blanks were removed. Both ends are inclusive, and a last before first gives
    // an empty string.
    const std::vector<std::string> cells = Cells(row, static_cast<size_t>(std::max(last, 0)));
    std::string text;
    for (int column = std::max(first, 1); column <= last; ++column) {
        text += cells[static_cast<size_t>(column - 1)];
    }
    return text;
}

// Reads a list of numbers that start exactly at `column`. The first row without a digit there ends
// the list, so a number indented by one blank ends it too. A row past the screen reads as blanks
// and has the same effect.
std::vector<long> NumbersDown(const Screen &screen, int column, int first_row, int last_row) {
    std::vector<long> numbers;
    for (int row = first_row; row <= last_row; ++row) {
        const std::string field = Columns(screen.Row(row), column, 80);
        if (field.empty() || field[0] < '0' || field[0] > '9') break;
        // stol stops at the first character that is not a digit, so the rest of the row may follow
        // the number: "12 files" gives 12.
        numbers.push_back(std::stol(field));
    }
    return numbers;
}

int RowWithAttribute(const Screen &screen, int column, int attribute, int first_row,
                     int last_row) {
    for (int row = first_row; row <= last_row; ++row) {
        if (screen.Attribute(column, row) == attribute) return row;
    }
    // Rows count from 1, so 0 can mean that no row matched.
    return 0;
}

// Both ends are included; the result is empty when last is less than first. The type matches
// NumbersDown, so the two can be compared directly.
std::vector<long> Range(long first, long last) {
    std::vector<long> numbers;
    for (long n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

const Screen &RunResult::End() const {
    // The program's output goes into the message, since it is the likeliest place to tell why no
    // screen was written.
    if (screens.empty()) throw std::runtime_error("the run wrote no screen:\n" + output);
    return screens.back();
}

// Snaps count from 1 in the order they were written, so the last one is the same screen as End().
const Screen &RunResult::Snap(int n) const {
    if (n < 1 || static_cast<size_t>(n) > screens.size()) {
        throw std::runtime_error("no snap " + std::to_string(n));
    }
    return screens[static_cast<size_t>(n - 1)];
}

bool RunResult::Traced(std::string_view line) const {
    for (const auto &traced : trace) {
        if (traced == line) return true;
    }
    return false;
}

std::vector<std::string> RunResult::TraceStarting(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const auto &line : trace) {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test that does not scan the whole line.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// Takes the text from the first quote to the end of the line and unescapes it, so callers compare
// with the plain message. A log line without a quote is left out.
std::vector<std::string> RunResult::Logs() const {
    std::vector<std::string> texts;
    for (const auto &line : trace) {
        if (line.rfind("log ", 0) != 0) continue;
        const size_t quote = line.find('"');
        if (quote != std::string::npos) texts.push_back(Unquote(line.substr(quote)));
    }
    return texts;
}

bool RunResult::Logged(std::string_view text) const {
    for (const auto &logged : Logs()) {
        if (logged == text) return true;
    }
    return false;
}

// The temporary directory base_ holds the system under root_, and Run puts its own files beside
// root_, outside the system that pexhost sees. The PEX directory must exist before InstallPlugin,
// because copy_file does not create it.
Fixture::Fixture(const std::string &system_ini) {
    std::string pattern = (fs::temp_directory_path() / "pexhost-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    base_ = pattern;
    root_ = base_ / "system";
    fs::create_directories(root_ / "D" / "PB" / "PEX");
    fs::create_directories(root_ / "D" / "PB" / "TXTFILES");
    WriteWhole(root_ / "system.ini", system_ini);
}

std::vector<std::string> Fixture::Downloads(const RunResult &run) const {
    std::vector<std::string> copies;
    for (const std::string &line : run.TraceStarting("download \"")) {
        // The last blank followed by a quote is where the second path starts; target + 1 skips the
        // blank and leaves the quote for Unquote.
        const size_t target = line.rfind(" \"");  // download "DOS PATH" "COPY"
        const fs::path copy = Unquote(std::string_view(line).substr(target + 1));
        // A relative copy path counts from the system directory. ReadWhole gives an empty string
        // for a file it cannot open, so a lost copy still takes its place in the list.
        copies.push_back(ReadWhole(copy.is_absolute() ? copy : root_ / copy));
    }
    return copies;
}

Fixture::Fixture(Fixture &&other) noexcept
    : base_(std::move(other.base_)), root_(std::move(other.root_)), runs_(other.runs_) {
    // An empty base_ tells the destructor that there is nothing to remove; otherwise the
    // moved-from object could delete the directory its successor still uses. runs_ is carried over
    // so that run numbers go on.
    other.base_.clear();
    other.root_.clear();
}

Fixture::~Fixture() {
    // Setting PEX_KEEP_FIXTURES to anything, even an empty value, leaves the directory in place
    // for inspection.
    if (base_.empty() || std::getenv("PEX_KEEP_FIXTURES") != nullptr) return;
    std::error_code error;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program.
    fs::remove_all(base_, error);
}

// Drive C is private to a node, the other drives are shared: for node 2, "C:\A.TXT" is
// nodes/2/C/A.TXT under root_, and "d:\PB\X" is D/PB/X. A path without a drive goes to the node's
// C. Only the drive letter is changed to upper case; the names after it must match the host's
// files as written.
fs::path Fixture::HostPath(std::string_view dos_path, int node) const {
    fs::path path;
    std::string_view rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':') {
        const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        path = drive == 'C' ? root_ / "nodes" / std::to_string(node) / "C" : root_ / std::string(1, drive);
        rest.remove_prefix(2);
    } else {
        path = root_ / "nodes" / std::to_string(node) / "C";
    }
    // Parts are joined one by one and empty ones skipped, so leading or doubled separators do no
    // harm. Appending a piece that began with a slash would make std::filesystem discard root_.
    std::string part;
    for (char ch : rest) {
        if (ch == '\\' || ch == '/') {
            if (!part.empty()) path /= part;
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) path /= part;
    return path;
}

void Fixture::WriteFile(std::string_view dos_path, std::string_view bytes, int node) const {
    WriteWhole(HostPath(dos_path, node), bytes);
}

// A missing file reads as an empty string; Exists tells the two apart.
std::string Fixture::ReadFile(std::string_view dos_path, int node) const {
    return ReadWhole(HostPath(dos_path, node));
}

bool Fixture::Exists(std::string_view dos_path, int node) const {
    return fs::exists(HostPath(dos_path, node));
}

void Fixture::WriteHostFile(const fs::path &relative, std::string_view bytes) const {
    WriteWhole(root_ / relative, bytes);
}

// An empty `installed` keeps the built name. A plugin already there under that name is replaced.
void Fixture::InstallPlugin(std::string_view built, std::string_view installed) const {
    const fs::path from = BuiltPlugin(built);
    const fs::path to =
        root_ / "D" / "PB" / "PEX" / std::string(installed.empty() ? built : installed);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

RunResult Fixture::Run(const RunOptions &options) const {
    // A fresh directory per run (run1, run2 and so on) keeps screens and traces of an earlier run
    // from being read as those of a later one.
    const fs::path run_dir = base_ / ("run" + std::to_string(++runs_));
    fs::create_directories(run_dir);
    WriteWhole(run_dir / "keys.txt", options.keys);
    std::vector<std::string> argv = {PEX_TEST_PEXHOST, "run",
                                     "--system", root_.string(),
                                     "--node", std::to_string(options.node),
                                     "--keys", (run_dir / "keys.txt").string(),
                                     "--screen", (run_dir / "screen.txt").string(),
                                     "--attrs", (run_dir / "attrs.txt").string(),
                                     "--trace", (run_dir / "trace.txt").string(),
                                     "--epoch", std::to_string(options.epoch)};
    // The order matters: the host options must come before the command, which ends the argument
    // list.
    argv.insert(argv.end(), options.host_options.begin(), options.host_options.end());
    argv.insert(argv.end(), options.command.begin(), options.command.end());

    RunResult result;
    result.exit_code =
        RunProcess(argv, run_dir / "output.txt", options.timeout_seconds, options.environment);
    result.output = ReadWhole(run_dir / "output.txt");
    FailOnSanitizerReport(result.output);
    result.screens = ParseScreens(ReadWhole(run_dir / "screen.txt"), false);
    const std::vector<Screen> attrs = ParseScreens(ReadWhole(run_dir / "attrs.txt"), true);
    // Screens and attributes come from separate files and are paired by position. A screen without
    // a partner keeps empty attrs, for which Attribute returns -1.
    for (size_t i = 0; i < result.screens.size() && i < attrs.size(); ++i) {
        result.screens[i].attrs = attrs[i].attrs;
    }
    result.trace = Lines(ReadWhole(run_dir / "trace.txt"));
    // The log lies in the system directory, which runs of one fixture share, and not in this run's
    // own directory.
    result.log = ReadWhole(root_ / "pexhost.log");
    return result;
}

namespace {

// pexhost with `arguments` after the programs and options of `under`.
CommandResult RunPexhostCommand(const std::vector<std::string> &under,
                                const std::vector<std::string> &arguments,
                                const Environment &environment, const std::string &input) {
    // These are arrays and not pointers to literals because mkstemp writes the final name into
    // them.
    char output[] = "/tmp/pexhost-command-XXXXXX";
    char stdin_file[] = "/tmp/pexhost-input-XXXXXX";
    for (char *name : {output, stdin_file}) {
        const int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        // Only the name is needed: the files are opened again by path, for writing the input here
        // and by the child in RunProcess.
        close(fd);
    }
    WriteWhole(stdin_file, input);
    // With an empty `under` pexhost itself is argv[0]; otherwise the first entry of `under` is the
    // program run, and it starts pexhost in turn.
    std::vector<std::string> argv = under;
    argv.push_back(PexhostBinary().string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CommandResult result;
    result.exit_code = RunProcess(argv, output, 120, environment, stdin_file);
    result.output = ReadWhole(output);
    std::remove(output);
    std::remove(stdin_file);
    FailOnSanitizerReport(result.output);
    return result;
}

}  // namespace

CommandResult RunPexhost(const std::vector<std::string> &arguments,
                         const Environment &environment, const std::string &input) {
    return RunPexhostCommand({}, arguments, environment, input);
}

CommandResult RunPexhostUnder(const std::vector<std::string> &under,
                              const std::vector<std::string> &arguments) {
    return RunPexhostCommand(under, arguments, {}, "");
}

// Runs pexhost in a mount namespace of its own, so that what `mounts` sets up does not reach the
// rest of the machine. When such a namespace cannot be had, *available is false and the result
// keeps its defaults, so callers must look at *available first.
CommandResult RunPexhostOnMounts(const std::string &mounts,
                                 const std::vector<std::string> &arguments, bool *available,
                                 int seconds) {
    const std::vector<std::string> unshare = {"/usr/bin/unshare", "--mount", "--propagation",
                                              "private"};
    // Running plain "true" the same way shows whether this user may create the namespace, before a
    // failure could be mistaken for one of pexhost.
    std::vector<std::string> probe = unshare;
    probe.emplace_back("true");
    char output[] = "/tmp/pexhost-mounts-XXXXXX";
    const int fd = mkstemp(output);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    CommandResult result;
    *available = RunProcess(probe, output, 10, {}) == 0;
    if (*available) {
        std::vector<std::string> argv = unshare;
        // After the -c script, sh takes the pexhost path as $0 and the arguments as $@, so they
        // need no quoting. exec puts pexhost in the shell's place, which makes its exit status the
        // one returned; 99 means that the mount commands failed.
        argv.insert(argv.end(), {"sh", "-c", "{ " + mounts + "; } || exit 99; exec \"$0\" \"$@\"",
                                 PexhostBinary().string()});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        result.exit_code = RunProcess(argv, output, seconds, {});
        result.output = ReadWhole(output);
        FailOnSanitizerReport(result.output);
    }
    std::remove(output);
    return result;
}

fs::path BuiltPlugin(std::string_view file) { return fs::path(PEX_TEST_PLUGIN_DIR) / std::string(file); }

fs::path PexhostBinary() { return PEX_TEST_PEXHOST; }

std::string ReadWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, so Run can collect its results even when
    // pexhost ended before writing them.
    if (!in) return "";
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace harness
