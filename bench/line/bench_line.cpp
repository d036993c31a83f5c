// bench_line.cpp - what a remote caller's line carries for the actions of a call, through a real
// pseudo terminal, with every drawing step sent (--no-screen-changes, the host's way before the
// screen model) and with only what changed on the caller's screen:
//
//   - bytes sent for the action, both ways;
//   - the cells of the caller's screen that the action changed, and the fewest bytes any
//     redraw of the change needs (minimal_redraw.h), so that the host's bytes over it are 1 or
//     more;
//   - the time from the key to the last byte of the action, both ways;
//   - whether the caller's screen after the action is the same both ways.
//
// Each way is measured on kCalls calls; the figures are the medians.
// The system is the demo (`pexhost init`) with one more area of 100,000 private messages that
// the caller may not read. The caller logs in with a CP437 terminal, as the figures of the
// host's line are given for (and once more with a UTF-8 one for that area, where the scan's
// marks are three bytes each); an action ends when the line has been quiet for kQuietMs. At the
// end, the totals of a call that opens the lister, pages, reads three messages and goes back,
// and what they cost at 2400 bits a second. Prints figures, never fails by them.
//
//   bench_line [PEXHOST]    PEXHOST: another build whose figures stand for "before" (run as
//                           it is, without --no-screen-changes: a build from before the
//                           screen model); default this build with --no-screen-changes
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/shared/minimal_redraw.h"
#include "bench/shared/pty_caller.h"
#include "pexhost/msgbase/jam_format.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/terminal/redraw.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSealedArea = 13;
constexpr int kSealedMessages = 100000;
constexpr int kQuietMs = 200;
constexpr int kCalls = 9;
constexpr int kTypingMs = 1000;
constexpr const char *kCaller = "Rupert Blakemore";
constexpr const char *kPassword = "sea-salt 4";
constexpr double kSlowLineBytesPerSecond = 2400.0 / 10;

// Runs pexhost with these arguments and input; its exit status.
int Pexhost(const std::vector<std::string> &arguments, const std::string &input = "") {
    std::string command = "'" PEX_BENCH_PEXHOST "'";
    for (const auto &word : arguments) command += " '" + word + "'";
    command += " >/dev/null 2>&1";
    FILE *pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) return -1;
    std::fwrite(input.data(), 1, input.size(), pipe);
    return pclose(pipe);
}

// The demo system, its caller's password, and the sealed area of private mail between others.
bool MakeSystem(const fs::path &root) {
    if (Pexhost({"init", root.string()}) != 0) return false;
    if (Pexhost({"user", "passwd", "--system", root.string(), "--password-stdin", kCaller},
                std::string(kPassword) + "\n") != 0) {
        return false;
    }
    std::ofstream(root / "system.ini", std::ios::app)
        << "\n[area " << kSealedArea << "]\nname = Sealed Archive\njam = msgbase/sealed\n"
        << "groups = all\n";
    msgbase::Base base;
    if (msgbase::Create((root / "msgbase" / "sealed").string(), &base) != msgbase::Status::Ok) {
        std::fprintf(stderr, "cannot create the sealed area: %s\n", base.error.c_str());
        return false;
    }
    for (int i = 0; i < kSealedMessages; ++i) {
        msgbase::NewMessage m;
        m.from = "Keeper " + std::to_string(i % 13);
        m.to = "Warden " + std::to_string(i % 11);
        m.subject = "Sealed note " + std::to_string(i);
        m.date_written = 1700000000u + static_cast<uint32_t>(i) * 60;
        m.attributes = jam::kLocal | jam::kPrivate;
        m.orig = {2, 9090, 17, 0};
        m.text = "Not for you.\n";
        uint32_t number = 0;
        if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) {
            std::fprintf(stderr, "cannot append: %s\n", base.error.c_str());
            return false;
        }
    }
    return true;
}

// pexhost on a pseudo terminal of 80 x 24 for one call, the caller's screen a terminal
// emulator of what it sent.
class Call {
public:
    using Action = bench::PtyCaller::Action;

    // `options` go before the plug-in's name.
    Call(const std::string &pexhost, const fs::path &root, const std::vector<std::string> &options,
         int area, bool cp437)
        : caller_(Words(pexhost, root, options, area, cp437), cp437) {}

