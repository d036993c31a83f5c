// bench_search.cpp - figures of the message search on an area of 100,000 messages of about 1 KB,
// side by side with grep over the same texts:
//
//   - the time of the search of text and header, from the plug-in's start to its result text,
//     run in this process inside the host's own services, loader and menu functions, set up as
//     `pexhost run` sets them up (the played backend plays the keys the moment the plug-in asks
//     for one);
//   - the time of `grep -c -i -F` of the same word over the same texts, written out beforehand
//     as the search sees them (display lines, without kludges) with LF line ends, in the C
//     locale (byte by byte, as the search compares); the file is read once before, so both
//     read from the page cache. grep counts lines, also those of the private messages of
//     others (every seventh message), which the search passes over;
//   - their ratio (the search's speed as a share of grep's), the bytes the search sent while it
//     searched (the spinner's), and the peak memory after searching an area of a tenth of the
//     size and after the whole one (which must not grow with the area).
//
// Each time is the best of three runs. The area is written by a child process, so that its
// memory is not this process's peak. It prints figures and never fails by them.
//
//   bench_search [MESSAGES]     (default 100000; BENCH_KEEP=1 keeps the system in the
//                                temporary folder, to look at the search with a profiler)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "abi/pc_keys.h"
#include "bench/shared/bench_system.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/loader/loader.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/session/played.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::WriteText;

constexpr int kRounds = 3;
// The word searched for; every 40th message holds it once in its text, in changing case.
constexpr const char *kWord = "lighthouse";
constexpr int kHitEvery = 40;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long PeakKiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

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

// The system: one area of each size, the search and its text resource files.
bool MakeSystem(const fs::path &root, int messages) {
    WriteText(root / "users.ini", bench::UsersIni());
    WriteText(root / "system.ini",
              "[system]\nname = Bench BBS\nsysop = Sam Sysop\naddress = 2:280/1\n\n"
              "[area 1]\nname = Bench Area\njam = msgbase/bench\n\n"
              "[area 2]\nname = Small Area\njam = msgbase/small\n");
    const fs::path pex = root / "D" / "PB" / "PEX";
    fs::create_directories(pex);
    fs::copy_file(PEX_BENCH_PLUGIN, pex / "PELLSRCH.PEX", fs::copy_options::overwrite_existing);
    const fs::path pellix = pex / "PELLIX";
    WriteText(pellix / "SEARCH.INI", "Header\nText and header\n7\n112\n10\n10\n10\n11\n1\n");
    WriteText(pellix / "FIND.INI", "12\n10\n31\n");
    WriteText(pellix / "FOUND.INI", "found\nnothing\n");
    return MakeArea(root / "msgbase" / "bench", root / "bench.txt", messages) &&
           MakeArea(root / "msgbase" / "small", root / "small.txt", messages / 10);
}

struct SearchFigures {
    double seconds = 0;
    size_t bytes = 0;
    long hits = -1;
};

// The hit count the search left in the tag list (two lines an entry).
long TagEntries(const fs::path &tag_list) {
    std::ifstream in(tag_list);
    long lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines / 2;
}

// One search of text and header in `area` for the caller who is not the sysop (so that the
// private messages of others are passed over), at node 1.
bool RunSearch(const fs::path &root, int area, SearchFigures *figures) {
    const std::optional<config::System> system = bench::LoadSystem(root);
    session::Session caller;
    auto host = std::make_unique<services::Host>();
    if (!system || !bench::SetUpHost(*system, {.user = bench::kCaller}, &caller, host.get())) {
        return false;
    }
    // The choice (text and header), the word, Enter; then Enter at the result.
    std::vector<int> keys = {PC_KEY_DOWN, PC_KEY_ENTER};
    for (const char *c = kWord; *c != '\0'; ++c) keys.push_back(*c);
    keys.push_back(PC_KEY_ENTER);
    keys.push_back(PC_KEY_ENTER);
    const size_t input_ends = keys.size() - 2;  // the ask for the Enter after the word
    const size_t result = keys.size() - 1;      // the ask for the Enter at the result
    session::PlayedBackend backend(keys);
    caller.backend = &backend;
    const fs::path tag_list = root / "D" / "PB" / "PEX" / "PELLIX" / "TAG1.LST";
    fs::remove(tag_list);
    call::StartHost(*host);
    const Clock::time_point start = Clock::now();
    // Ten arguments (an argument count of 11 with the name): the tenth is the area.
    std::vector<std::string> arguments(9);
    arguments.push_back(std::to_string(area));
    const loader::Outcome outcome = loader::RunPlugin(*host, "pellsrch", arguments);
    const auto &asks = backend.asks();
    if (outcome != loader::Outcome::Ran || asks.size() <= result) {
        std::fprintf(stderr, "the search did not run to its result\n");
        return false;
    }
    figures->seconds = Seconds(asks[result].when - start);
    figures->bytes = asks[result].sent - asks[input_ends].sent;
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
    std::printf("bench_search: %d messages of about 1 KB, every %dth holding \"%s\"\n", messages,
                kHitEvery, kWord);
    SearchFigures small, search;
    bool ok = MakeSystem(root, messages);
    if (ok) {
        ReadOnce(root / "msgbase" / "bench.jdt");
        ReadOnce(root / "bench.txt");
        ok = BestSearch(root, 2, &small);
    }
    const long peak_small = PeakKiB();
    ok = ok && BestSearch(root, 1, &search);
    if (ok) {
        const double megabytes = static_cast<double>(fs::file_size(root / "bench.txt")) / 1e6;
        std::printf("  texts as grep reads them (LF lines):  %9.1f MB\n", megabytes);
        std::printf("  search, text and header, to result:   %9.3f s   (%.0f MB/s, %ld hits)\n",
                    search.seconds, megabytes / search.seconds, search.hits);
        double grep_seconds = 0;
        long grep_lines = 0;
        if (BestGrep(root / "bench.txt", &grep_seconds, &grep_lines)) {
            std::printf("  grep -c -i -F, C locale:              %9.3f s   (%.0f MB/s, %ld "
                        "lines)\n",
                        grep_seconds, megabytes / grep_seconds, grep_lines);
            std::printf("  search speed / grep speed:            %9.2f     (target >= 0.8)\n",
                        grep_seconds / search.seconds);
        } else {
            std::printf("  grep could not run\n");
        }
        std::printf("  bytes sent from input to result:      %9zu     (start text, spinner, "
                    "result)\n",
                    search.bytes);
        std::printf("  peak memory, %6d / %6d messages:  %6ld / %ld KiB (target: no growth)\n",
                    messages / 10, messages, peak_small, PeakKiB());
    } else {
        std::printf("  the benchmark could not run\n");
    }
    std::error_code ignored;
    if (std::getenv("BENCH_KEEP") == nullptr) fs::remove_all(root, ignored);
    return ok ? 0 : 1;
}
