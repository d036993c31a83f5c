// bench_search.cpp - figures of the message search on an area of 100,000 messages of about 1 KB,
// as a caller sees them, side by side with grep over the same texts:
//
//   - the time from the caller's Enter after the search text to the result on his screen, and
//     to the first bytes of the search's start text: `pexhost run --remote` on a pseudo
//     terminal, a terminal emulator at the caller's end, the caller logged in as on a real
//     line; twice, on the same texts stored with CR line ends (as JAM stores them) and with LF
//     line ends (as some tossers store them);
//   - the time of `grep -c -i -F` of the same word over the same texts, written out beforehand
//     as the search sees them (display lines, without kludges) with LF line ends, in the C
//     locale (byte by byte, as the search compares); every file is read once before, so all
//     read from the page cache. grep counts lines, also those of the private messages of
//     others (every seventh message), which the search passes over;
//   - their ratio (the search's speed as a share of grep's), the bytes the caller received
//     from his Enter to the result (the spinner turns once per message examined; his line
//     carries his screen's changes), and the host's memory at the result (resident and
//     proportional share, from /proc/PID/smaps_rollup) after searching an area of a tenth of
//     the size and after the whole one (which must not grow with the area).
//
// Each time is the best of three calls. The areas are written by a child process. It prints
// figures and never fails by them.
//
//   bench_search [MESSAGES]     (default 100000; BENCH_KEEP=1 keeps the system in the
//                                temporary folder, to look at the search with a profiler)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/shared/bench_system.h"
#include "bench/shared/pty_caller.h"
#include "pexhost/msgbase/msgbase.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::WriteText;

constexpr int kRounds = 3;
// The word searched for; every 40th message holds it once in its text, in changing case.
constexpr const char *kWord = "lighthouse";
constexpr int kHitEvery = 40;

constexpr const char *kPassword = "bench-pass 1";
// The areas: the texts with CR line ends, the same with LF, a tenth of them with CR.
constexpr int kCrArea = 1;
constexpr int kLfArea = 2;
constexpr int kSmallArea = 3;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A small deterministic generator, so that every run searches the same texts.
struct Words {
    uint64_t state = 88172645463325252ull;
    uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    const char *Word() {
        static const char *const kWords[] = {
            "the",    "harbour", "tide",   "boat",    "north",   "wind",    "a",      "and",
            "rope",   "lantern", "fog",    "of",      "to",      "keeper",  "mast",   "sail",
            "water",  "quay",    "night",  "is",      "was",     "storm",   "gull",   "net",
            "anchor", "Monday",  "engine", "radio",   "station", "signal",  "buoy",   "channel",
            "in",     "at",      "for",    "with",    "we",      "they",    "old",    "new",
            "light",  "house",   "mooring", "weather", "forecast", "shanty", "pier",  "hull"};
        return kWords[Next() % (sizeof kWords / sizeof kWords[0])];
    }
};

