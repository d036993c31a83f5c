// bench_board.cpp - figures of the area index and the personal mail scan on a system of 200
// areas with 10,000 messages each (every 250th message to the caller, every 333rd to his alias):
//
//   - the area index: gathering every area's counts (total, new, personal, the last post's
//     date) and drawing the first screen, as the caller's terminal gets it;
//   - the personal mail scan at login: the personal counts of every area and the scan's text;
//   - the message counts of every area as `pexhost areas` takes them (without --user);
//
// each for a caller who has read all but the last 50 messages of every area, for a new caller
// with no lastread anywhere, and for a base whose tosser marked its oldest 100 messages deleted
// without blanking their index records, with the lastread in the middle (where headers must be
// read to find them); and the look through every area's headers for private mail from or to a
// name a new caller wants (registration, services/name_mail.h). The bases are written once into a temporary folder (one area, then its
// index copied and its other files linked for every area) and removed at the end. It prints
// figures and never fails by them.
//
//   bench_board [AREAS] [MESSAGES] [RUNS]    (default 200 areas, 10000 messages, 5 runs)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pexhost/board/area_index.h"
#include "pexhost/board/board.h"
#include "pexhost/msgbase/lastread.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/mail/name_mail.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char *kCaller = "Bench Caller";
constexpr const char *kAlias = "Benchy";
constexpr int kAreasPerGroup = 20;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One area's base with `messages` messages; `deleted` of the oldest marked deleted.
bool MakeTemplate(const std::string &path, int messages, int deleted) {
    msgbase::Base base;
    if (msgbase::Create(path, &base) != msgbase::Status::Ok) return false;
    for (int i = 1; i <= messages; ++i) {
        msgbase::NewMessage m;
        m.from = "Writer " + std::to_string(i % 97);
        m.to = i % 250 == 0 ? kCaller : i % 333 == 0 ? kAlias : "All";
        m.subject = "Subject number " + std::to_string(i);
        m.date_written = 1700000000u + static_cast<uint32_t>(i) * 60;
        m.attributes = jam::kLocal | jam::kTypeEcho;
        m.orig = {2, 250, 1, 0};
        m.text = "Message " + std::to_string(i) + ".\n";
        uint32_t number = 0;
        if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) return false;
    }
    for (int i = 1; i <= deleted; ++i)
        if (msgbase::Delete(base, static_cast<uint32_t>(i)) != msgbase::Status::Ok) return false;
    return true;
}

void WriteLastRead(const std::string &path, uint32_t last) {
    std::ofstream out(path + ".jlr", std::ios::binary | std::ios::trunc);
    if (last == 0) return;
    const jam::LastReadRecord record{jam::Crc(kCaller), jam::Crc(kCaller), last, last};
    out.write(reinterpret_cast<const char *>(&record), sizeof record);
}

struct Bench {
    fs::path dir;
    config::System system;
    PexUserRecord user{};
};

// `areas` areas, each a copy of the template, in groups of kAreasPerGroup.
bool MakeSystem(Bench *b, const std::string &base_template, int areas) {
    b->system.name = "Bench BBS";
    b->system.sysop = "Sam Sysop";
    for (int g = 1; g <= (areas + kAreasPerGroup - 1) / kAreasPerGroup; ++g)
        b->system.groups.push_back({g, "Bench group " + std::to_string(g), 0, 0});
    for (int number = 1; number <= areas; ++number) {
        config::Area area;
        area.number = number;
        area.name = "Bench area number " + std::to_string(number);
        area.kind = config::AreaKind::Echomail;
        std::string file = "a";
        file += std::to_string(number);
        area.jam_base = b->dir / file;
        area.groups = {(number - 1) / kAreasPerGroup + 1};
        // The index, read whole, is each area's own; headers and texts, of which the counts
        // read little, are links to the template's, so the bench needs tens of MB, not a GB.
        std::error_code ec;
        fs::copy_file(base_template + ".jdx", area.jam_base.string() + ".jdx",
                      fs::copy_options::overwrite_existing, ec);
        for (const char *ext : {".jhr", ".jdt"})
            if (!ec) fs::create_hard_link(base_template + ext, area.jam_base.string() + ext, ec);
        if (ec) return false;
        b->system.areas.push_back(area);
    }
    std::strcpy(b->user.name, kCaller);
    std::strcpy(b->user.alias, kAlias);
    b->user.level = 10;
    b->user.current_area = 1;
    return true;
}

void SetLastRead(const Bench &b, uint32_t last) {
    for (const config::Area &area : b.system.areas) WriteLastRead(area.jam_base.string(), last);
}

