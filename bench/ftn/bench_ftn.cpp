// bench_ftn.cpp - figures of the board's tosser and scanner on a system of 50 echomail areas:
//
//   - tossing 100,000 echomail messages of about 600 bytes (text, MSGID, PID, SEEN-BY, PATH)
//     from 100 packets into the 50 areas, in one toss: messages a second (target: at least
//     5,000), and the toss's peak memory after the first 10,000 messages and after all of them
//     (target: flat);
//   - scanning 10,000 local messages out to the uplink (a zip bundle): messages a second.
//
// The packets are written first by the board's own packet writer; the toss and the scan run in
// this process, as `pexhost ftn toss` and `scan` run them, into a temporary folder removed at
// the end. It prints figures and never fails by them.
//
//   bench_ftn [MESSAGES] [LOCAL]    (default 100000 and 10000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/shared/figures.h"
#include "pexhost/config/description.h"
#include "pexhost/ftn/message.h"
#include "pexhost/ftn/packet.h"
#include "pexhost/ftn/scan.h"
#include "pexhost/ftn/toss.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAreas = 50;
constexpr int kPackets = 100;

using bench::PeakKib;
using bench::Seconds;

std::string Tag(int area) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "BENCH.%02d", area);
    return tag;
}

void WriteSystem(const fs::path &root) {
    std::ofstream ini(root / "system.ini");
    ini << "[system]\nname = Bench Board\nsysop = Sam Sysop\naddress = 2:250/1\n\n"
        << "[ftn]\nbad_area = " << kAreas + 1 << "\ndupe_area = " << kAreas + 2 << "\n\n"
        << "[uplink 1]\naddress = 2:250/2\npassword = BENCH\nareas = *\n\n";
    for (int a = 1; a <= kAreas; ++a)
        ini << "[area " << a << "]\nname = Echo " << a << "\nkind = echomail\ntag = " << Tag(a)
            << "\njam = msgbase/a" << a << "\n\n";
    ini << "[area " << kAreas + 1 << "]\nname = Bad\njam = msgbase/bad\n\n"
        << "[area " << kAreas + 2 << "]\nname = Dupes\njam = msgbase/dupes\n";
}

// Packets of `count` messages from 2:250/2, numbered from `first`, into the inbound.
void WritePackets(const fs::path &inbound, int first, int count, int packets) {
    fs::create_directories(inbound);
    const msgbase::Address from{2, 250, 2, 0, {}}, to{2, 250, 1, 0, {}};
    const std::string body(480, 'x');
    int n = first;
    for (int p = 0; p < packets; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "%08x.pkt", first + p);
        ftn::PacketWriter writer;
        std::string error;
        if (!ftn::StartPacket(inbound / name, from, to, "BENCH", 1700000000 + p, &writer, &error)) {
            std::fprintf(stderr, "bench_ftn: %s\n", error.c_str());
            std::exit(1);
        }
        for (int i = 0; i < count / packets; ++i, ++n) {
            ftn::PackedText m;
            m.fixed = {ftn::kMessageType, 2, 1, 250, 250, 0, 0};
            m.date = "14 Mar 24  09:26:53";
            m.to = "All";
            m.from = "Bench Writer " + std::to_string(n % 97);
            m.subject = "Message " + std::to_string(n);
            char msgid[64];
            std::snprintf(msgid, sizeof msgid, "2:250/2 %08x", n);
            m.text = "AREA:" + Tag(1 + n % kAreas) + "\r\x01MSGID: " + msgid +
                     "\r\x01PID: bench 1\r" + body + "\r--- bench\r * Origin: Bench (2:250/2)\r"
                     "SEEN-BY: 250/1 2 3 4 5\r\x01PATH: 250/2\r";
            ftn::WriteMessage(writer, m, &error);
        }
        ftn::FinishPacket(writer, &error);
    }
}

// `count` local messages, as callers post them, spread over the areas.
void PostLocal(const config::System &system, int count) {
    std::vector<msgbase::Base> bases(kAreas);
    for (int a = 0; a < kAreas; ++a)
        msgbase::Open(system.areas[a].jam_base.string(), msgbase::Mode::Write, &bases[a]);
    for (int i = 0; i < count; ++i) {
        msgbase::NewMessage m;
        m.from = "Sam Sysop";
        m.to = "All";
        m.subject = "Local " + std::to_string(i);
        m.date_written = msgbase::LocalNow();
        m.attributes = jam::kLocal | jam::kTypeEcho;
        m.orig = {2, 250, 1, 0, {}};
        m.pid = "pexhost";
        m.text = std::string(400, 'y') + "\r";
        m.origin = "Bench Board";
        uint32_t number = 0;
        msgbase::Append(bases[i % kAreas], m, &number);
    }
}

} // namespace

int main(int argc, char **argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int local = argc > 2 ? std::atoi(argv[2]) : 10000;
    char pattern[] = "/tmp/bench-ftn-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    WriteSystem(root);
    config::LoadResult loaded = config::LoadSystem(root);
    ftn::Settings settings;
    std::vector<std::string> errors;
    if (!loaded.system || !ftn::LoadSettings(*loaded.system, &settings, &errors)) {
        std::fprintf(stderr, "bench_ftn: the bench system does not load\n");
        return 1;
    }
    const config::System &system = *loaded.system;
    const ftn::Log log{&system, getenv("BENCH_FTN_LOG") != nullptr};
    ftn::RunLock lock;
    std::string error;
    if (!ftn::TakeRunLock(settings, true, &lock, &error)) {
        std::fprintf(stderr, "bench_ftn: %s\n", error.c_str());
        return 1;
    }

    // The first tenth, then the rest: the peak memory after each.
    const int first = messages / 10;
    WritePackets(settings.inbound, 0, first, kPackets / 10);
    auto start = std::chrono::steady_clock::now();
    ftn::TossResult result;
    ftn::Toss(system, settings, log, {}, &result);
    double tossed_seconds = Seconds(start);
    const long peak_first = PeakKib();
    int tossed = result.messages;
    WritePackets(settings.inbound, first, messages - first, kPackets - kPackets / 10);
    start = std::chrono::steady_clock::now();
    ftn::Toss(system, settings, log, {}, &result);
    tossed_seconds += Seconds(start);
    tossed += result.messages;
    const long peak_all = PeakKib();
    std::printf("toss: %d echomail messages from %d packets into %d areas in %.2f s: %.0f "
                "messages a second (target: at least 5,000)%s\n",
                tossed, kPackets, kAreas, tossed_seconds, tossed / tossed_seconds,
                result.failed ? " (the toss stopped by an error)" : "");
    std::printf("toss: peak memory after %d / %d messages: %ld / %ld KiB (target: flat)\n",
                first, messages, peak_first, peak_all);

    PostLocal(system, local);
    start = std::chrono::steady_clock::now();
    ftn::ScanResult scanned;
    ftn::Scan(system, settings, log, &scanned);
    const double scan_seconds = Seconds(start);
    std::printf("scan: %d local messages out to the uplink (one zip bundle) in %.2f s: %.0f "
                "messages a second\n",
                scanned.echomail, scan_seconds, scanned.echomail / scan_seconds);
    std::error_code failure;
    fs::remove_all(root, failure);
    return 0;
}
