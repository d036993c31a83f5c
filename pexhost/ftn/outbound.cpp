// outbound.cpp - node paths, busy flags, flow files and bundle names (outbound.h).
#include "pexhost/ftn/outbound.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace ftn {

namespace {

namespace fs = std::filesystem;

// Works out where a node's files lie in the outbound folder, guards them with a busy flag and
// lists files for the mailer. NodeStem gives the stem that the other functions build on: TakeBusy
// adds ".bsy", AddToFlow a flow extension, and BundleName looks in its folder. TakeBusy also makes
// that folder, so it comes before the other two, and the flag goes when its BusyFlag is destroyed.
// UniqueStem stands apart and remembers the last name it gave.
constexpr const char *kWeekdays[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
constexpr const char kBundleMarks[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

char FlowLetter(Flavour flavour) {
    switch (flavour) {
    case Flavour::Crash: return 'c';
    case Flavour::Hold: return 'h';
    case Flavour::Direct: return 'd';
    case Flavour::Normal: break;
    }
    return 'f';
}

// Whether a busy flag was left by a process of this machine that is gone (binkd and this host
// both write their process number into it).
bool Stale(const fs::path &flag) {
    std::ifstream in(flag);
    long pid = 0;
    // An empty or unreadable flag counts as held, as its maker may not have written the number
    // yet. Zero and negative numbers must not reach kill, where they mean process groups.
    if (!(in >> pid) || pid <= 0) return false;
    // Signal 0 only asks whether the process exists. EPERM means it lives under another user, so
    // ESRCH alone proves it gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool MakeFlag(const fs::path &flag) {
    // O_EXCL makes testing and creating one step, so two programs cannot both get the flag.
    const int fd = ::open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0) return false;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The file's existence is the lock and the number only serves Stale, so a failed write does
    // not give the flag up.
    [[maybe_unused]] const ssize_t wrote = ::write(fd, pid.data(), pid.size());
    ::close(fd);
    return true;
}

} // namespace

fs::path NodeStem(const Settings &settings, const msgbase::Address &node) {
    fs::path dir = settings.outbound;
    // With own zone 2, a node in zone 3 goes to "outbound.003". Without any own address the plain
    // folder is used.
    if (!settings.akas.empty() && node.zone != settings.akas.front().zone) {
        dir += ".";
        dir += Hex(node.zone, 3);
    }
    const std::string name = Hex(node.net, 4) + Hex(node.node, 4);
    if (node.point == 0) return dir / name;
    return dir / (name + ".pnt") / Hex(node.point, 8);
}

BusyFlag::~BusyFlag() {
    // A failed TakeBusy has set the path as well; without this test another program's flag would
    // be removed.
    if (held) ::unlink(path.c_str());
}

bool TakeBusy(const fs::path &stem, BusyFlag *flag, std::string *error) {
    std::error_code failure;
    fs::create_directories(stem.parent_path(), failure);
    if (failure) {
        *error = stem.parent_path().string() + ": cannot be made: " + failure.message();
        return false;
    }
    flag->path = stem;
    flag->path += ".bsy";
    // The second round is for a stale flag removed in the first; a live one simply fails again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (MakeFlag(flag->path)) {
            flag->held = true;
            return true;
        }
        if (errno != EEXIST) {
            *error = flag->path.string() + ": cannot be made: " + std::strerror(errno);
            return false;
        }
        if (attempt == 0 && Stale(flag->path)) ::unlink(flag->path.c_str());
    }
    // An empty *error tells the caller "busy, try later" from a real failure.
    error->clear();
    return false;
}

bool AddToFlow(const fs::path &stem, Flavour flavour, const fs::path &file, std::string *error) {
    fs::path flow = stem;
    flow += std::string(".") + FlowLetter(flavour) + "lo";
    const int fd = ::open(flow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
    std::string line = "^";
    // Made absolute because the mailer may run in another folder.
    line += fs::absolute(file).string();
    line += '\n';
    const bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) ==
                                   static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    // Saved because close may change errno.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) *error = flow.string() + ": cannot be written: " + std::strerror(err);
    return ok;
}

fs::path BundleName(const fs::path &stem, const msgbase::Address &from,
                    const msgbase::Address &to, int64_t now) {
    const time_t when = static_cast<time_t>(now);
    std::tm local{};
    localtime_r(&when, &local);
    // The differences wrap at 16 bits: node 1 to node 3 is -2, written "fffe".
    const std::string name =
        Hex(static_cast<uint16_t>(from.net - to.net), 4) +
        Hex(static_cast<uint16_t>(from.node - to.node), 4) + "." + kWeekdays[local.tm_wday];
    for (const char *mark = kBundleMarks; *mark != '\0'; ++mark) {
        const fs::path candidate = stem.parent_path() / (name + *mark);
        std::error_code failure;
        if (!fs::exists(candidate, failure)) return candidate;
    }
    return {};
}

std::string UniqueStem() {
    static uint32_t last = 0;
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // Two calls in second 100 give 100 and 101, and a clock set back still yields new names. The
    // static has no lock, so calls must not overlap.
    last = now > last ? now : last + 1;
    return Hex(last, 8);
}

} // namespace ftn
