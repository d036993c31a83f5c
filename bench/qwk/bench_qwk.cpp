// bench_qwk.cpp - figures of offline mail on a board of 50 areas:
//
//   - packing a caller's new mail into a packet (BBSID.QWK, zipped): 1,000 messages, then
//     10,000 messages from the 50 areas (target: under 1 s), and the peak memory after each
//     (target: the same);
//   - importing a reply packet of 500 replies into the areas, each checked, posted as the
//     caller and noted against a second upload (target: under 1 s).
//
// The board, its messages and the reply packet are written first by the board's own code; the
// packing and the import run in this process as a caller's download and upload run them, in a
// temporary folder removed at the end. It prints figures and never fails by them.
//
//   bench_qwk [MESSAGES] [REPLIES]    (default 10000 and 500)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "pexhost/archive/archive.h"
#include "bench/shared/figures.h"
#include "pexhost/config/description.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/config/user_db.h"
#include "pexhost/config/users.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/qwk/fields.h"
#include "pexhost/qwk/import.h"
#include "pexhost/qwk/packet.h"
#include "pexhost/qwk/qwk_format.h"
#include "pexhost/qwk/work_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAreas = 50;
constexpr const char *kCaller = "Bench Caller";

using bench::PeakKib;
using bench::Seconds;

void Fail(const std::string &what) {
    std::fprintf(stderr, "bench_qwk: %s\n", what.c_str());
    std::exit(1);
}

void WriteSystem(const fs::path &root) {
    std::ofstream ini(root / "system.ini");
    ini << "[system]\nname = Bench Board\nsysop = Sam Sysop\naddress = 2:250/1\n"
        << "post_limit = 65536\n\n[qwk]\nbbs_id = BENCH\nmost_per_area = 1000000\n"
        << "most_messages = 1000000\n\n";
    for (int a = 1; a <= kAreas; ++a) {
        ini << "[area " << a << "]\nname = Area " << a << "\nkind = local\njam = msgbase/a" << a
            << "\n\n";
    }
}

// `count` messages of about 600 bytes spread over the areas, a tenth of them to the caller.
void PostMessages(const config::System &system, int count) {
    std::vector<msgbase::Base> bases(kAreas);
    for (int a = 0; a < kAreas; ++a) {
        const std::string path = system.areas[static_cast<size_t>(a)].jam_base.string();
        fs::create_directories(fs::path(path).parent_path());
        if (msgbase::Create(path, &bases[static_cast<size_t>(a)]) != msgbase::Status::Ok) {
            Fail(bases[static_cast<size_t>(a)].error);
        }
    }
    const std::string line(70, 'x');
    for (int i = 0; i < count; ++i) {
        msgbase::NewMessage m;
        m.from = "Writer " + std::to_string(i % 97);
        m.to = i % 10 == 0 ? kCaller : "All";
        m.subject = "A subject of message number " + std::to_string(i);
        m.date_written = 1700000000 + static_cast<uint32_t>(i);
        m.attributes = jam::kLocal;
        m.orig = {2, 250, 1, 0, {}};
        for (int l = 0; l < 8; ++l) m.text += line + "\r";
        uint32_t number = 0;
        if (msgbase::Append(bases[static_cast<size_t>(i % kAreas)], m, &number) !=
            msgbase::Status::Ok) {
            Fail(bases[static_cast<size_t>(i % kAreas)].error);
        }
    }
}

