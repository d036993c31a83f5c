// reply_capture.cpp - the reader run in this process with recording menu functions (see
// reply_capture.h).
#include "tests/pellix/reader/reply_capture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "pexhost/call/caller.h"
#include "pexhost/call/node.h"
#include "pexhost/config/description.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/loader/loader.h"
#include "pexhost/session/session.h"

namespace reader_test {

namespace {

// Runs the plug-in rdrtest inside the test process and hands back what it did. RunCaptured builds
// a session and a host on the fixture's configuration, plays a fixed key string into the session
// through a backend whose clock stands still, and gathers the bytes sent. Menu calls land in
// RecordMenu, which finds its run through the global g_recorder. That global is filled just before
// the plug-in starts and cleared right after, so two runs must not overlap.
class KeyBackend : public session::Backend {
public:
    explicit KeyBackend(std::string keys) : keys_(std::move(keys)) {}

    void Write(session::Session &, std::string_view bytes) override { sent_ += bytes; }
    // Hands over one key per call, and only while the queue is empty, so a key is not played
    // before the one ahead of it was taken. With keys "ab" the third call that gets past the first
    // check finds next_ at 2, sets ran_out_ and requests the end; that is how a plug-in still
    // waiting for input gets out.
    void TakeInput(session::Session &session) override {
        if (!session.queue.empty() || session.end_requested || session.offering > 0) return;
        if (next_ >= keys_.size()) {
            ran_out_ = true;
            session::RequestEnd(session, "keys played");
            return;
        }
        session::LocalKey(session, static_cast<unsigned char>(keys_[next_++]));
    }
    void Wait(session::Session &, int64_t) override {}
    int64_t Milliseconds() const override { return 0; }
    int64_t Seconds() const override { return 1700000000; }

    std::string sent_;
    bool ran_out_ = false;

private:
    std::string keys_;
    size_t next_ = 0;
};

struct Recorder {
    services::Host *host = nullptr;
    const KeyBackend *backend = nullptr;
    Captured *captured = nullptr;
    int picked_area = 0;
};
Recorder g_recorder;

// Only text is lowered, so prefix must be passed in lower case: "DovePick 3" matches "dovepick",
// but a prefix "Dove" would match nothing.
bool StartsWithNoCase(const std::string &text, const std::string &prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

void RecordMenu(int number, const char *data) {
    MenuCall call{number, data != nullptr ? data : ""};
    // The length of the output so far lets a test split Captured::sent into what came before this
    // call and what came after.
    call.sent_before = g_recorder.backend->sent_.size();
    services::Host &host = *g_recorder.host;
    if (number == PEX_MENU_POST_MESSAGE) {
        std::string error;
        auto file = dosfs::Open(host.drives, "MSGTMP!", "rb", &error);
        if (file != nullptr) {
            call.has_post_text = true;
            char buffer[4096];
            size_t got = 0;
            while ((got = file->Read(buffer, 1, sizeof buffer)) > 0) {
                call.post_text.append(buffer, got);
            }
            file->Close();
        }
    }
    if (number == PEX_MENU_RUN_PLUGIN && StartsWithNoCase(call.data, "dovepick")) {
        host.user.current_group = 0;
        if (g_recorder.picked_area != 0) {
            host.user.current_area = static_cast<uint16_t>(g_recorder.picked_area);
        }
    }
    g_recorder.captured->calls.push_back(call);
}

}  // namespace

// With several matching calls each one after the first adds a test failure and the last is
// returned. With none, the shared empty kNone is returned, so the caller's reference stays valid
// and the test can go on.
const MenuCall &Captured::Only(int number) const {
    static const MenuCall kNone;
    const MenuCall *found = nullptr;
    for (const MenuCall &call : calls) {
        if (call.number != number) continue;
        EXPECT_EQ(found, nullptr) << "menu " << number << " was called more than once";
        found = &call;
    }
    EXPECT_NE(found, nullptr) << "menu " << number << " was not called";
    return found != nullptr ? *found : kNone;
}

size_t Captured::Count(int number) const {
    size_t count = 0;
    for (const MenuCall &call : calls) count += call.number == number ? 1 : 0;
    return count;
}

Captured RunCaptured(const ReaderSystem &system, uint32_t key, const CaptureOptions &options) {
    Captured captured;
    config::LoadResult loaded = config::LoadSystem(system.fixture.root());
    if (!loaded.system) {
        ADD_FAILURE() << "the fixture system does not load";
        return captured;
    }
    const config::System &config = *loaded.system;
    session::Session caller;
    caller.output.cp437 = true;
    KeyBackend backend(options.keys);
    caller.backend = &backend;
    auto host = std::make_unique<services::Host>();
    host->system = &config;
    host->session = &caller;
    host->node = 1;
    host->system_dir = config.system_dir;
    host->origin = config.origin;
    config::FillSystemConfig(config, &host->system_config);
    std::string error;
    if (!call::SetUpNode(config, 1, &host->drives, &error) ||
        !call::FillUserRecord(config, options.user, &host->user, &error)) {
        ADD_FAILURE() << error;
        return captured;
    }
    services::InstallHost(host.get());
    host->menu = RecordMenu;
    // The recorder points at locals of this function, so it must not outlive the run.
    g_recorder = Recorder{host.get(), &backend, &captured, options.picked_area};
    loader::RunPlugin(*host, "rdrtest",
                      {std::to_string(key), std::to_string(options.area),
                       std::to_string(options.mode)});
    g_recorder = Recorder{};
    captured.sent = backend.sent_;
    captured.ended_by_keys = backend.ran_out_;
    captured.current_area = host->user.current_area;
    captured.current_group = host->user.current_group;
    return captured;
}

// Drops a CR only when an LF follows directly, so a lone CR stays: "a\r\r\n" becomes "a\r\n".
std::string AsText(const std::string &bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

}  // namespace reader_test
