// bench_nntp.cpp - figures of the news door: OVER of 100,000 articles and GROUP on an area of
// 1,000,000 messages, each on a connection of its own (the door's code in a process forked for
// it, as the server forks one, on one end of a socket pair; this process the newsreader), with
// the time to the last byte of the answer and the connection's peak memory; the same on areas
// a hundred or a thousand times smaller, for the memory that must not grow with the area.
// Also: finding an article by its Message-ID at the far end of 100,000 messages.
//
//   bench_nntp [MESSAGES_FOR_OVER [MESSAGES_FOR_GROUP]]   (default 100000 1000000)
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pexhost/config/description.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/nntp/door.h"
#include "pexhost/nntp/message_id.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Writes an area of `count` messages in a child process, so that its memory is no other
// process's: every tenth a reply to the message three before it, texts of about `text_bytes`.
bool MakeArea(const fs::path &path, int count, size_t text_bytes) {
    const pid_t child = fork();
    if (child == 0) {
        fs::create_directories(path.parent_path());
        msgbase::Base base;
        if (msgbase::Create(path.string(), &base) != msgbase::Status::Ok) _exit(1);
        std::string line = "The tide came in over the slip again this morning, past the mark.\n";
        std::string text;
        while (text.size() + line.size() <= text_bytes) text += line;
        for (int i = 0; i < count; ++i) {
            msgbase::NewMessage m;
            m.from = "Writer " + std::to_string(i % 97);
            m.to = i % 5 == 0 ? "Sysop" : "All";
            m.subject = "Subject number " + std::to_string(i / 3);
            m.date_written = 1700000000u + static_cast<uint32_t>(i);
            m.attributes = jam::kLocal;
            m.orig = {2, 250, 1, 0};
            m.pid = "bench";
            m.reply_to = i % 10 == 9 ? static_cast<uint32_t>(i - 2) : 0;
            m.text = text.empty() ? "x\n" : text;
            uint32_t number = 0;
            if (msgbase::Append(base, m, &number) != msgbase::Status::Ok) _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct AreaSize {
    std::string group;
    int messages;
    size_t text_bytes;
};

// A system with these areas, all open to newsreaders that have not logged in.
bool MakeSystem(const fs::path &root, const std::vector<AreaSize> &areas) {
    fs::create_directories(root);
    std::ofstream ini(root / "system.ini");
    ini << "[system]\nname = Bench BBS\nsysop = Sam Sysop\naddress = 2:250/1\n\n[news]\n"
        << "guest_areas = ";
    for (size_t i = 0; i < areas.size(); ++i) ini << (i ? ", " : "") << i + 1;
    ini << "\n";
    for (size_t i = 0; i < areas.size(); ++i) {
        ini << "\n[area " << i + 1 << "]\nname = Area " << i + 1 << "\njam = msgbase/a" << i + 1
            << "\nnewsgroup = " << areas[i].group << "\n";
    }
    ini.close();
    for (size_t i = 0; i < areas.size(); ++i) {
        std::printf("  writing an area of %d messages ...\n", areas[i].messages);
        std::fflush(stdout);
        if (!MakeArea(root / ("msgbase/a" + std::to_string(i + 1)), areas[i].messages,
                      areas[i].text_bytes)) {
            return false;
        }
    }
    return true;
}

struct Connection {
    int fd = -1;
    pid_t pid = -1;
    std::string buffer;
};

// A connection to the door in a process of its own; its greeting read.
bool Open(const config::System &system, Connection *connection) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    connection->pid = fork();
    if (connection->pid == 0) {
        close(ends[0]);
        _exit(nntp::RunNewsConnection(system, ends[1], "bench"));
    }
    close(ends[1]);
    connection->fd = ends[0];
    return true;
}

// Reads to the end of one answer: its status line, and its data block when it has one. The
// bytes read.
size_t ReadAnswer(Connection &c, bool block) {
    size_t bytes = 0;
    bool status_read = false;
    for (;;) {
        if (!status_read) {
            const size_t end = c.buffer.find("\r\n");
            if (end != std::string::npos) {
                status_read = true;
                bytes += end + 2;
                c.buffer.erase(0, end + 2);
                if (!block) return bytes;
                continue;
            }
        } else {
            const size_t end = c.buffer.find("\r\n.\r\n");
            if (end != std::string::npos) {
                bytes += end + 5;
                c.buffer.erase(0, end + 5);
                return bytes;
            }
            if (c.buffer.rfind(".\r\n", 0) == 0) {  // an empty block
                c.buffer.erase(0, 3);
                return bytes + 3;
            }
            // Keep only what may hold the start of the end mark.
            if (c.buffer.size() > 8) {
                bytes += c.buffer.size() - 4;
                c.buffer.erase(0, c.buffer.size() - 4);
            }
        }
        char piece[65536];
        const ssize_t got = read(c.fd, piece, sizeof piece);
        if (got <= 0) return bytes;
        c.buffer.append(piece, static_cast<size_t>(got));
    }
}

// Sends a command and reads its answer; the time to its last byte.
double Ask(Connection &c, const std::string &command, bool block, size_t *bytes = nullptr) {
    const auto start = Clock::now();
    const std::string line = command + "\r\n";
    if (write(c.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
    const size_t got = ReadAnswer(c, block);
    if (bytes != nullptr) *bytes = got;
    return Ms(Clock::now() - start);
}

// Ends the connection; its process's peak resident memory in KiB.
long Close(Connection &c) {
    Ask(c, "QUIT", false);
    close(c.fd);
    int status = 0;
    struct rusage usage {};
    wait4(c.pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

struct Figures {
    double ms = 0;
    size_t bytes = 0;
    long peak_kib = 0;
};

// One connection: GROUP, then `command` (none: GROUP is the figure), median of `rounds`.
Figures Measure(const config::System &system, const std::string &group,
                const std::string &command, bool block, int rounds) {
    std::vector<double> times;
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        Connection c;
        if (!Open(system, &c)) return figures;
        ReadAnswer(c, false);
        const double group_ms = Ask(c, "GROUP " + group, false);
        times.push_back(command.empty() ? group_ms : Ask(c, command, block, &figures.bytes));
        figures.peak_kib = std::max(figures.peak_kib, Close(c));
    }
    std::sort(times.begin(), times.end());
    figures.ms = times[times.size() / 2];
    return figures;
}

}  // namespace

int main(int argc, char **argv) {
    const int over_count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int group_count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int small_over = std::max(1, over_count / 100);
    const int small_group = std::max(1, group_count / 1000);
    const fs::path root = fs::temp_directory_path() / ("bench_nntp." + std::to_string(getpid()));
    std::printf("bench_nntp: the news door on areas of %d and %d messages\n", over_count,
                group_count);
    const bool made = MakeSystem(root, {{"bench.over", over_count, 600},
                                        {"bench.over.small", small_over, 600},
                                        {"bench.group", group_count, 0},
                                        {"bench.group.small", small_group, 0}});
    const config::LoadResult loaded = config::LoadSystem(root);
    if (!made || !loaded.system) {
        std::fprintf(stderr, "bench_nntp: the system could not be made in %s\n",
                     root.string().c_str());
        fs::remove_all(root);
        return 1;
    }
    const config::System &system = *loaded.system;
    const std::string big = "bench.over";
    const std::string small = "bench.over.small";
    const Figures over = Measure(system, big, "OVER 1-", true, 5);
    const Figures over_small = Measure(system, small, "OVER 1-", true, 5);
    const Figures xover = Measure(system, big, "XOVER 1-", true, 1);
    const Figures group = Measure(system, "bench.group", "", false, 9);
    const Figures group_small = Measure(system, "bench.group.small", "", false, 9);
    // The first message's Message-ID, found from the newest one back.
    msgbase::Base base;
    msgbase::Message first;
    msgbase::Open((root / "msgbase/a1").string(), msgbase::Mode::Read, &base);
    msgbase::First(base, 1, 1, &first);
    const std::string id = nntp::MessageIdOfMsgid(system, first.msgid);
    const Figures lookup = Measure(system, small, "STAT " + id, false, 5);

    std::printf("OVER of %d articles: %.0f ms to the last byte (%zu bytes, %.1f MB/s); "
                "XOVER %.0f ms\n",
                over_count, over.ms, over.bytes, over.bytes / over.ms / 1000.0, xover.ms);
    std::printf("  peak memory of the connection: %ld KiB (OVER of %d: %ld KiB)\n",
                over.peak_kib, small_over, over_small.peak_kib);
    std::printf("GROUP on %d messages: %.2f ms; peak memory %ld KiB (on %d: %.2f ms, %ld KiB)\n",
                group_count, group.ms, group.peak_kib, small_group, group_small.ms,
                group_small.peak_kib);
    std::printf("STAT by Message-ID of the oldest of %d messages, from another group: %.0f ms\n",
                over_count, lookup.ms);
    fs::remove_all(root);
    return 0;
}
