// headless.h - the backend of a headless run: a key script on a virtual clock, into a screen
// model.
//
// The clock is virtual: it moves only when the plug-in waits (HostDelay, time-slice releases)
// or polls without finding a key (1 ms). Keys come one at a time: the next step of the script
// is played when the plug-in asks for input and the queue is empty, and at most one key is
// delivered per ask. A `wait N` holds back everything after it until N seconds have passed from
// the moment the step before it was played; a wait of the plug-in ends early at that moment,
// as a real wait ends when a key arrives (a wait that ends at once still lets 1 ms pass).
// Remote keys go through the same remote line as a real caller's bytes (remote_line.h), on the
// virtual clock: quoted text arrives as a caller's terminal sends it (UTF-8 unless the terminal
// speaks CP437), so a sequence typed as quoted text is one key unless a wait longer than the Esc
// wait parts it; a named key is complete as it stands. When the script is out and the plug-in
// asks for input, the host asks the run to end (trace `script-end`; a remote caller's carrier
// drops). A paced line's time passes on the virtual clock too. A snap flushes the session's
// line output first, so it shows what the host has drawn.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "pexhost/session/key_script.h"
#include "pexhost/session/remote_line.h"
#include "pexhost/session/screen_model.h"
#include "pexhost/session/session.h"

namespace session {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend(KeyScript script, int64_t epoch_seconds);
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend &) = delete;
    HeadlessBackend &operator=(const HeadlessBackend &) = delete;

    // Where the screens and their attributes go (either path may be empty: not written).
    bool OpenOutputs(const std::filesystem::path &screen, const std::filesystem::path &attrs,
                     std::string *error);
    // Records the screen as it stands at the end of the run.
    void WriteEndScreen();

    void Write(Session &session, std::string_view bytes) override;
    void TakeInput(Session &session) override;
    void Wait(Session &session, int64_t ms) override;
    void EmptyPoll(Session &) override { ++now_ms_; }
    void Pause(Session &, int64_t ms) override { now_ms_ += ms; }
    int64_t Milliseconds() const override { return now_ms_; }
    int64_t Seconds() const override { return epoch_seconds_ + now_ms_ / 1000; }

    const ScreenModel &screen() const { return model_; }

private:
    void StartWaits();
    void PlayKey(Session &session, const ScriptStep &step);
    void Snap(Session &session);
    void WriteScreens(const std::string &heading);

    KeyScript script_;
    size_t next_ = 0;        // the next step to play
    int64_t ready_at_ = 0;   // the next step may be played from this time on
    bool script_over_ = false;
    int64_t epoch_seconds_;
    int64_t now_ms_ = 0;
    int snaps_ = 0;
    RemoteLine line_;
    ScreenModel model_;
    std::FILE *screen_file_ = nullptr;
    std::FILE *attrs_file_ = nullptr;
};

}  // namespace session
