// keys_bench.cpp - bench_keys: how fast a key reaches a plug-in, and what waiting costs.
//
// A system of its own in a temporary folder runs PEXTEST.PEX in pexhost at a pseudo terminal
// (the local console path: raw mode, key decoding, the key hook, ReadKey's idle passes):
//   - latency: a key is written to the terminal, the plug-in sends it straight back once
//     ReadKey returned it; the time between is measured for many keys (median, 99th percentile);
//   - processor time: the plug-in waits 10 seconds in ReadKey; its process's user and system
//     time over that wall time, once without BRAMLOCK.INI and once with the time-slice method,
//     beside what a bare loop of 1 ms waits costs on the machine (the floor of any such method).
// It prints its figures and never fails by them.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLatencyKeys = 400;
constexpr int kWaitSeconds = 10;

struct System {
    fs::path root;

    System() {
        std::string pattern = (fs::temp_directory_path() / "pexhost-bench-keys-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = pattern;
        fs::create_directories(root / "D" / "PB" / "PEX");
        std::ofstream(root / "system.ini")
            << "[system]\nname = Bench\nsysop = Sam Sysop\naddress = 2:280/1\n";
        fs::copy_file(fs::path(PEX_BENCH_PLUGIN_DIR) / "PEXTEST.PEX", root / "D" / "PB" / "PEX" / "PEXTEST.PEX");
    }
    ~System() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    void IdleMethod(const std::string &ini) {
        const fs::path file = root / "D" / "PB" / "PEX" / "BRAMLOCK.INI";
        if (ini.empty()) {
            fs::remove(file);
        } else {
            std::ofstream(file) << ini;
        }
    }
};

struct Terminal {
    pid_t pid = -1;
    int master = -1;

    Terminal(const System &system, const std::vector<std::string> &command) {
        std::vector<std::string> argv = {PEX_BENCH_PEXHOST, "run", "--system", system.root.string()};
        argv.insert(argv.end(), command.begin(), command.end());
        struct winsize size{24, 80, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            std::vector<char *> pointers;
            for (auto &word : argv) pointers.push_back(word.data());
            pointers.push_back(nullptr);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    // Reads until `byte` arrives; false after two seconds.
    bool ReadUntil(char byte) {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < deadline) {
            pollfd in{master, POLLIN, 0};
            if (poll(&in, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) return false;
            if (std::find(buffer, buffer + got, byte) != buffer + got) return true;
        }
        return false;
    }

    void Drain(std::chrono::milliseconds time) {
        const auto until = Clock::now() + time;
        while (Clock::now() < until) {
            pollfd in{master, POLLIN, 0};
            if (poll(&in, 1, 10) > 0) {
                char buffer[256];
                if (read(master, buffer, sizeof buffer) <= 0) return;
            }
        }
    }

    // Waits for the process; its processor time in seconds.
    double Finish() {
        int status = 0;
        struct rusage usage{};
        wait4(pid, &status, 0, &usage);
        pid = -1;
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
};

void Latency(System &system) {
    system.IdleMethod("");
    Terminal terminal(system, {"pextest", "echo", std::to_string(kLatencyKeys)});
    terminal.Drain(std::chrono::milliseconds(500));  // start-up and the terminal's modes
    std::vector<double> delays;
    for (int i = 0; i < kLatencyKeys; ++i) {
        const char key = static_cast<char>('e' + i % 20);  // lower case: no keypad maps
        const auto sent = Clock::now();
        if (write(terminal.master, &key, 1) != 1) break;
        if (!terminal.ReadUntil(key)) break;
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a plug-in back in its wait
    }
    terminal.Finish();
    if (delays.empty()) {
        std::printf("keys: latency: no key came back\n");
        return;
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays[delays.size() / 2];
    const double p99 = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    std::printf("keys: key on the console to ReadKey returning it, %zu keys: median %.3f ms, "
                "99th percentile %.3f ms (target: median below 1 ms)\n",
                delays.size(), median, p99);
}

void WaitingCost(System &system, const std::string &ini, const char *what) {
    system.IdleMethod(ini);
    Terminal terminal(system, {"pextest", "readkey", "1"});
    terminal.Drain(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    terminal.Drain(std::chrono::seconds(kWaitSeconds));
    const char key = 'q';
    [[maybe_unused]] ssize_t written = write(terminal.master, &key, 1);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double processor = terminal.Finish();
    std::printf("keys: a plug-in waiting %d s in ReadKey (%s): %.3f s of processor time, "
                "%.2f%% of a core (target below 1%%)\n",
                kWaitSeconds, what, processor, 100.0 * processor / wall);
}

// The floor under any time-slice method on this machine: a loop of bare 1 ms waits.
void BareSliceCost() {
    struct rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(2)) poll(nullptr, 0, 1);
    getrusage(RUSAGE_SELF, &after);
    auto seconds = [](const struct rusage &u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("keys: for comparison, a bare loop of 1 ms waits on this machine: %.2f%% of a core\n",
                100.0 * (seconds(after) - seconds(before)) / wall);
}

}  // namespace

int main() {
    try {
        System system;
        Latency(system);
        WaitingCost(system, "", "no BRAMLOCK.INI: one 50 ms wait a pass");
        WaitingCost(system, "MULTITSK=3\r\nSTRENGTH=2\r\n", "MULTITSK 3, STRENGTH 2: 90 time slices a pass");
        BareSliceCost();
    } catch (const std::exception &error) {
        std::printf("keys: the benchmark could not run: %s\n", error.what());
    }
    return 0;
}
