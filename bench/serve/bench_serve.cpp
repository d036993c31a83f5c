// bench_serve.cpp - figures of `pexhost serve` under load: CALLERS scripted telnet callers on
// loopback, each on a node of his own:
//
//   - logins in waves of kWave: the wave's callers at the password prompt together, their
//     passwords sent at one moment; the wave's time from then to the last of them in (his mail
//     scan shown), each login's time, and the machine's memory meanwhile (argon2id takes 64 MiB a check; the
//     system's password checks take turns, default the machine's processors);
//   - browsing the demo's mail lister and reader for SECONDS at one key a second each: key to
//     screen complete, from a key sent to the last byte of the screen it brings (complete once
//     the line has been quiet for kQuietMs), median and 99th percentile over every key;
//   - memory per node while they browse: the resident set and its proportional share (PSS,
//     which counts pages shared with the server and the other nodes once), and what the private
//     memory of the median node is (heap, stacks, plug-ins, the program, libraries);
//   - processor time per node browsing, then idle (every caller in the lister, no key typed),
//     from the kernel's count of each process's time on a processor;
//   - the server's own memory and processor time;
//   - nothing lost: logins that failed, keys that brought no screen (or not the one expected)
//     and calls that ended before their caller left.
//
// A caller's screen is a terminal emulator fed with what he receives: the server sends only
// what changed on it, so a text still on the screen is not sent again.
//
// The system is a fresh `pexhost init` of the demo with one user per caller. It prints figures
// and never fails by them.
//
//   bench_serve [SECONDS [CALLERS]]     (default 60 seconds, 50 callers; the idle figure is
//                                        measured over half as long, at least 5 seconds)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/shared/pty_caller.h"
#include "client/telnet_client.h"
#include "pexhost/config/description.h"
#include "pexhost/config/system.h"
#include "pexhost/config/users.h"
#include "pexhost/session/screen_model.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWave = 100;             // callers logging in at one moment
constexpr int kQuietMs = 100;          // the line quiet this long after a screen: it is complete
constexpr int kAnswerLimitMs = 5000;   // a key whose screen has not begun by then is lost
constexpr int kKeyEveryMs = 1000;      // each caller types one key a second
constexpr int kStepLimitMs = 60000;    // a login step that has not come by then: the call is lost
constexpr int kSampleMs = 20;          // the machine's memory looked at this often in the waves
constexpr const char *kPassword = "bench-pass";

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// What a step of a caller's script types, and a text the screen it brings must show (empty:
// any screen).
struct Step {
    std::string keys;
    std::string expect;
    int kind;  // which of kKinds it is
};

// The kinds of keys, for the figures of each.
constexpr const char *kKinds[] = {"bar move", "message read", "back to the list", "page turn"};
constexpr int kKindCount = 4;

// The browsing a caller repeats: ten times the bar down and the message under it read, a page
// turned forward and back, ten times the bar up and a message read (so the bar stays on the
// list's first page and every key has a screen).
std::vector<Step> Browsing() {
    std::vector<Step> steps;
    for (const char *move : {"\x1b[B", "\x1b[A"}) {
        for (int i = 0; i < 10; ++i) {
            steps.push_back({move, "", 0});
            steps.push_back({"\r", "Subj:", 1});
            steps.push_back({"q", "Enter Read", 2});
        }
        steps.push_back({move[2] == 'B' ? "\x1b[C" : "\x1b[D", "", 3});
    }
    return steps;
}

struct Totals {
    std::mutex mutex;
    std::vector<double> latencies;  // ms
    std::vector<double> by_kind[kKindCount];
    std::vector<double> logins;     // ms from the password sent to the menu
    long failed_logins = 0;
    long lost_keys = 0;
    long dropped_calls = 0;
    long calls_done = 0;
    std::string first_problem;
};

void Problem(Totals &totals, const std::string &what) {
    std::lock_guard<std::mutex> lock(totals.mutex);
    if (totals.first_problem.empty()) totals.first_problem = what;
}

// Where the run is, for every caller's thread: each waits for the phase it needs.
struct Run {
    std::mutex mutex;
    std::condition_variable changed;
    int at_password = 0;       // callers of the wave at the password prompt (or lost before)
    int logged_in = 0;         // callers of the wave past the password (or lost there)
    int wave_done = 0;         // callers of the wave at the lister (or lost on the way)
    int wave = -1;             // the wave whose passwords may go
    int64_t browse_from_ms = 0;  // when the browsing begins; 0: not yet
    int64_t browse_until_ms = 0;
    bool leave = false;        // the idle time is over: every caller leaves

