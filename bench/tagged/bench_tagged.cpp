// bench_tagged.cpp - figures of the export and the print of tagged messages:
//
//   - the time of an export of 1,000 tagged messages ("l" in the list: the heading, every
//     message read, its text written to MSGTMP by the host and copied, the file handed to the
//     download, which copies it into the download directory at the console);
//   - the time of a print of the same 1,000 to a file (including the list cycle that follows).
//
// The lister runs in this process inside the host's own services, loader and menu functions,
// on a system in a temporary folder with one area of messages of twelve text lines each, set up
// as `pexhost run` sets it up. The played backend plays the keys the moment the lister asks for
// one and notes the time of each ask; when the lister first asks (its start has emptied the tag
// list), the tag list is written. It prints figures and never fails by them.
//
//   bench_tagged [TAGGED]     (default 1000)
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

constexpr int kTextLines = 12;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The system: one area of `messages` messages, the lister and its text resource files.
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
    WriteText(pellix / "PRINTER.INI", "C:\\PRINT.TXT\n\n\f\n");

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
        m.to = "All";
        m.subject = "Subject number " + std::to_string(i);
        m.date_written = 1700000000u + static_cast<uint32_t>(i) * 60;
        m.attributes = jam::kLocal;
        m.orig = {2, 280, 1, 0};
        for (int line = 0; line < kTextLines; ++line) {
            m.text += "Line " + std::to_string(line) +
                      " of a message that someone tagged to read it again later.\n";
        }
        uint32_t number = 0;
        if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) {
            std::fprintf(stderr, "cannot append: %s\n", base.error.c_str());
            return false;
        }
    }
    return true;
}

// The played backend that writes the tag list once the lister first asks for a key.
class TaggingBackend : public session::PlayedBackend {
public:
    TaggingBackend(std::vector<int> keys, fs::path tag_list, std::string tags)
        : PlayedBackend(std::move(keys)), tag_list_(std::move(tag_list)), tags_(std::move(tags)) {}

    void TakeInput(session::Session &session) override {
        PlayedBackend::TakeInput(session);
        if (!written_ && !asks().empty()) {
            WriteText(tag_list_, tags_);
            written_ = true;
        }
    }

private:
    fs::path tag_list_;
    std::string tags_;
    bool written_ = false;
};

// One run of the lister as the sysop at node 1 with these keys; the time of every ask.
bool RunLister(const fs::path &root, const std::string &tags, std::vector<int> keys,
               std::vector<session::PlayedBackend::Ask> *asks) {
    const std::optional<config::System> system = bench::LoadSystem(root);
    session::Session caller;
    auto host = std::make_unique<services::Host>();
    if (!system || !bench::SetUpHost(*system, {.user = "Sam Sysop"}, &caller, host.get())) {
        return false;
    }
    TaggingBackend backend(std::move(keys), root / "D" / "PB" / "PEX" / "PELLIX" / "TAG1.LST",
                           tags);
    caller.backend = &backend;
    call::StartHost(*host);
    const loader::Outcome outcome = loader::RunPlugin(*host, "pellix", {"1"});
    *asks = backend.asks();
    if (outcome != loader::Outcome::Ran) {
        std::fprintf(stderr, "the lister did not run\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const int tagged = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (tagged < 1) {
        std::fprintf(stderr, "bench_tagged needs at least one tagged message\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("bench-tagged-" + std::to_string(getpid()));
    std::printf("bench_tagged: %d tagged messages of %d text lines each\n", tagged, kTextLines);
    bool ok = MakeSystem(root, tagged);

    std::string tags;
    for (int key = 1; key <= tagged; ++key) tags += "1\n" + std::to_string(key) + "\n";
    // Asks: 0 the order screen, 1 the list, 2 the download's Enter after "l", 3 the list
    // again, 4 the list after "p".
    std::vector<session::PlayedBackend::Ask> asks;
    ok = ok && RunLister(root, tags, {PC_KEY_ENTER, 'l', PC_KEY_ENTER, 'p', 'q'}, &asks);
    if (ok && asks.size() >= 5) {
        const uintmax_t bytes = fs::file_size(root / "nodes" / "1" / "C" / "TAGMAILS.TXT");
        std::printf("  export of %d tagged messages:        %9.3f ms    (target well under "
                    "1000 ms), %ju bytes\n",
                    tagged, Millis(asks[2].when - asks[1].when), bytes);
        std::printf("  print of them, with the list cycle after: %9.3f ms\n",
                    Millis(asks[4].when - asks[3].when));
    } else if (ok) {
        std::printf("  the lister stopped early (%zu asks)\n", asks.size());
        ok = false;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return ok ? 0 : 1;
}
