// bench_serve.cpp - figures of `pexhost serve` under load: CALLERS scripted telnet callers at
// once on loopback, each logging in and browsing the demo system's mail lister and reader for
// SECONDS:
//
//   - key to screen complete: from a key sent to the last byte of the screen it brings (the
//     screen counts as complete once the line has been quiet for kQuietMs after it), median
//     and 99th percentile over every key of every caller;
//   - memory per node: the resident set (and its proportional share, PSS, which counts pages
//     shared with the server and the other nodes once) of each call's process, sampled while
//     every caller browses;
//   - processor time per node over the browsing, and the server's own memory;
//   - nothing lost: keys that brought no screen (or not the one expected) and calls that
//     ended before their caller left.
//
// A caller's screen is a terminal emulator fed with what he receives: the server sends only
// what changed on it, so a text still on the screen is not sent again.
//
// The system is a fresh `pexhost init` of the demo with one user per caller. Logins (argon2id,
// 64 MiB each) are let through a few at a time. It prints figures and never fails by them.
//
//   bench_serve [SECONDS [CALLERS]]     (default 60 seconds, 50 callers)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/shared/pty_caller.h"
#include "client/telnet_client.h"
#include "pexhost/config/description.h"
#include "pexhost/config/users.h"
#include "pexhost/session/screen_model.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kQuietMs = 100;          // the line quiet this long after a screen: it is complete
constexpr int kAnswerLimitMs = 5000;   // a key whose screen has not begun by then is lost
constexpr int kLoginsAtOnce = 4;
constexpr const char *kPassword = "bench-pass";

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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
    long lost_keys = 0;
    long dropped_calls = 0;
    long calls_done = 0;
    std::string first_problem;
};

// A counting gate for the logins.
class Gate {
public:
    explicit Gate(int room) : room_(room) {}
    void Enter() {
        std::unique_lock<std::mutex> lock(mutex_);
        free_.wait(lock, [&] { return room_ > 0; });
        --room_;
    }
    void Leave() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++room_;
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    int room_;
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
        while (Screen().find(wanted) == std::string::npos) {
            const int left = static_cast<int>(Millis(deadline - Clock::now()));
            if (left <= 0 || !ReadSome(left)) return false;
        }
        return true;
    }

    // The caller's screen, its rows joined with line feeds.
    std::string Screen() const { return screen_.Text(); }

    // Sends a key and reads its screen to the end: the time to its last byte in *ms, the
    // screen's text in *screen; false when no screen came.
    bool Key(const std::string &keys, double *ms, std::string *screen) {
        const auto sent = Clock::now();
        Send(keys);
        if (!ReadSome(kAnswerLimitMs)) return false;
        auto last = last_byte_;
        while (ReadSome(kQuietMs)) last = last_byte_;
        *ms = Millis(last - sent);
        *screen = Screen();
        return true;
    }

private:
    // Reads what comes within `ms`; false when nothing came (or the line ended).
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

    client::TelnetClient client_;
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    session::ScreenModel screen_;
    Clock::time_point last_byte_;
};

void Problem(Totals &totals, const std::string &what) {
    std::lock_guard<std::mutex> lock(totals.mutex);
    if (totals.first_problem.empty()) totals.first_problem = what;
}

// Logs in and opens the lister in the caller's current area; false when a step did not come.
bool Arrive(Caller &caller, const std::string &name, Gate &logins) {
    if (!caller.connected() || !caller.WaitFor("Your name", 30000)) return false;
    logins.Enter();
    caller.Send(name + "\r");
    bool in = caller.WaitFor("Password: ", 30000);
    if (in) caller.Send(std::string(kPassword) + "\r");
    // Past the mail scan, which waits for Enter (with mail and without).
    in = in && caller.WaitFor("Press Enter to continue", 60000);
    if (in) caller.Send("\r");
    in = in && caller.WaitFor("Your choice:", 30000);
    logins.Leave();
    const Step steps[] = {{"l", "Oldest messages first"}, {"\r", "Enter Read"}};
    for (const Step &step : steps) {
        if (!in) break;
        caller.Send(step.keys);
        in = caller.WaitFor(step.expect, 30000);
    }
    return in;
}

// One caller's whole call: login, the lister, browsing until the deadline, goodbye.
void Call(int port, const std::string &name, Gate &logins, const std::atomic<int64_t> &until_ms,
          std::atomic<int> &browsing, Totals &totals) {
    Caller caller(port);
    if (!Arrive(caller, name, logins)) {
        Problem(totals, name + " did not get to the list");
        std::lock_guard<std::mutex> lock(totals.mutex);
        ++totals.dropped_calls;
        ++browsing;  // counted, so that the run does not wait for it
        return;
    }
    ++browsing;
    std::vector<double> latencies;
    std::vector<double> by_kind[kKindCount];
    long lost = 0;
    const auto now_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
            .count();
    };
    const std::vector<Step> browsing_steps = Browsing();
    for (size_t step = 0; now_ms() < until_ms.load() && caller.connected(); ++step) {
        const Step &next = browsing_steps[step % browsing_steps.size()];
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
    // Leaves as a caller does: out of the reader and the list to the menu, goodbye.
    bool left = false;
    for (int tries = 0; tries < 3 && caller.connected() && !left; ++tries) {
        double ms = 0;
        std::string screen;
        if (caller.Key("q", &ms, &screen) && screen.find("Your choice:") != std::string::npos) {
            caller.Send("q");
            left = caller.WaitFor("Goodbye!", 30000);
        }
    }
    std::lock_guard<std::mutex> lock(totals.mutex);
    totals.latencies.insert(totals.latencies.end(), latencies.begin(), latencies.end());
    for (int kind = 0; kind < kKindCount; ++kind) {
        totals.by_kind[kind].insert(totals.by_kind[kind].end(), by_kind[kind].begin(),
                                    by_kind[kind].end());
    }
    totals.lost_keys += lost;
    totals.dropped_calls += left ? 0 : 1;
    totals.calls_done += left ? 1 : 0;
}