    Action Press(const std::string &key) { return caller_.Press(key, kQuietMs); }
    Action TypeOn(const std::vector<std::string> &keys, int interval_ms) {
        return caller_.TypeOn(keys, interval_ms, kQuietMs);
    }

    // The name, the password, and Enter after the mail scan.
    void LogIn() {
        Press("");
        Press(std::string(kCaller) + "\r");
        Press(std::string(kPassword) + "\r");
    }

private:
    static std::vector<std::string> Words(const std::string &pexhost, const fs::path &root,
                                          const std::vector<std::string> &options, int area,
                                          bool cp437) {
        std::vector<std::string> words = {pexhost, "run", "--system", root.string(), "--remote"};
        if (cp437) words.push_back("--cp437");
        words.insert(words.end(), options.begin(), options.end());
        words.push_back("pellix");
        words.push_back(std::to_string(area));
        return words;
    }

    bench::PtyCaller caller_;
};

int ChangedCells(const terminal::Screen &before, const terminal::Screen &after) {
    int changed = 0;
    for (size_t i = 0; i < before.cells.size(); ++i) {
        changed += before.cells[i] == after.cells[i] ? 0 : 1;
    }
    return changed;
}

struct Figures {
    std::string name;
    bool cp437;
    Call::Action before, after;  // every drawing step, only the changes: medians of the calls
};

// The same keys on a call each way; the actions' figures side by side.
struct Script {
    int area;
    bool cp437;
    std::vector<std::pair<std::string, std::string>> steps;  // name ("" not measured), key
};

// The median action of several calls: its bytes and its time each the median, its screens
// those of the first call.
Call::Action Median(std::vector<Call::Action> calls) {
    Call::Action median = calls.front();
    std::vector<size_t> bytes;
    std::vector<double> ms;
    for (const auto &call : calls) {
        bytes.push_back(call.bytes);
        ms.push_back(call.ms);
    }
    std::sort(bytes.begin(), bytes.end());
    std::sort(ms.begin(), ms.end());
    median.bytes = bytes[bytes.size() / 2];
    median.ms = ms[ms.size() / 2];
    return median;
}

// The actions of kCalls calls of one way, each action's calls side by side.
std::vector<std::vector<Call::Action>> CallsOf(const std::string &pexhost, const fs::path &root,
                                               const std::vector<std::string> &options,
                                               const Script &script) {
    std::vector<std::vector<Call::Action>> actions;
    for (int n = 0; n < kCalls; ++n) {
        Call call(pexhost, root, options, script.area, script.cp437);
        call.LogIn();
        size_t at = 0;
        for (const auto &[name, key] : script.steps) {
            const Call::Action action = call.Press(key);
            if (name.empty()) continue;
            if (n == 0) actions.emplace_back();
            actions[at++].push_back(action);
        }
        call.Press("q");
        call.Press("q");
    }
    return actions;
}

// The options that make a pexhost send every drawing step: none for another build.
std::vector<std::string> EveryStep(const std::string &pexhost) {
    if (pexhost == PEX_BENCH_PEXHOST) return {"--no-screen-changes"};
    return {};
}

std::vector<Figures> Measure(const std::string &before_pexhost, const fs::path &root,
                             const Script &script) {
    const auto before = CallsOf(before_pexhost, root, EveryStep(before_pexhost), script);
    const auto after = CallsOf(PEX_BENCH_PEXHOST, root, {}, script);
    std::vector<Figures> figures;
    size_t at = 0;
    for (const auto &[name, key] : script.steps) {
        if (name.empty()) continue;
        figures.push_back({name, script.cp437, Median(before[at]), Median(after[at])});
        ++at;
    }
    return figures;
}

void Print(const std::vector<Figures> &all) {
    std::printf("%-44s %9s %8s %6s %8s %7s %9s %8s %5s\n", "action", "before B", "after B",
                "cells", "minimal", "after/", "before ms", "after ms", "same");
    std::printf("%-44s %9s %8s %6s %8s %7s %9s %8s %5s\n", "", "", "", "", "B", "minimal", "",
                "", "");
    for (const Figures &f : all) {
        const int cells = ChangedCells(f.before.before, f.before.after);
        const size_t minimal = bench::MinimalRedraw(f.before.before, f.before.after, f.cp437);
        const bool same = f.before.after == f.after.after;
        char ratio[16] = "-";
        if (minimal > 0) {
            std::snprintf(ratio, sizeof ratio, "%.2f",
                          static_cast<double>(f.after.bytes) / static_cast<double>(minimal));
        }
        std::printf("%-44s %9zu %8zu %6d %8zu %7s %9.1f %8.1f %5s\n", f.name.c_str(),
                    f.before.bytes, f.after.bytes, cells, minimal, ratio, f.before.ms, f.after.ms,
                    same ? "yes" : "NO");
    }
}

}  // namespace

