// bench_selector.cpp - figures of the area selector on a system of 10,000 areas:
//
//   - the time from the selector's start to its first page standing with the light bar on the
//     caller's current area, when that area is the last one listed (page 500, bar on row 22);
//   - the same when the current area is the first one (page 1, nothing to seek), for comparison;
//   - the bytes sent to the terminal up to that first page.
//
// The selector runs in this process inside the host's own services and loader, on a system in a
// temporary folder whose MESSAGES.PB the host's configuration writes from system.ini, as the host
// does when it starts; the host is set up as `pexhost run` sets it up. The played backend answers
// the first key ask with "-" (abort) and notes the time and the bytes sent so far: the selector
// draws its first page, then asks for a key. It prints figures and never fails by them.
//
//   bench_selector [AREAS] [RUNS]     (default 10000 areas, 5 runs of each case)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/shared/bench_system.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/config/pb_files.h"
#include "pexhost/loader/loader.h"
#include "pexhost/session/played.h"
#include "pexhost/session/screen_model.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::WriteText;

constexpr int kRowsPerPage = 20;
constexpr int kFirstListRow = 3;
constexpr int kBarColour = 113; // NUMBERB of the bench's DOVEPICK.INI

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The system: `areas` areas of one group, the selector and its INI file.
void MakeSystem(const fs::path &root, int areas) {
    std::string description =
        "[system]\nname = Bench BBS\nsysop = Sam Sysop\naddress = 2:280/1\n\n"
        "[group 1]\nname = Bench group\n";
    for (int number = 1; number <= areas; ++number) {
        description += "\n[area " + std::to_string(number) + "]\nname = Bench area number " +
                       std::to_string(number) + "\njam = msgbase/a" + std::to_string(number) +
                       "\ngroups = 1\n";
    }
    WriteText(root / "system.ini", description);
    const fs::path pex = root / "D" / "PB" / "PEX";
    fs::create_directories(pex);
    fs::copy_file(PEX_BENCH_PLUGIN, pex / "DOVEPICK.PEX", fs::copy_options::overwrite_existing);
    WriteText(pex / "DOVEPICK.INI",
              "HEADERC=31\nSEPLINE=9\nNUMBER=11\nNAME=7\nNUMBERB=113\nNAMEBAR=112\n"
              "BOTKEYS=30\nKEYDESC=23\nHEADER=Message areas\nSPACE=Space\n"
              "SELGROUP=Select by number\nCURSORS=Arrows\nSCROLLIT=Scroll\nENTER=Enter\n"
              "CHOOSEIT=Choose\nABORT=Abort\n");
}

struct RunFigures {
    double millis = 0;
    size_t bytes = 0;
    bool bar_on_current = false;
};

// One run of the selector for the sysop with `current_area` as the current area.
bool RunSelector(const config::System &system, int current_area, RunFigures *figures) {
    session::Session caller;
    auto host = std::make_unique<services::Host>();
    if (!bench::SetUpHost(system, {}, &caller, host.get())) return false;
    host->user.current_area = static_cast<uint16_t>(current_area);
    host->user.current_group = 1;
    session::PlayedBackend backend({'-'});
    caller.backend = &backend;
    call::StartHost(*host);
    const Clock::time_point start = Clock::now();
    const loader::Outcome outcome = loader::RunPlugin(*host, "dovepick", {});
    if (outcome != loader::Outcome::Ran || backend.asks().empty()) {
        std::fprintf(stderr, "the selector did not reach its first page\n");
        return false;
    }
    const session::PlayedBackend::Ask &first_page = backend.asks().front();
    figures->millis = Millis(first_page.when - start);
    figures->bytes = first_page.sent;
    // Every area is listed, so area n stands on screen row (n - 1) mod 20 + 3.
    session::ScreenModel screen;
    screen.Feed(std::string_view(backend.sent()).substr(0, first_page.sent));
    const int row = (current_area - 1) % kRowsPerPage + kFirstListRow - 1;
    const std::string number = std::to_string(current_area) + " ";
    const std::string text = screen.RowText(row);
    figures->bar_on_current = screen.Attribute(row, 0) == kBarColour && text.size() > 6 &&
                              text.compare(6, number.size(), number) == 0;
    return true;
}

void PrintCase(const char *what, std::vector<RunFigures> runs, const char *target) {
    std::sort(runs.begin(), runs.end(),
              [](const RunFigures &a, const RunFigures &b) { return a.millis < b.millis; });
    const bool all_on = std::all_of(runs.begin(), runs.end(),
                                    [](const RunFigures &r) { return r.bar_on_current; });
    std::printf("  %s\n", what);
    std::printf("    median %9.3f ms, fastest %9.3f ms, slowest %9.3f ms   %s\n",
                runs[runs.size() / 2].millis, runs.front().millis, runs.back().millis, target);
    std::printf("    bytes sent up to the first page: %zu; bar on the current area: %s\n",
                runs.front().bytes, all_on ? "yes" : "NO");
}

}  // namespace

int main(int argc, char **argv) {
    const int areas = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int run_count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (areas < 1 || areas > 10000) {
        std::fprintf(stderr, "bench_selector takes 1 to 10000 areas\n");
        return 2;
    }
    const fs::path root =
        fs::temp_directory_path() / ("bench-selector-" + std::to_string(getpid()));
    std::printf("bench_selector: %d areas in MESSAGES.PB, all listed, %d runs of each case\n",
                areas, run_count);
    MakeSystem(root, areas);

    bool ok = false;
    const std::optional<config::System> system = bench::LoadSystem(root);
    std::string error;
    if (system && !config::WritePbFiles(*system, root / "D" / "PB", &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
    } else if (system) {
        std::vector<RunFigures> last(static_cast<size_t>(run_count));
        std::vector<RunFigures> first(static_cast<size_t>(run_count));
        ok = true;
        for (int i = 0; ok && i < run_count; ++i) {
            ok = RunSelector(*system, areas, &last[static_cast<size_t>(i)]) &&
                 RunSelector(*system, 1, &first[static_cast<size_t>(i)]);
        }
        if (ok) {
            PrintCase("start to the first page, bar on the current area, the last listed:", last,
                      "(target < 100 ms)");
            PrintCase("start to the first page, bar on the current area, the first listed:",
                      first, "");
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return ok ? 0 : 1;
}
