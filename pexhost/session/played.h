// played.h - a backend for runs inside another program (the benchmarks, in-process tests): it
// plays its keys at once and records what the plug-in sent.
//
// Each time the plug-in asks for input with nothing queued, the backend flushes the session's line
// output, notes the moment and the bytes sent so far, then plays its next key as a local key;
// when the keys are out, it asks the run to end. Waits return at once. The clock is the real
// one, so that the asks' moments measure the plug-in's work; the wall clock starts at
// `epoch_seconds`.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "pexhost/session/session.h"

namespace session {

class PlayedBackend : public Backend {
public:
    using Clock = std::chrono::steady_clock;

    // What stood when the plug-in asked for a key.
    struct Ask {
        Clock::time_point when;
        size_t sent;  // bytes sent before the ask
    };

    explicit PlayedBackend(std::vector<int> keys, int64_t epoch_seconds = 1700000000);

    void Write(Session &session, std::string_view bytes) override;
    void TakeInput(Session &session) override;
    void Wait(Session &, int64_t) override {}
    int64_t Milliseconds() const override;
    int64_t Seconds() const override { return epoch_seconds_ + Milliseconds() / 1000; }

    const std::vector<Ask> &asks() const { return asks_; }
    // Every byte sent to the terminal.
    const std::string &sent() const { return sent_; }

private:
    std::vector<int> keys_;
    size_t next_ = 0;
    int64_t epoch_seconds_;
    std::string sent_;
    std::vector<Ask> asks_;
    Clock::time_point start_ = Clock::now();
};

}  // namespace session