    void Count(int Run::*counter) {
        std::lock_guard<std::mutex> lock(mutex);
        ++(this->*counter);
        changed.notify_all();
    }
    template <typename Done>
    void WaitUntil(Done done) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, done);
    }
};

// One scripted caller on its own connection.
class Caller {
public:
    explicit Caller(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 &&
                     connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~Caller() {
        if (fd_ >= 0) close(fd_);
    }
    Caller(const Caller &) = delete;
    Caller &operator=(const Caller &) = delete;

    bool connected() const { return connected_ && !closed_; }

    void Send(const std::string &data) {
        const std::string bytes = client::TelnetClient::Escape(data);
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(bytes.size())) closed_ = true;
    }

    // Waits until the caller's screen shows `text` (but its trailing blanks: a row's text ends
    // at its last character); false after `limit_ms` or at the end.
    bool WaitFor(const std::string &text, int limit_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        const std::string wanted = text.substr(0, text.find_last_not_of(' ') + 1);
        while (screen_.Text().find(wanted) == std::string::npos) {
            const int left = static_cast<int>(Millis(deadline - Clock::now()));
            if (left <= 0 || !ReadSome(left)) return false;
        }
        return true;
    }

    // Sends a key and reads its screen to the end: the time to its last byte in *ms, the
    // screen's text in *screen; false when no screen came.
    bool Key(const std::string &keys, double *ms, std::string *screen) {
        const auto sent = Clock::now();
        Send(keys);
        if (!ReadSome(kAnswerLimitMs)) return false;
        auto last = last_byte_;
        while (ReadSome(kQuietMs)) last = last_byte_;
        *ms = Millis(last - sent);
        *screen = screen_.Text();
        return true;
    }

    // Reads what comes within `ms` and answers the protocol; false when nothing came.
    bool ReadSome(int ms) {
        if (closed_) return false;
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, ms) <= 0) return false;
        char buffer[16384];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            closed_ = true;
            return false;
        }
        last_byte_ = Clock::now();
        std::string data;
        client_.Receive(std::string_view(buffer, static_cast<size_t>(got)), &data);
        screen_.Feed(data);
        if (!client_.output().empty()) {
            send(fd_, client_.output().data(), client_.output().size(), MSG_NOSIGNAL);
            client_.output().clear();
        }
        return true;
    }

private:
    client::TelnetClient client_;
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    session::ScreenModel screen_;
    Clock::time_point last_byte_;
};

// The login of a caller of wave `wave`: at the password prompt with the others, the password
// when the wave's passwords go, the mail scan, the menu, the lister; false when a step did not
// come.
bool Arrive(Caller &caller, const std::string &name, int wave, Run &run, Totals &totals) {
    bool in = caller.connected() && caller.WaitFor("Your name", kStepLimitMs);
    if (in) caller.Send(name + "\r");
    in = in && caller.WaitFor("Password: ", kStepLimitMs);
    run.Count(&Run::at_password);
    run.WaitUntil([&] { return run.wave >= wave; });
    if (!in) {
        run.Count(&Run::logged_in);
        return false;
    }
    const auto sent = Clock::now();
    caller.Send(std::string(kPassword) + "\r");
    // In once the mail scan shows, which waits for Enter (with mail and without).
    const bool logged_in = caller.WaitFor("Press Enter to continue", kStepLimitMs);
    {
        std::lock_guard<std::mutex> lock(totals.mutex);
        if (logged_in) {
            totals.logins.push_back(Millis(Clock::now() - sent));
        } else {
            ++totals.failed_logins;
        }
    }
    run.Count(&Run::logged_in);
    if (!logged_in) return false;
    const Step steps[] = {{"\r", "Your choice:", 0},
                          {"l", "Oldest messages first", 0},
                          {"\r", "Enter Read", 0}};
    for (const Step &step : steps) {
        caller.Send(step.keys);
        if (!caller.WaitFor(step.expect, kStepLimitMs)) return false;
    }
    return true;
}

