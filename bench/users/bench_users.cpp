// bench_users - the user store in users.db with 100, 10,000 and 100,000 users: what a call's
// store work costs (the login's lookup, the name lock's check, the call counted, the callers'
// log, where the caller was saved; no password hash), a registration's store work (no hash),
// `pexhost user list`, a headless `pexhost run` that starts and quits the lister, the take-over
// of a users.ini of that many users, and the memory of a process that does a call's store
// work. Prints its figures; never fails by them.
//
// Usage: bench_users [COUNT...]   (default: 100 10000 100000)
// Each system is a fresh `pexhost init` of the demo whose users.ini is replaced by one of COUNT
// users, so that the first use takes it over in one transaction.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pexhost/config/call_log.h"
#include "pexhost/config/description.h"
#include "pexhost/config/login_failures.h"
#include "pexhost/config/users.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 1000;
constexpr int kRegistrations = 200;
constexpr int kRuns = 5;
constexpr const char *kSysop = "Hollis Pemberton";  // the demo's sysop

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value below which `part` of the values lie.
double Quantile(std::vector<double> values, double part) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(part * static_cast<double>(values.size() - 1))];
}

std::string CallerName(int i) { return "Caller " + std::to_string(100000 + i); }

// A users.ini of `count` users: the demo's sysop and callers "Caller 1000NN" with aliases.
void WriteUsersIni(const fs::path &path, int count) {
    std::ofstream out(path, std::ios::binary);
    out << "[user 1]\nname = " << kSysop << "\nlevel = 255\nflags = S\nflag_word = 2\n";
    for (int i = 2; i <= count; ++i) {
        out << "\n[user " << i << "]\nname = " << CallerName(i) << "\nalias = Handle " << i
            << "\nlevel = 20\nflag_word = 2\n";
    }
}

// Runs a shell command with its output thrown away; its wall time in ms, -1 when it failed.
double TimeCommand(const std::string &command) {
    const Clock::time_point start = Clock::now();
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status == 0 || (WIFEXITED(status) && WEXITSTATUS(status) <= 1) ? MsSince(start) : -1;
}

// The store work of one call of user `name` at `now`, as login, call and menu do it, with its
// two parts timed: the login (the store opened, the caller looked up, the name lock checked and
// cleared, the call counted) and the rest (the callers' log row written, named and completed,
// where he was saved).
bool CallWork(const config::System &system, const std::string &name, int64_t now,
              double *login_ms, double *rest_ms) {
    const Clock::time_point start = Clock::now();
    std::string error;
    std::optional<config::UserStore> store = config::UserStore::Open(system, &error);
    if (!store) return false;
    const std::optional<config::User> user = store->Find(name);
    config::LoginFailures failures(system, store->database());
    if (!user || failures.LockedFor(name, now) != 0) return false;
    failures.Clear(name);
    if (!store->CountCall(user->id, now, &error)) return false;
    *login_ms = MsSince(start);
    const Clock::time_point rest = Clock::now();
    config::CallRow row{.node = 1, .door = "telnet", .address = "127.0.0.1", .started = now};
    const int64_t call = config::StartCall(store->database(), row, &error);
    const bool done = call != 0 &&
                      config::NameCaller(store->database(), call, user->id, name, 1, &error) &&
                      store->SetCurrent(user->id, user->current_area % 12 + 1, 0, &error) &&
                      config::EndCall(store->database(), call, now + 60, "goodbye", &error);
    *rest_ms = MsSince(rest);
    return done;
}

// Peak memory of a fresh process (this program run with --call) doing one call's store work,
// in KiB; -1 when it failed.
long CallMemory(const fs::path &self, const fs::path &root, const std::string &name) {
    // Joined with += : a literal before a temporary is an overlapping copy to g++ 12 at -O3.
    std::string command(1, '\'');
    command += self.string();
    command += "' --call '";
    command += root.string();
    command += "' '";
    command += name;
    command += '\'';
    FILE *out = ::popen(command.c_str(), "r");
    long kib = -1;
    if (out == nullptr) return -1;
    if (std::fscanf(out, "%ld", &kib) != 1) kib = -1;
    ::pclose(out);
    return kib;
}