struct Figures {
    double index_ms, scan_ms, count_ms;
    size_t index_bytes;
    uint32_t fresh, personal;
};

// The median of `runs` of each: the index gathered and drawn, the scan gathered and worded.
Figures Measure(const Bench &b, int runs) {
    std::vector<double> index, scan, count;
    Figures f{};
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        const board::IndexScreen screen = board::BuildIndex(b.system, b.user, 1);
        terminal::OutputState state;
        const std::string bytes = board::DrawIndex(state, screen);
        index.push_back(Millis(Clock::now() - start));
        f.index_bytes = bytes.size();
        f.fresh = 0;
        for (const mail::AreaGroup &group : screen.list.groups)
            for (const mail::AreaLine &line : group.areas) f.fresh += line.tally.fresh;

        start = Clock::now();
        const mail::AreaList list =
            mail::GatherAreas(b.system, b.user, msgbase::Counting::PersonalOnly);
        std::vector<board::PersonalArea> areas;
        for (const mail::AreaGroup &group : list.groups)
            for (const mail::AreaLine &line : group.areas)
                if (line.tally.personal > 0)
                    areas.push_back({line.area->name, line.tally.personal});
        const std::string text = board::MailScanText(areas);
        scan.push_back(Millis(Clock::now() - start));
        f.personal = list.personal;
        if (text.empty()) std::fprintf(stderr, "no scan text\n");

        start = Clock::now();
        for (const config::Area &area : b.system.areas) {
            msgbase::Base base;
            uint32_t messages = 0;
            if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) !=
                    msgbase::Status::Ok ||
                msgbase::CountMessages(base, &messages) != msgbase::Status::Ok) {
                std::fprintf(stderr, "%s\n", base.error.c_str());
            }
        }
        count.push_back(Millis(Clock::now() - start));
    }
    std::sort(index.begin(), index.end());
    std::sort(scan.begin(), scan.end());
    std::sort(count.begin(), count.end());
    f.index_ms = index[index.size() / 2];
    f.scan_ms = scan[scan.size() / 2];
    f.count_ms = count[count.size() / 2];
    return f;
}

// The median of `runs` looks for private mail naming a name nobody was written to.
double MeasureNameLook(const Bench &b, int runs) {
    std::vector<double> looks;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        const std::vector<mail::NamedMail> mail =
            mail::PrivateMailNaming(b.system, "Marlow Finch");
        looks.push_back(Millis(Clock::now() - start));
        if (!mail.empty()) std::fprintf(stderr, "private mail found where there is none\n");
    }
    std::sort(looks.begin(), looks.end());
    return looks[looks.size() / 2];
}

void Print(const char *what, const Figures &f) {
    std::printf("%-58s index %7.2f ms (%zu bytes), scan %7.2f ms, `areas` %7.2f ms  [new %u, "
                "personal %u]\n",
                what, f.index_ms, f.index_bytes, f.scan_ms, f.count_ms, f.fresh, f.personal);
}

}  // namespace

int main(int argc, char **argv) {
    const int areas = argc > 1 ? std::atoi(argv[1]) : 200;
    const int messages = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    char pattern[] = "/tmp/bench-board-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    std::printf("area index and mail scan, %d areas of %d messages, median of %d runs\n", areas,
                messages, runs);
    const std::string plain = (dir / "template").string();
    const std::string deleted = (dir / "template-deleted").string();
    Bench b{dir / "areas", {}, {}}, d{dir / "areas-deleted", {}, {}};
    fs::create_directories(b.dir);
    fs::create_directories(d.dir);
    if (!MakeTemplate(plain, messages, 0) || !MakeTemplate(deleted, messages, 100) ||
        !MakeSystem(&b, plain, areas) || !MakeSystem(&d, deleted, areas)) {
        std::fprintf(stderr, "cannot write the bench's bases in %s\n", dir.c_str());
        fs::remove_all(dir);
        return 1;
    }
    const uint32_t last = static_cast<uint32_t>(messages);
    SetLastRead(b, last > 50 ? last - 50 : 0);
    Print("read all but the last 50 of every area:", Measure(b, runs));
    SetLastRead(b, 0);
    Print("a new caller, no lastread anywhere:", Measure(b, runs));
    SetLastRead(d, last / 2);
    Print("oldest 100 deleted (index kept), lastread in the middle:", Measure(d, runs));
    std::printf("%-58s %7.2f ms\n", "a new name looked for in the private mail of every area:",
                MeasureNameLook(b, runs));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