// Types the browsing steps, one key every kKeyEveryMs from `from_ms`, until `until_ms`.
void Browse(Caller &caller, const std::string &name, int64_t from_ms, int64_t until_ms,
            Totals &totals) {
    std::vector<double> latencies;
    std::vector<double> by_kind[kKindCount];
    long lost = 0;
    const std::vector<Step> steps = Browsing();
    for (size_t step = 0; caller.connected(); ++step) {
        const int64_t due = from_ms + static_cast<int64_t>(step) * kKeyEveryMs;
        if (due >= until_ms) break;
        if (const int64_t wait = due - NowMs(); wait > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        const Step &next = steps[step % steps.size()];
        double ms = 0;
        std::string screen;
        if (!caller.Key(next.keys, &ms, &screen) ||
            (!next.expect.empty() && screen.find(next.expect) == std::string::npos)) {
            ++lost;
            Problem(totals, name + ": no screen with '" + next.expect + "' after a key");
            continue;
        }
        latencies.push_back(ms);
        by_kind[next.kind].push_back(ms);
    }
    std::lock_guard<std::mutex> lock(totals.mutex);
    totals.latencies.insert(totals.latencies.end(), latencies.begin(), latencies.end());
    for (int kind = 0; kind < kKindCount; ++kind) {
        totals.by_kind[kind].insert(totals.by_kind[kind].end(), by_kind[kind].begin(),
                                    by_kind[kind].end());
    }
    totals.lost_keys += lost;
}

// Leaves as a caller does: out of the reader and the list to the menu, goodbye; true when the
// board said goodbye.
bool Leave(Caller &caller) {
    for (int tries = 0; tries < 3 && caller.connected(); ++tries) {
        double ms = 0;
        std::string screen;
        if (caller.Key("q", &ms, &screen) && screen.find("Your choice:") != std::string::npos) {
            caller.Send("q");
            return caller.WaitFor("Goodbye!", kStepLimitMs);
        }
    }
    return false;
}

// One caller's whole call: login in his wave, browsing, idle in the lister, goodbye. `index`
// spreads the callers' keys over each second.
void Call(int port, const std::string &name, int wave, int index, int callers, Run &run,
          Totals &totals) {
    Caller caller(port);
    const bool in = Arrive(caller, name, wave, run, totals);
    run.Count(&Run::wave_done);
    if (!in) {
        Problem(totals, name + " did not get to the list");
        std::lock_guard<std::mutex> lock(totals.mutex);
        ++totals.dropped_calls;
        return;
    }
    run.WaitUntil([&] { return run.browse_from_ms != 0; });
    const int64_t from = run.browse_from_ms + int64_t{index} * kKeyEveryMs / callers;
    Browse(caller, name, from, run.browse_until_ms, totals);
    run.WaitUntil([&] { return run.leave; });
    const bool left = Leave(caller);
    std::lock_guard<std::mutex> lock(totals.mutex);
    totals.dropped_calls += left ? 0 : 1;
    totals.calls_done += left ? 1 : 0;
}

// ---- the processes ----------------------------------------------------------------------

// A process's time on a processor so far (the kernel's count, in nanoseconds), in seconds.
double ProcessorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    in >> nanoseconds;
    return nanoseconds / 1e9;
}

// The processes whose parent is `parent`: the server's calls.
std::vector<pid_t> Children(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long ppid = 0;
        if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

// The kinds of a process's private memory (pages no other process maps), in KiB.
struct PrivateMemory {
    std::map<std::string, long> kib;
    long total = 0;
};

// What a mapping of smaps is, for the figures.
std::string KindOf(const std::string &name) {
    if (name == "[heap]") return "heap";
    if (name == "[stack]") return "main stack";
    if (name.empty()) return "other anonymous maps";
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".PEX") == 0) return "plug-ins";
    if (name == PEX_BENCH_PEXHOST) return "the program";
    if (name.find(".so") != std::string::npos) return "libraries";
    return "other files";
}

PrivateMemory PrivateMemoryOf(pid_t pid) {
    PrivateMemory memory;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string kind;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            std::string permissions, offset, device, inode, name;
            fields >> permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, name);
            kind = KindOf(name);
            continue;
        }
        if (first == "Private_Clean:" || first == "Private_Dirty:") {
            long value = 0;
            fields >> value;
            memory.kib[kind] += value;
            memory.total += value;
        }
    }
    return memory;
}