int main(int argc, char **argv) {
    const std::string before_pexhost = argc > 1 ? argv[1] : PEX_BENCH_PEXHOST;
    char pattern[] = "/tmp/pexhost-bench-line-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) return 1;
    const fs::path base = made;
    const fs::path root = base / "system";
    if (!MakeSystem(root)) {
        std::fprintf(stderr, "cannot make the system\n");
        return 1;
    }

    // The call of the done-when figure first: open, page, three messages, back; then the rest.
    const Script demo = {1, true,
                         {{"", "\r"},  // past the mail scan to the order screen
                          {"open the lister", "\r"},
                          {"page down", "\x1b[C"},
                          {"open the reader", "\r"},
                          {"next message in the reader", "\x1b[C"},
                          {"next message in the reader, again", "\x1b[C"},
                          {"back from the reader to the list", "\r"},
                          {"", "\x1b[C"},
                          {"", "\x1b[C"},
                          {"", "\x1b[C"},
                          {"", "\x1b[C"},
                          {"page down on the last page", "\x1b[C"},
                          {"open the area selector", "y"},
                          {"close the area selector", "-"}}};
    const Script sealed = {kSealedArea, true,
                           {{"", "\r"},
                            {"open the lister on 100,000 unreadable", "\r"}}};
    const Script sealed_utf8 = {kSealedArea, false,
                                {{"", "\r"},
                                 {"the same, a UTF-8 caller", "\r"}}};
    std::vector<Figures> figures = Measure(before_pexhost, root, demo);
    for (const Script *script : {&sealed, &sealed_utf8}) {
        const std::vector<Figures> more = Measure(before_pexhost, root, *script);
        figures.insert(figures.end(), more.begin(), more.end());
    }

    std::printf("bench_line: a remote CP437 caller of the demo through a pseudo terminal; before: "
                "%s, after: only the screen's changes; medians of %d calls\n\n",
                argc > 1 ? argv[1] : "every drawing step (--no-screen-changes)", kCalls);
    Print(figures);
    size_t before = 0, after = 0;
    for (size_t i = 0; i < 6; ++i) {
        before += figures[i].before.bytes;
        after += figures[i].after.bytes;
    }
    std::printf("\nopen the lister, page, three messages, back, each key once the screen is "
                "there: before %zu B, after %zu B (%.0f %% of before); at 2400 bps %.1f s before, "
                "%.1f s after\n",
                before, after, 100.0 * static_cast<double>(after) / static_cast<double>(before),
                static_cast<double>(before) / kSlowLineBytesPerSecond,
                static_cast<double>(after) / kSlowLineBytesPerSecond);

    // The same keys typed a second apart on a 2400 bps line: every drawing step must all go
    // down the line (its time there is its bytes at 240 a second); the screen changes are
    // measured on the paced line itself.
    const std::vector<std::string> keys = {"\r", "\x1b[C", "\r", "\x1b[C", "\x1b[C", "\r"};
    Call::Action typed[2];
    for (int way = 0; way < 2; ++way) {
        std::vector<std::string> options = EveryStep(before_pexhost);
        if (way == 1) options = {"--line-speed", "2400"};
        Call call(way == 0 ? before_pexhost : PEX_BENCH_PEXHOST, root, options, 1, true);
        call.LogIn();
        call.Press("\r");
        typed[way] = call.TypeOn(keys, kTypingMs);
        call.Press("q");
    }
    std::printf("the same keys a second apart on a 2400 bps line: before %zu B (%.1f s at 2400 "
                "bps), after %zu B (%.0f %% of before; %.1f s from the first key to the last "
                "byte on the paced line)\n",
                typed[0].bytes, static_cast<double>(typed[0].bytes) / kSlowLineBytesPerSecond,
                typed[1].bytes,
                100.0 * static_cast<double>(typed[1].bytes) / static_cast<double>(typed[0].bytes),
                typed[1].ms / 1000);
    std::error_code failure;
    fs::remove_all(base, failure);
    return 0;
}
