// pty_caller.h - pexhost as a caller's end sees it: the program on a pseudo terminal of 80 x 24,
// a terminal emulator (the host's own libvterm screen model) fed with every byte it sends, the
// caller's keys typed into it, and its memory as the kernel counts it.
//
//   bench::PtyCaller call({PEXHOST, "run", "--system", root, "--remote", "pellix", "1"}, true);
//   call.Type("Ann Able\r");
//   call.WaitForScreen("Password: ");
//   bench::PtyCaller::Action opened = call.Press("\r");   // bytes, time, screens
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "pexhost/session/screen_model.h"
#include "pexhost/terminal/redraw.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d);

// Resident and proportional memory of a process (/proc/PID/smaps_rollup), in KiB.
struct Memory {
    long rss_kib = -1;
    long pss_kib = -1;
};
Memory MemoryOf(pid_t pid);

class PtyCaller {
public:
    // Runs `words` (the program first) on a new pseudo terminal; `cp437`: the caller's
    // terminal takes its bytes as CP437, else as UTF-8.
    PtyCaller(const std::vector<std::string> &words, bool cp437);
    ~PtyCaller();
    PtyCaller(const PtyCaller &) = delete;
    PtyCaller &operator=(const PtyCaller &) = delete;

    struct Action {
        size_t bytes = 0;
        double ms = 0;        // from the first key to the last byte
        double first_ms = -1; // from the first key to the first byte
        terminal::Screen before, after;
    };

    // Types the keys one every `interval_ms`, whatever the line brings meanwhile, then reads
    // until the line has been quiet for `quiet_ms`.
    Action TypeOn(const std::vector<std::string> &keys, int interval_ms, int quiet_ms = 200);
    // Types one key and reads until the line has been quiet.
    Action Press(const std::string &key, int quiet_ms = 200) { return TypeOn({key}, 0, quiet_ms); }
    // Types the bytes and returns at once.
    void Type(const std::string &bytes);
    // Reads until the caller's screen holds `text`; the action from now (no key), its time
    // to the byte that showed the text. False when the line ends or `limit` passes first.
    bool WaitForScreen(const std::string &text, Action *action = nullptr,
                       std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The caller's screen now, its rows joined with line feeds.
    std::string Text() const { return screen_.Text(); }
    pid_t pid() const { return pid_; }

private:
    // Reads what came within `wait_ms`; false when nothing came or the line ended.
    bool ReadSome(int wait_ms, Action &action, Clock::time_point since);

    pid_t pid_ = -1;
    int fd_ = -1;
    bool cp437_ = true;
    std::string held_;  // UTF-8: the start of a character a read ended in
    session::ScreenModel screen_;
};

}  // namespace bench