struct MachineMemory {
    long available_kib = 0;
    long swap_used_kib = 0;
};

MachineMemory MachineMemoryNow() {
    std::ifstream in("/proc/meminfo");
    MachineMemory memory;
    long swap_total = 0, swap_free = 0;
    for (std::string key; in >> key;) {
        long value = 0;
        in >> value;
        if (key == "MemAvailable:") memory.available_kib = value;
        if (key == "SwapTotal:") swap_total = value;
        if (key == "SwapFree:") swap_free = value;
        in.ignore(64, '\n');
    }
    memory.swap_used_kib = swap_total - swap_free;
    return memory;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double part) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(part * static_cast<double>(values.size() - 1));
    return values[at];
}

double Largest(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Runs a program quietly; its exit status.
int RunQuietly(const std::vector<std::string> &argv) {
    const pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char *> words;
        for (const std::string &word : argv) words.push_back(const_cast<char *>(word.c_str()));
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Adds the callers to the store, their hashes made by as many threads as the system's
// password checks allow at once.
bool AddCallers(const config::System &system, int callers, std::vector<std::string> *names) {
    std::atomic<int> next{1};
    std::atomic<bool> failed{false};
    std::vector<std::thread> adders;
    for (int t = 0; t < system.password_checks; ++t) {
        adders.emplace_back([&] {
            std::string error;
            std::optional<config::UserStore> store = config::UserStore::Open(system, &error);
            for (int i; store && (i = next++) <= callers;) {
                config::User user;
                user.name = "Bench Caller " + std::to_string(i);
                user.level = 20;
                if (!store->Add(user, kPassword, &error)) break;
            }
            if (!error.empty()) {
                failed = true;
                std::fprintf(stderr, "bench_serve: %s\n", error.c_str());
            }
        });
    }
    for (std::thread &adder : adders) adder.join();
    for (int i = 1; i <= callers; ++i) names->push_back("Bench Caller " + std::to_string(i));
    return !failed;
}

// The demo system with one user per caller, and the server's room for them all.
bool MakeSystem(const fs::path &root, int callers, std::vector<std::string> *names) {
    if (RunQuietly({PEX_BENCH_PEXHOST, "init", root.string()}) != 0) return false;
    // Every caller comes from 127.0.0.1: the demo's limits per address go up to them all.
    std::ifstream in(root / "system.ini");
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    const std::string limit = "\nper_address = ";
    const size_t at = ini.find(limit);
    if (at == std::string::npos) return false;
    ini.replace(at + limit.size(), ini.find('\n', at + 1) - at - limit.size(),
                std::to_string(callers));
    // They log in at once, too: as many logins under way, from the address and in all.
    ini.insert(at + 1, "logins_per_address = " + std::to_string(callers) +
                           "\nlogins = " + std::to_string(callers) + "\n");
    std::ofstream(root / "system.ini", std::ios::trunc) << ini;
    const config::LoadResult loaded = config::LoadSystem(root);
    return loaded.system && AddCallers(*loaded.system, callers, names);
}

// Starts the server; its process and port (0 when it did not start).
pid_t StartServer(const fs::path &root, int nodes, int *port) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(out[1], 1);
        freopen("/dev/null", "w", stderr);
        close(out[0]);
        execl(PEX_BENCH_PEXHOST, "pexhost", "serve", "--system", root.c_str(), "--listen",
              "127.0.0.1:0", "--nodes", std::to_string(nodes).c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char byte = 0;
    while (line.find('\n') == std::string::npos && read(out[0], &byte, 1) == 1) line += byte;
    close(out[0]);
    const size_t at = line.find("127.0.0.1:");
    *port = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 10);
    return server;
}

// Room for a connection to each caller: the soft limit of open files raised to the hard one;
// the callers it leaves room for.
int RoomForCallers(int callers) {
    struct rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    const int room = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 64;
    if (room < callers) {
        std::printf("bench_serve: %d open files at most (ulimit -n): %d callers instead of %d\n",
                    room + 64, room, callers);
    }
    return std::max(1, std::min(callers, room));
}

// The figures of the login waves.
struct Waves {
    std::vector<double> seconds;  // each wave's time
    long most_memory_used_kib = 0;  // the machine's memory in use above its level before
    long least_available_kib = 0;
    long swap_used_kib = 0;
};

// Lets the callers in, a wave at a time: each wave's passwords go at one moment, the wave's
// time runs until the last of them is in (his mail scan shown), and the next wave starts once
// every caller of this one is at the lister.
Waves LogIn(int port, const std::vector<std::string> &names, Run &run, Totals &totals,
            std::vector<std::thread> *threads) {
    Waves waves;
    const int callers = static_cast<int>(names.size());
    const MachineMemory before = MachineMemoryNow();
    waves.least_available_kib = before.available_kib;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            const MachineMemory now = MachineMemoryNow();
            waves.least_available_kib = std::min(waves.least_available_kib, now.available_kib);
            waves.swap_used_kib = std::max(waves.swap_used_kib, now.swap_used_kib);
            std::this_thread::sleep_for(std::chrono::milliseconds(kSampleMs));
        }
    });
    for (int wave = 0, first = 0; first < callers; ++wave, first += kWave) {
        const int last = std::min(first + kWave, callers);
        for (int i = first; i < last; ++i) {
            threads->emplace_back(Call, port, names[i], wave, i, callers, std::ref(run),
                                  std::ref(totals));
        }
        run.WaitUntil([&] { return run.at_password == last; });
        const auto start = Clock::now();
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.wave = wave;
            run.changed.notify_all();
        }
        run.WaitUntil([&] { return run.logged_in == last; });
        waves.seconds.push_back(Millis(Clock::now() - start) / 1000);
        run.WaitUntil([&] { return run.wave_done == last; });
    }
    sampling = false;
    sampler.join();
    waves.most_memory_used_kib = before.available_kib - waves.least_available_kib;
    return waves;
}