// About 1 KB of text in lines of at most 72 characters; every kHitEvery-th holds the word once.
std::string MessageText(Words &words, int index) {
    static const char *const kForms[] = {"lighthouse", "Lighthouse", "LIGHTHOUSE", "LightHouse"};
    std::string text, line;
    size_t hit_at = index % kHitEvery == 0 ? words.Next() % 900 : std::string::npos;
    while (text.size() + line.size() < 1000) {
        std::string word = words.Word();
        if (text.size() + line.size() >= hit_at) {
            word = kForms[(index / kHitEvery) % 4];
            hit_at = std::string::npos;
        }
        if (line.size() + word.size() + 1 > 72) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line + "\n";
}

// The area's base and, beside it, its texts as display lines with LF line ends (for grep).
bool MakeArea(const fs::path &base_path, const fs::path &texts, int messages) {
    const pid_t child = fork();
    if (child == 0) {
        fs::create_directories(base_path.parent_path());
        msgbase::Base base;
        if (msgbase::Create(base_path.string(), &base) != msgbase::Status::Ok) _exit(1);
        Words words;
        for (int i = 0; i < messages; ++i) {
            msgbase::NewMessage m;
            m.from = "Writer " + std::to_string(i % 97);
            m.to = i % 7 == 3 ? "Other Caller" : "All";
            m.subject = "About the " + std::string(words.Word()) + " " + std::to_string(i);
            m.date_written = 1700000000u + static_cast<uint32_t>(i) * 60;
            m.attributes = jam::kLocal | (i % 7 == 3 ? jam::kPrivate : 0u);
            m.orig = {2, 280, 1, 0};
            m.text = MessageText(words, i);
            uint32_t number = 0;
            if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) _exit(2);
        }
        std::ofstream out(texts, std::ios::binary);
        msgbase::Message m;
        for (auto s = msgbase::First(base, 1, 1, &m); s == msgbase::Status::Ok;
             s = msgbase::Next(base, m.number, 1, &m)) {
            const auto write = [&out](std::string_view piece, bool line_end) {
                out << piece;
                if (line_end) out << '\n';
                return true;
            };
            if (msgbase::StreamDisplayText(base, m, write) != msgbase::Status::Ok) _exit(3);
        }
        _exit(out.good() ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs pexhost with these arguments and input; true when it exits with 0.
bool Pexhost(const std::vector<std::string> &arguments, const std::string &input) {
    std::string command = "'" PEX_BENCH_PEXHOST "'";
    for (const auto &word : arguments) command += " '" + word + "'";
    command += " >/dev/null 2>&1";
    FILE *pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) return false;
    std::fwrite(input.data(), 1, input.size(), pipe);
    return pclose(pipe) == 0;
}

// The same base beside it with every CR of its texts an LF: the same bytes, LF line ends.
bool CopyWithLfLines(const fs::path &from, const fs::path &to) {
    std::error_code failed;
    for (const char *ext : {".jhr", ".jdx", ".jlr"}) {
        fs::copy_file(fs::path(from.string() + ext), fs::path(to.string() + ext),
                      fs::copy_options::overwrite_existing, failed);
        if (failed) return false;
    }
    std::ifstream in(from.string() + ".jdt", std::ios::binary);
    std::ofstream out(to.string() + ".jdt", std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        const auto got = static_cast<size_t>(in.gcount());
        std::replace(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got), '\r',
                     '\n');
        out.write(buffer.data(), static_cast<std::streamsize>(got));
    }
    return out.good();
}

// The system: the areas, the search and its text resource files, the caller's password.
bool MakeSystem(const fs::path &root, int messages) {
    WriteText(root / "users.ini", bench::UsersIni());
    WriteText(root / "system.ini",
              "[system]\nname = Bench BBS\nsysop = Sam Sysop\naddress = 2:280/1\n\n"
              "[area 1]\nname = Bench Area\njam = msgbase/bench\n\n"
              "[area 2]\nname = Bench Area, LF lines\njam = msgbase/bench-lf\n\n"
              "[area 3]\nname = Small Area\njam = msgbase/small\n");
    const fs::path pex = root / "D" / "PB" / "PEX";
    fs::create_directories(pex);
    fs::copy_file(PEX_BENCH_PLUGIN, pex / "PELLSRCH.PEX", fs::copy_options::overwrite_existing);
    const fs::path pellix = pex / "PELLIX";
    WriteText(pellix / "SEARCH.INI", "Header\nText and header\n7\n112\n10\n10\n10\n11\n1\n");
    WriteText(pellix / "FIND.INI", "12\n10\n31\n");
    WriteText(pellix / "FOUND.INI", "found\nnothing\n");
    return MakeArea(root / "msgbase" / "bench", root / "bench.txt", messages) &&
           CopyWithLfLines(root / "msgbase" / "bench", root / "msgbase" / "bench-lf") &&
           MakeArea(root / "msgbase" / "small", root / "small.txt", messages / 10) &&
           Pexhost({"user", "passwd", "--system", root.string(), "--password-stdin",
                    bench::kCaller},
                   std::string(kPassword) + "\n");
}

struct SearchFigures {
    double seconds = 0;        // the caller's Enter to the result on his screen
    double first_seconds = 0;  // the caller's Enter to the first bytes he receives
    size_t bytes = 0;
    long hits = -1;
    bench::Memory memory;
};

// The hit count the search left in the tag list (two lines an entry).
long TagEntries(const fs::path &tag_list) {
    std::ifstream in(tag_list);
    long lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines / 2;
}

// One call of the caller who is not the sysop (so that the private messages of others are
// passed over) on node 1: he logs in, chooses text and header, types the word, and Enter.
bool RunSearch(const fs::path &root, int area, SearchFigures *figures) {
    const fs::path tag_list = root / "D" / "PB" / "PEX" / "PELLIX" / "TAG1.LST";
    fs::remove(tag_list);
    // Ten arguments (an argument count of 11 with the name): the tenth is the area.
    std::vector<std::string> words = {PEX_BENCH_PEXHOST, "run", "--system", root.string(),
                                      "--remote", "pellsrch"};
    for (int i = 0; i < 9; ++i) words.emplace_back();
    words.push_back(std::to_string(area));
    bench::PtyCaller caller(words, false);
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "the search's call did not come to %s:\n%s\n", what,
                     caller.Text().c_str());
        return false;
    };
    if (!caller.WaitForScreen("Your name")) return fail("the login");
    caller.Type(std::string(bench::kCaller) + "\r");
    if (!caller.WaitForScreen("Password:")) return fail("the password");
    caller.Type(std::string(kPassword) + "\r");
    if (!caller.WaitForScreen("Press Enter")) return fail("the mail scan");
    caller.Type("\r");
    if (!caller.WaitForScreen("Header")) return fail("the choice");
    caller.Type("\x1b[B\r");
    caller.Press(kWord);  // the choice taken, the word echoed
    bench::PtyCaller::Action search;
    caller.Type("\r");
    const Clock::time_point enter = Clock::now();
    if (!caller.WaitForScreen(" found", &search)) return fail("the result");
    figures->seconds = Seconds(Clock::now() - enter);
    figures->first_seconds = search.first_ms / 1000;
    figures->bytes = search.bytes;
    figures->memory = bench::MemoryOf(caller.pid());
    caller.Press("\r");
    figures->hits = TagEntries(tag_list);
    return true;
}