// What --call does: one call's store work, then this process's peak memory.
int OneCall(const fs::path &root, const std::string &name) {
    config::LoadResult loaded = config::LoadSystem(root);
    double login = 0, rest = 0;
    if (!loaded.system || !CallWork(*loaded.system, name, 1'700'000'000, &login, &rest)) return 1;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

bool Bench(const fs::path &self, const fs::path &root, int count) {
    fs::remove_all(root);
    if (TimeCommand(std::string("'") + PEX_BENCH_PEXHOST + "' init '" + root.string() + "'") < 0)
        return false;
    for (const char *name : {"users.db", "users.db-wal", "users.db-shm"}) fs::remove(root / name);
    WriteUsersIni(root / "users.ini", count);
    config::LoadResult loaded = config::LoadSystem(root);
    if (!loaded.system) return false;
    const config::System &system = *loaded.system;
    Clock::time_point start = Clock::now();
    std::string error;
    if (!config::UserStore::Open(system, &error)) {
        std::fprintf(stderr, "bench_users: %s\n", error.c_str());
        return false;
    }
    const double takeover = MsSince(start);

    std::mt19937 random(count);
    std::uniform_int_distribution<int> any(2, count);
    std::vector<double> logins, rests;
    for (int i = 0; i < kCalls; ++i) {
        double login = 0, rest = 0;
        if (!CallWork(system, CallerName(any(random)), 1'700'000'000 + i, &login, &rest))
            return false;
        logins.push_back(login);
        rests.push_back(rest);
    }
    std::vector<double> registrations;
    for (int i = 0; i < kRegistrations; ++i) {
        start = Clock::now();
        std::optional<config::UserStore> store = config::UserStore::Open(system, &error);
        config::User user;
        user.name = "New Caller " + std::to_string(i);
        if (!store || !store->Available(user.name) || !store->Add(user, "", &error)) return false;
        registrations.push_back(MsSince(start));
    }
    const std::string pexhost = std::string("'") + PEX_BENCH_PEXHOST + "'";
    const std::string on = " --system '" + root.string() + "'";
    std::ofstream(root / "quit.keys") << "";
    std::vector<double> lists, runs;
    for (int i = 0; i < kRuns; ++i) {
        lists.push_back(TimeCommand(pexhost + " user list" + on));
        runs.push_back(TimeCommand(pexhost + " run" + on + " --keys '" +
                                   (root / "quit.keys").string() + "' pellix"));
    }
    const long memory = CallMemory(self, root, CallerName(count));
    std::printf("%d users:\n"
                "  a login's store work (no hash): median %.2f ms, 99th percentile %.2f ms\n"
                "  the rest of a call's (callers' log, area saved): median %.2f ms\n"
                "  a registration's (no hash): median %.2f ms\n"
                "  pexhost user list: %.0f ms; a headless run of the lister: %.0f ms\n"
                "  the take-over of a users.ini of as many users: %.0f ms\n"
                "  peak memory of a process doing a call's store work: %ld KiB\n",
                count, Quantile(logins, 0.5), Quantile(logins, 0.99), Quantile(rests, 0.5),
                Quantile(registrations, 0.5), Quantile(lists, 0.5), Quantile(runs, 0.5), takeover,
                memory);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const fs::path self = fs::absolute(argv[0]);
    if (argc == 4 && std::string(argv[1]) == "--call") return OneCall(argv[2], argv[3]);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {100, 10000, 100000};
    const fs::path base = fs::temp_directory_path() / ("bench_users_" + std::to_string(getpid()));
    for (int count : counts) {
        if (count < 2 || !Bench(self, base / std::to_string(count), count)) {
            std::printf("bench_users: the system of %d users could not be measured\n", count);
        }
    }
    fs::remove_all(base);
    return 0;
}