struct NodeFigures {
    std::vector<double> rss_mib, pss_mib;
    PrivateMemory median_private;
    double server_rss_mib = 0, server_pss_mib = 0;
};

// Memory of every node and of the server, now.
NodeFigures MemoryNow(pid_t server, const std::vector<pid_t> &nodes) {
    NodeFigures figures;
    std::vector<std::pair<double, pid_t>> by_pss;
    for (pid_t node : nodes) {
        const bench::Memory memory = bench::MemoryOf(node);
        if (memory.pss_kib < 0) continue;
        figures.rss_mib.push_back(static_cast<double>(memory.rss_kib) / 1024);
        figures.pss_mib.push_back(static_cast<double>(memory.pss_kib) / 1024);
        by_pss.push_back({figures.pss_mib.back(), node});
    }
    if (!by_pss.empty()) {
        std::sort(by_pss.begin(), by_pss.end());
        figures.median_private = PrivateMemoryOf(by_pss[by_pss.size() / 2].second);
    }
    const bench::Memory own = bench::MemoryOf(server);
    figures.server_rss_mib = static_cast<double>(own.rss_kib) / 1024;
    figures.server_pss_mib = static_cast<double>(own.pss_kib) / 1024;
    return figures;
}

// Each node's processor time a second between two counts (in % of a core).
std::vector<double> CorePercent(const std::vector<double> &before, const std::vector<double> &after,
                                double seconds) {
    std::vector<double> percent;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        percent.push_back((after[i] - before[i]) / seconds * 100);
    }
    return percent;
}