// ---- the processes ----------------------------------------------------------------------

struct ProcessFigures {
    double rss_mib = 0;
    double pss_mib = 0;
    double cpu_seconds = 0;
};

ProcessFigures Figures(pid_t pid) {
    ProcessFigures figures;
    const bench::Memory memory = bench::MemoryOf(pid);
    figures.rss_mib = static_cast<double>(std::max<long>(memory.rss_kib, 0)) / 1024;
    figures.pss_mib = static_cast<double>(std::max<long>(memory.pss_kib, 0)) / 1024;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
    }
    figures.cpu_seconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return figures;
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
    if (!loaded.system) return false;
    std::string error;
    std::optional<config::UserStore> store = config::UserStore::Open(*loaded.system, &error);
    for (int i = 1; store && i <= callers; ++i) {
        config::User user;
        user.name = "Bench Caller " + std::to_string(i);
        user.level = 20;
        if (!store->Add(user, kPassword, &error)) break;
        names->push_back(user.name);
    }
    if (!error.empty()) std::fprintf(stderr, "bench_serve: %s\n", error.c_str());
    return static_cast<int>(names->size()) == callers;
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

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int callers = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 250) : 50;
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
    Gate logins(kLoginsAtOnce);
    std::atomic<int> browsing{0};
    std::atomic<int64_t> until_ms{INT64_MAX};
    std::vector<std::thread> threads;
    for (const std::string &name : names) {
        threads.emplace_back(Call, port, name, std::ref(logins), std::cref(until_ms),
                             std::ref(browsing), std::ref(totals));
    }
    while (browsing.load() < callers) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto started = Clock::now();
    std::vector<pid_t> nodes = Children(server);
    std::vector<double> cpu_before;
    for (pid_t node : nodes) cpu_before.push_back(Figures(node).cpu_seconds);
    until_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                   (started + std::chrono::seconds(seconds)).time_since_epoch())
                   .count();
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 500));
    std::vector<double> rss, pss;
    for (pid_t node : nodes) {
        const ProcessFigures figures = Figures(node);
        rss.push_back(figures.rss_mib);
        pss.push_back(figures.pss_mib);
    }
    const ProcessFigures own = Figures(server);
    std::this_thread::sleep_until(started + std::chrono::seconds(seconds));
    std::vector<double> cpu_per_second;
    for (size_t i = 0; i < nodes.size(); ++i) {
        cpu_per_second.push_back((Figures(nodes[i]).cpu_seconds - cpu_before[i]) / seconds);
    }
    for (std::thread &thread : threads) thread.join();
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    fs::remove_all(pattern);

    std::printf("bench_serve: %d callers at once, %d s browsing the demo lister and reader over "
                "telnet on loopback\n",
                callers, seconds);
    std::printf("  key to screen complete: median %.2f ms, 99th percentile %.2f ms, over %zu keys"
                "   (target: 99th percentile < 20 ms)\n",
                Median(totals.latencies), Percentile(totals.latencies, 0.99),
                totals.latencies.size());
    for (int kind = 0; kind < kKindCount; ++kind) {
        std::printf("    %-17s median %.2f ms, 99th percentile %.2f ms\n", kKinds[kind],
                    Median(totals.by_kind[kind]), Percentile(totals.by_kind[kind], 0.99));
    }
    std::printf("  memory per node: resident %.1f MiB (median; largest %.1f), proportional share "
                "%.1f MiB   (target < 8 MB)\n",
                Median(rss), rss.empty() ? 0 : *std::max_element(rss.begin(), rss.end()),
                Median(pss));
    std::printf("  processor time per node: %.1f ms a second (median; %.2f %% of a core)\n",
                Median(cpu_per_second) * 1000, Median(cpu_per_second) * 100);
    std::printf("  the server itself: resident %.1f MiB, proportional share %.1f MiB\n",
                own.rss_mib, own.pss_mib);
    std::printf("  nothing lost: %ld keys without their screen, %ld calls ended before their "
                "caller left, %ld of %d calls done; the server stopped with status %d\n",
                totals.lost_keys, totals.dropped_calls, totals.calls_done, callers,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    if (!totals.first_problem.empty()) {
        std::printf("  first problem: %s\n", totals.first_problem.c_str());
    }
    return 0;
}
