// bench_lister.cpp - figures of the mail lister on an area of 100,000 messages:
//
//   - the time from the lister's start to its first page shown (order screen answered at once);
//   - the time of a rebuild to the page before from page 1,000 (and, on the way there, the
//     average page turn forward);
//   - the bytes sent to the terminal for the first full screen (frame and 17 rows), as UTF-8 (the
//     local console) and as CP437 (a remote terminal that speaks it).
//
// The lister runs in this process inside the host's own services, loader and menu functions,
// on a system in a temporary folder whose one area is a JAM base of the given size, set up as
// `pexhost run` sets it up. The played backend plays the keys the moment the lister asks for one
// and notes the time and the bytes sent so far at each ask: the lister shows a screen, then asks
// for the next key. It prints
// figures and never fails by them.
//
//   bench_lister [MESSAGES]     (default 100000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "abi/pc_keys.h"
#include "bench/shared/bench_system.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/loader/loader.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/session/played.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::WriteText;

constexpr int kPageTarget = 1000;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The system: one area, the lister and its text resource files.
bool MakeSystem(const fs::path &root, int messages) {
    WriteText(root / "users.ini", bench::UsersIni());
    WriteText(root / "system.ini",
              "[system]\nname = Bench BBS\nsysop = Sam Sysop\naddress = 2:280/1\n\n"
              "[area 1]\nname = Bench Area\njam = msgbase/bench\n");
    const fs::path pex = root / "D" / "PB" / "PEX";
    fs::create_directories(pex);
    fs::copy_file(PEX_BENCH_PLUGIN, pex / "PELLIX.PEX", fs::copy_options::overwrite_existing);
    const fs::path pellix = pex / "PELLIX";
    WriteText(pellix / "ORDER.INI", "Up\nDown\nLeave\n7\n112\n10\n10\n10\n11\n10\n12\n1\n");
    WriteText(pellix / "NOMSG.INI", "Group\nArea\nLeave\n7\n112\n10\n10\n10\n11\n10\n12\n1\n");
    WriteText(pellix / "LISTER.INI", "^Mail ~list\n^Q~uit  ^R~ead\n^?~ Help\n1\n15\n11\n14\n");
    WriteText(pellix / "LISTER2.INI",
              "Nr\nFrom\nTo\nSubject\nDate\nArea:\n196\n9\n10\n11\n12\n13\n14\n15\n11\n");
    WriteText(pellix / "LISTER3.INI", "3\n11\n10\n14\n7\n15\n15\n31\n31\n31\n31\n31\n30\n30\n");
    WriteText(pellix / "DATE.INI",
              "???\nJan\nFeb\nMar\nApr\nMay\nJun\nJul\nAug\nSep\nOct\nNov\nDec\n");

    const fs::path base_path = root / "msgbase" / "bench";
    fs::create_directories(base_path.parent_path());
    msgbase::Base base;
    if (msgbase::Create(base_path.string(), &base) != msgbase::Status::Ok) {
        std::fprintf(stderr, "cannot create the area: %s\n", base.error.c_str());
        return false;
    }
    for (int i = 0; i < messages; ++i) {
        msgbase::NewMessage m;
        m.from = "Writer " + std::to_string(i % 97);
        m.to = i % 7 == 3 ? "Other Caller" : "All";
        m.subject = "Subject number " + std::to_string(i);
        m.date_written = 1700000000u + static_cast<uint32_t>(i) * 60;
        m.attributes = jam::kLocal | (i % 7 == 3 ? jam::kPrivate : 0u);
        m.orig = {2, 280, 1, 0};
        m.text = "Message " + std::to_string(i) + "\n";
        uint32_t number = 0;
        if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) {
            std::fprintf(stderr, "cannot append: %s\n", base.error.c_str());
            return false;
        }
    }
    return true;
}

struct RunFigures {
    Clock::time_point start;
    std::vector<session::PlayedBackend::Ask> asks;
};

// One run of the lister for a caller who is not the sysop (so that the private messages of others
// are passed over) at node 1 with these keys.
bool RunLister(const fs::path &root, bool cp437, std::vector<int> keys, RunFigures *figures) {
    const std::optional<config::System> system = bench::LoadSystem(root);
    session::Session caller;
    auto host = std::make_unique<services::Host>();
    if (!system ||
        !bench::SetUpHost(*system, {.user = bench::kCaller, .cp437 = cp437}, &caller, host.get())) {
        return false;
    }
    session::PlayedBackend backend(std::move(keys));
    caller.backend = &backend;
    call::StartHost(*host);
    figures->start = Clock::now();
    const loader::Outcome outcome = loader::RunPlugin(*host, "pellix", {"1"});
    figures->asks = backend.asks();
    if (outcome != loader::Outcome::Ran) {
        std::fprintf(stderr, "the lister did not run\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (messages < 17 * (kPageTarget + 1)) {
        std::fprintf(stderr, "bench_lister needs at least %d messages\n", 17 * (kPageTarget + 1));
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("bench-lister-" + std::to_string(getpid()));
    std::printf("bench_lister: %d messages (every 7th private to another caller)\n",
                messages);
    const bool made = MakeSystem(root, messages);

    bool ok = made;
    RunFigures walk;
    RunFigures screen437;
    if (ok) {
        // Order screen: Enter; then to page 1,000 and one page back; then leave.
        std::vector<int> keys = {PC_KEY_ENTER};
        for (int page = 1; page < kPageTarget; ++page) keys.push_back(PC_KEY_RIGHT);
        keys.push_back(PC_KEY_LEFT);
        keys.push_back('q');
        ok = RunLister(root, false, keys, &walk) &&
             RunLister(root, true, {PC_KEY_ENTER, 'q'}, &screen437);
    }
    const size_t first_page = 1;                     // the ask after the order was chosen
    const size_t page_target = first_page + kPageTarget - 1;
    if (ok && walk.asks.size() > page_target + 1 && screen437.asks.size() > first_page) {
        const auto &a = walk.asks;
        std::printf("  start to first page shown:              %9.3f ms    (target < 50 ms)\n",
                    Millis(a[first_page].when - walk.start));
        std::printf("  page turn forward, average:             %9.3f ms\n",
                    Millis(a[page_target].when - a[first_page].when) / (kPageTarget - 1));
        std::printf("  rebuild to the page before, from 1000:  %9.3f ms    (target < 5 ms)\n",
                    Millis(a[page_target + 1].when - a[page_target].when));
        std::printf("  first full screen, UTF-8:               %9zu bytes (target < 4096)\n",
                    a[first_page].sent - a[first_page - 1].sent);
        const auto &c = screen437.asks;
        std::printf("  first full screen, CP437:               %9zu bytes (target < 4096)\n",
                    c[first_page].sent - c[first_page - 1].sent);
    } else if (made) {
        std::printf("  the lister did not reach page %d (%zu screens shown)\n", kPageTarget,
                    walk.asks.size());
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return ok ? 0 : 1;
}