std::vector<double> ProcessorSeconds(const std::vector<pid_t> &pids) {
    std::vector<double> seconds;
    for (pid_t pid : pids) seconds.push_back(ProcessorSeconds(pid));
    return seconds;
}

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int idle_seconds = std::max(5, seconds / 2);
    const int callers =
        RoomForCallers(argc > 2 ? std::clamp(std::atoi(argv[2]), 1, config::kMostNodes) : 50);
    char pattern[] = "/tmp/bench_serve_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path root = fs::path(pattern) / "system";
    std::vector<std::string> names;
    if (!MakeSystem(root, callers, &names)) {
        std::printf("bench_serve: the demo system could not be made\n");
        fs::remove_all(pattern);
        return 0;
    }
    int port = 0;
    const pid_t server = StartServer(root, callers, &port);
    if (server <= 0 || port == 0) {
        std::printf("bench_serve: the server did not start\n");
        fs::remove_all(pattern);
        return 0;
    }

    Totals totals;
    Run run;
    std::vector<std::thread> threads;
    const Waves waves = LogIn(port, names, run, totals, &threads);

    const std::vector<pid_t> nodes = Children(server);
    const int64_t start_ms = NowMs() + kKeyEveryMs;
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.browse_from_ms = start_ms;
        run.browse_until_ms = start_ms + int64_t{seconds} * 1000;
        run.changed.notify_all();
    }
    std::this_thread::sleep_until(Clock::time_point(std::chrono::milliseconds(start_ms)));
    std::vector<double> cpu_before = ProcessorSeconds(nodes);
    const double server_before = ProcessorSeconds(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 500));
    const NodeFigures memory = MemoryNow(server, nodes);
    std::this_thread::sleep_until(
        Clock::time_point(std::chrono::milliseconds(run.browse_until_ms)));
    const std::vector<double> browsing =
        CorePercent(cpu_before, ProcessorSeconds(nodes), seconds);
    const double server_browsing = (ProcessorSeconds(server) - server_before) / seconds * 100;
    // The last keys' screens come; then every caller sits in the lister without a key.
    std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerLimitMs));
    cpu_before = ProcessorSeconds(nodes);
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const std::vector<double> idle = CorePercent(cpu_before, ProcessorSeconds(nodes), idle_seconds);
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.leave = true;
        run.changed.notify_all();
    }
    for (std::thread &thread : threads) thread.join();
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    fs::remove_all(pattern);

    std::printf("bench_serve: %d callers at once over telnet on loopback: logins in waves of "
                "%d, %d s browsing the demo lister and reader at a key a second each, %d s "
                "idle in the lister\n",
                callers, std::min(kWave, callers), seconds, idle_seconds);
    std::printf("  login waves: %zu, each wave's passwords at one moment to the last caller's "
                "mail scan: median %.2f s, longest %.2f s; a login median %.0f ms, 99th "
                "percentile %.0f ms\n",
                waves.seconds.size(), Median(waves.seconds), Largest(waves.seconds),
                Median(totals.logins), Percentile(totals.logins, 0.99));
    std::printf("  the machine's memory in the waves: at most %.0f MiB more in use, %.1f GiB "
                "still available at the least; swap used: %ld KiB\n",
                static_cast<double>(waves.most_memory_used_kib) / 1024,
                static_cast<double>(waves.least_available_kib) / (1024 * 1024),
                waves.swap_used_kib);
    std::printf("  key to screen complete: median %.2f ms, 99th percentile %.2f ms, over %zu keys"
                "   (target: 99th percentile < 20 ms)\n",
                Median(totals.latencies), Percentile(totals.latencies, 0.99),
                totals.latencies.size());
    for (int kind = 0; kind < kKindCount; ++kind) {
        std::printf("    %-17s median %.2f ms, 99th percentile %.2f ms\n", kKinds[kind],
                    Median(totals.by_kind[kind]), Percentile(totals.by_kind[kind], 0.99));
    }
    std::printf("  memory per node: proportional share %.2f MiB (median; largest %.2f), resident "
                "%.1f MiB   (target: proportional < 1.5 MB)\n",
                Median(memory.pss_mib), Largest(memory.pss_mib), Median(memory.rss_mib));
    std::printf("    private memory of the median node: %ld KiB:", memory.median_private.total);
    for (const auto &[kind, kib] : memory.median_private.kib) {
        if (kib > 0) std::printf(" %s %ld,", kind.c_str(), kib);
    }
    std::printf("\n");
    std::printf("  processor time per node: browsing %.3f %% of a core (median; %.1f ms a "
                "second), idle %.4f %% (median; largest %.4f)   (target: idle < 0.05 %%)\n",
                Median(browsing), Median(browsing) * 10, Median(idle), Largest(idle));
    std::printf("  the server itself: resident %.1f MiB, proportional share %.1f MiB, %.3f %% of "
                "a core while they browse   (target: < 10 MB)\n",
                memory.server_rss_mib, memory.server_pss_mib, server_browsing);
    std::printf("  nothing lost: %ld logins failed, %ld keys without their screen, %ld calls "
                "ended before their caller left, %ld of %d calls done; the server stopped with "
                "status %d\n",
                totals.failed_logins, totals.lost_keys, totals.dropped_calls, totals.calls_done,
                callers, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    if (!totals.first_problem.empty()) {
        std::printf("  first problem: %s\n", totals.first_problem.c_str());
    }
    return 0;
}