bool BestSearch(const fs::path &root, int area, SearchFigures *best) {
    for (int round = 0; round < kRounds; ++round) {
        SearchFigures figures;
        if (!RunSearch(root, area, &figures)) return false;
        if (round == 0 || figures.seconds < best->seconds) *best = figures;
    }
    return true;
}

// The best time of `grep -c -i -F` of the word over the file, and its count.
bool BestGrep(const fs::path &file, double *seconds, long *count) {
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string path = file.string();
        char *args[] = {const_cast<char *>("grep"), const_cast<char *>("-c"),
                        const_cast<char *>("-i"), const_cast<char *>("-F"),
                        const_cast<char *>(kWord), path.data(), nullptr};
        char *env[] = {const_cast<char *>("LC_ALL=C"), nullptr};
        const Clock::time_point start = Clock::now();
        pid_t child = 0;
        const int spawned = posix_spawnp(&child, "grep", &actions, nullptr, args, env);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            return false;
        }
        char out[64] = {};
        const ssize_t got = read(fds[0], out, sizeof out - 1);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const double taken = Seconds(Clock::now() - start);
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
        if (round == 0 || taken < *seconds) *seconds = taken;
        *count = std::atol(out);
    }
    return true;
}

// Reads a file once, so that it is in the page cache.
void ReadOnce(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
}

}  // namespace

int main(int argc, char **argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (messages < 100) {
        std::fprintf(stderr, "bench_search needs at least 100 messages\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("bench-search-" + std::to_string(getpid()));
    std::printf("bench_search: %d messages of about 1 KB, every %dth holding \"%s\", searched "
                "by a caller on a pseudo terminal\n",
                messages, kHitEvery, kWord);
    SearchFigures small, cr, lf;
    bool ok = MakeSystem(root, messages);
    if (ok) {
        for (const char *file : {"msgbase/bench.jdt", "msgbase/bench-lf.jdt", "bench.txt"}) {
            ReadOnce(root / file);
        }
        ok = BestSearch(root, kSmallArea, &small) && BestSearch(root, kCrArea, &cr) &&
             BestSearch(root, kLfArea, &lf);
    }
    if (ok) {
        const double megabytes = static_cast<double>(fs::file_size(root / "bench.txt")) / 1e6;
        double grep_seconds = 0;
        long grep_lines = 0;
        const bool grepped = BestGrep(root / "bench.txt", &grep_seconds, &grep_lines);
        std::printf("  texts as grep reads them (LF lines):  %9.1f MB\n", megabytes);
        if (grepped) {
            std::printf("  grep -c -i -F, C locale:              %9.3f s   (%.0f MB/s, %ld "
                        "lines)\n",
                        grep_seconds, megabytes / grep_seconds, grep_lines);
        } else {
            std::printf("  grep could not run\n");
        }
        for (const auto &[name, f] : {std::pair{"CR", &cr}, std::pair{"LF", &lf}}) {
            std::printf("  search, text and header, %s lines:     %9.3f s   (%.0f MB/s, %ld "
                        "hits; first bytes after %.1f ms)\n",
                        name, f->seconds, megabytes / f->seconds, f->hits,
                        f->first_seconds * 1000);
            if (grepped) {
                std::printf("    its speed / grep's speed:           %9.2f     (target >= 0.8)\n",
                            grep_seconds / f->seconds);
            }
            std::printf("    bytes from Enter to the result:     %9zu\n", f->bytes);
        }
        std::printf("  memory at the result, %d / %d messages: resident %ld / %ld KiB, "
                    "proportional %ld / %ld KiB (target: no growth)\n",
                    messages / 10, messages, small.memory.rss_kib, cr.memory.rss_kib,
                    small.memory.pss_kib, cr.memory.pss_kib);
    } else {
        std::printf("  the benchmark could not run\n");
    }
    std::error_code ignored;
    if (std::getenv("BENCH_KEEP") == nullptr) fs::remove_all(root, ignored);
    return ok ? 0 : 1;
}