// The reply packet of `count` replies, each answering message `i / kAreas + 1` of its area.
fs::path WriteReplies(const fs::path &dir, int count) {
    const fs::path msg = dir / "BENCH.MSG";
    std::ofstream out(msg, std::ios::binary);
    char block[qwk::kBlock];
    qwk::PutText(block, sizeof block, "BENCH");
    out.write(block, sizeof block);
    for (int i = 0; i < count; ++i) {
        const int area = 1 + i % kAreas;
        std::string text = "Subject: Re: A subject of a reply numbered " + std::to_string(i);
        text += qwk::kLineEnd;
        text += qwk::kLineEnd;
        for (int l = 0; l < 6; ++l) text += std::string(60, 'r') + qwk::kLineEnd;
        qwk::MessageHeader header{};
        header.status = qwk::kPublic;
        qwk::PutNumber(header.number, sizeof header.number, static_cast<uint64_t>(area));
        qwk::PutText(header.date, sizeof header.date, "11-20-23");
        qwk::PutText(header.time, sizeof header.time, "10:30");
        qwk::PutText(header.to, sizeof header.to, "All");
        qwk::PutText(header.from, sizeof header.from, kCaller);
        qwk::PutText(header.subject, sizeof header.subject, "Re: A subject of a reply");
        qwk::PutText(header.password, sizeof header.password, "");
        qwk::PutNumber(header.reference, sizeof header.reference,
                       static_cast<uint64_t>(i / kAreas + 1));
        qwk::PutNumber(header.blocks, sizeof header.blocks, qwk::BlocksFor(text.size()));
        header.active = qwk::kActive;
        qwk::PutWord(header.conference, static_cast<uint16_t>(area));
        header.tagline = ' ';
        text.resize((qwk::BlocksFor(text.size()) - 1) * qwk::kBlock, ' ');
        out.write(reinterpret_cast<const char *>(&header), sizeof header);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    out.close();
    const fs::path packet = dir / "BENCH.REP";
    std::string error;
    if (!archive::WriteZip(packet, {{"BENCH.MSG", msg}}, &error)) Fail(error);
    return packet;
}

// Packs at most `most` of the caller's new messages; the time it took. Nothing is marked taken,
// so the next packing finds the same mail.
double Pack(config::System system, const PexUserRecord &user, config::UserDb &db, int most,
            const fs::path &root, uint64_t *messages, uint64_t *bytes) {
    system.qwk.most_messages = most;
    std::vector<qwk::OfferedArea> areas;
    std::string error;
    if (!qwk::CallersAreas(system, user, db, &areas, &error)) Fail(error);
    qwk::WorkFolder work(root);
    qwk::Packet packet;
    const auto start = std::chrono::steady_clock::now();
    if (!work.ok() || !qwk::PackNewMail(system, user, areas, work.path(), 1700000000, &packet,
                                        &error)) {
        Fail(error.empty() ? work.error() : error);
    }
    const double seconds = Seconds(start);
    *messages = packet.messages;
    *bytes = packet.bytes;
    return seconds;
}

}  // namespace

int main(int argc, char **argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int replies = argc > 2 ? std::atoi(argv[2]) : 500;
    char pattern[] = "/tmp/bench-qwk-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    WriteSystem(root);
    const config::LoadResult loaded = config::LoadSystem(root);
    if (!loaded.system) Fail(loaded.errors.empty() ? "no system" : loaded.errors.front());
    const config::System &system = *loaded.system;
    std::string error;
    std::optional<config::UserStore> store = config::UserStore::Open(system, &error);
    config::User caller;
    caller.name = kCaller;
    caller.level = 10;
    config::User stored;
    if (!store || !store->Add(caller, "", &error, &stored)) Fail(error);
    PexUserRecord user{};
    user.user_id = static_cast<uint32_t>(stored.id);
    config::CopyField(user.name, sizeof user.name, kCaller);
    user.level = 10;
    PostMessages(system, messages);

    uint64_t packed = 0, bytes = 0;
    const int small = messages / 10;
    const double small_seconds = Pack(system, user, store->database(), small, root, &packed, &bytes);
    const long peak_small = PeakKib();
    std::printf("pack: %llu new messages from %d areas into a packet of %llu bytes in %.3f s\n",
                static_cast<unsigned long long>(packed), kAreas,
                static_cast<unsigned long long>(bytes), small_seconds);
    const double seconds = Pack(system, user, store->database(), messages, root, &packed, &bytes);
    const long peak_all = PeakKib();
    std::printf("pack: %llu new messages from %d areas into a packet of %llu bytes in %.3f s "
                "(target: under 1 s)\n",
                static_cast<unsigned long long>(packed), kAreas,
                static_cast<unsigned long long>(bytes), seconds);
    std::printf("pack: peak memory after %d / %d messages: %ld / %ld KiB (target: the same)\n",
                small, messages, peak_small, peak_all);

    const fs::path packet = WriteReplies(root, replies);
    qwk::WorkFolder work(root);
    qwk::ImportOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    if (!qwk::ImportReplyPacket(system, user, store->database(), packet, work.path(), 1700000000,
                                &outcome, &error)) {
        Fail(error);
    }
    const double import_seconds = Seconds(start);
    std::printf("import: a reply packet of %d replies checked and posted (%d linked) into %d "
                "areas in %.3f s (target: under 1 s)\n",
                outcome.posted, outcome.linked, kAreas, import_seconds);
    qwk::WorkFolder again_work(root);
    const auto again_start = std::chrono::steady_clock::now();
    qwk::ImportReplyPacket(system, user, store->database(), packet, again_work.path(),
                           1700000000, &outcome, &error);
    std::printf("import: the same packet again: %d posted, %d known as posted before, in %.3f s\n",
                outcome.posted, outcome.duplicates, Seconds(again_start));
    std::error_code failure;
    fs::remove_all(root, failure);
    return 0;
}
