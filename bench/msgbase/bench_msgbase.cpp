// bench_msgbase.cpp - figures of the JAM message base on an area of 100,000 messages: open plus
// the first message in each direction, the average next message in each direction, the text
// read, and the peak memory before and after walking the whole area (which must not grow with
// the area: a walk streams through the index and never loads the area); then the repair of the
// area when its only fault is a counter (ActiveMsgs), mended in place, and when one header in
// every 1,000 is destroyed, which leaves every header and text to move (the base rewritten):
// each one's time, the bytes it wrote and the memory it took (which must not grow with the
// area either way).
//
//   bench_msgbase [MESSAGES]     (default 100000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "pexhost/msgbase/msgbase.h"

namespace {

using Clock = std::chrono::steady_clock;
using msgbase::Status;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

long PeakKiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Writes the area in a child process, so that its memory is not this process's peak.
bool MakeArea(const std::string &path, int count, double *append_us) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        msgbase::Base base;
        if (msgbase::Create(path, &base) != Status::Ok) _exit(1);
        auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            msgbase::NewMessage m;
            m.from = "Writer " + std::to_string(i % 97);
            m.to = i % 5 == 0 ? "Sysop" : "All";
            m.subject = "Subject number " + std::to_string(i);
            m.date_written = 1700000000u + static_cast<uint32_t>(i);
            m.attributes = jam::kLocal | jam::kTypeEcho;
            m.orig = {2, 250, 1, 0};
            m.pid = "bench";
            m.reply_to = i % 10 == 9 ? static_cast<uint32_t>(i - 3) : 0;
            m.text =
                "Hello all,\n\nthis is message " + std::to_string(i) + " of the benchmark area.\n";
            uint32_t number;
            if (msgbase::Append(base, m, &number) != Status::Ok) _exit(2);
        }
        double us = Micros(Clock::now() - start) / count;
        (void)!write(fds[1], &us, sizeof us);
        _exit(0);
    }
    close(fds[1]);
    bool ok = read(fds[0], append_us, sizeof *append_us) == sizeof *append_us;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Open plus the first message in a direction, averaged over `rounds` fresh opens.
double OpenFirst(const std::string &path, int direction, int rounds) {
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        msgbase::Base base;
        msgbase::Message m;
        if (msgbase::Open(path, msgbase::Mode::Read, &base) != Status::Ok ||
            msgbase::First(base, direction > 0 ? 1 : 0xFFFFFFFFLL, direction, &m) != Status::Ok) {
            std::fprintf(stderr, "open/first failed: %s\n", base.error.c_str());
            std::exit(1);
        }
        total += Micros(Clock::now() - start);
    }
    return total / rounds;
}

// Walks the whole area in a direction; the average per next message, and the count.
double WalkAll(msgbase::Base &base, int direction, long *count) {
    msgbase::Message m;
    *count = 0;
    if (msgbase::First(base, direction > 0 ? 0 : 0xFFFFFFFFLL, direction, &m) != Status::Ok)
        return 0;
    auto start = Clock::now();
    while (msgbase::Next(base, m.number, direction, &m) == Status::Ok) ++*count;
    return *count ? Micros(Clock::now() - start) / *count : 0;
}

// Bytes this process has written so far (/proc/self/io, wchar: every write call's bytes).
long long BytesWritten() {
    std::ifstream in("/proc/self/io");
    for (std::string key; in >> key;) {
        long long value = 0;
        in >> value;
        if (key == "wchar:") return value;
    }
    return -1;
}

struct RepairFigures {
    double ms = 0;
    long long bytes = 0;
    long memory_kib = 0;  // peak growth
};

// Repairs the area in a child process (so that its peak memory is the repair's own).
bool RepairInChild(const std::string &path, RepairFigures *figures) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        const long before = PeakKiB();
        const long long written = BytesWritten();
        msgbase::RepairReport report;
        std::string error;
        const auto start = Clock::now();
        if (msgbase::Repair(path, &report, &error) != Status::Ok) _exit(1);
        RepairFigures f;
        f.ms = Micros(Clock::now() - start) / 1000;
        f.bytes = BytesWritten() - written;
        f.memory_kib = PeakKiB() - before;
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    close(fds[1]);
    const bool ok = read(fds[0], figures, sizeof *figures) == sizeof *figures;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes `value` at `offset` of a file.
bool PatchFile(const std::string &file, uint64_t offset, uint32_t value) {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char *>(&value), sizeof value);
    return static_cast<bool>(out);
}

// Makes ActiveMsgs wrong.
bool WrongCounter(const std::string &path) {
    return PatchFile(path + ".jhr", offsetof(jam::HeaderInfo, active_msgs), 7);
}

// Destroys the signature of the header of every 1,000th message (from the index).
bool DestroyedHeaders(const std::string &path, int count) {
    std::ifstream jdx(path + ".jdx", std::ios::binary);
    for (int n = 500; n <= count; n += 1000) {
        jam::IndexRecord record{};
        jdx.seekg(static_cast<std::streamoff>((n - 1) * sizeof record));
        if (!jdx.read(reinterpret_cast<char *>(&record), sizeof record) ||
            !PatchFile(path + ".jhr", record.hdr_offset, 0))
            return false;
    }
    return true;
}

// Prints one repair's figures.
void PrintRepair(const char *what, bool damaged, const std::string &path) {
    RepairFigures repaired;
    if (damaged && RepairInChild(path, &repaired)) {
        std::printf("  %-36s%8.1f ms, %lld bytes written, memory +%ld KiB\n", what, repaired.ms,
                    repaired.bytes, repaired.memory_kib);
    } else {
        std::printf("  %-36sthe repair could not run\n", what);
    }
}

} // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    char tmpl[] = "/tmp/bench-msgbase-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string path = std::string(tmpl) + "/area";
    double append_us = 0;
    if (!MakeArea(path, count, &append_us)) {
        std::fprintf(stderr, "could not write the area\n");
        return 1;
    }
    std::printf("msgbase: area of %d messages\n", count);
    std::printf("  append, average                     %8.2f us\n", append_us);
    std::printf("  open + first message, forward       %8.1f us   (target < 5000 us)\n",
                OpenFirst(path, 1, 50));
    std::printf("  open + first message, backward      %8.1f us   (target < 5000 us)\n",
                OpenFirst(path, -1, 50));

    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Read, &base) != Status::Ok) return 1;
    long peak_before = PeakKiB();
    long forward = 0, backward = 0;
    double next_fwd = WalkAll(base, 1, &forward);
    double next_back = WalkAll(base, -1, &backward);
    std::printf("  next message, forward, average      %8.3f us   (target < 5 us; %ld steps)\n",
                next_fwd, forward);
    std::printf("  next message, backward, average     %8.3f us   (target < 5 us; %ld steps)\n",
                next_back, backward);

    msgbase::Message m;
    std::string raw;
    long texts = 0;
    auto start = Clock::now();
    for (auto s = msgbase::First(base, 0, 1, &m); s == Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m)) {
        const auto take = [](std::string_view, bool) { return true; };
        if (msgbase::StreamDisplayText(base, m, take) == Status::Ok) ++texts;
    }
    std::printf("  next + display text, average        %8.3f us   (%ld texts)\n",
                texts ? Micros(Clock::now() - start) / texts : 0.0, texts);
    long peak_after = PeakKiB();
    std::printf("  peak memory before walking          %8ld KiB\n", peak_before);
    std::printf("  peak memory after walking all       %8ld KiB   (growth %ld KiB)\n", peak_after,
                peak_after - peak_before);
    msgbase::Close(&base);
    PrintRepair("repair of a wrong ActiveMsgs", WrongCounter(path), path);
    PrintRepair("repair, 1 header in 1,000 destroyed", DestroyedHeaders(path, count), path);
    std::filesystem::remove_all(tmpl);
    return 0;
}
