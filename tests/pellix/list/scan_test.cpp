// scan_test.cpp - the visibility scan of the list cycle, seen in the bytes sent to the terminal.
//
// The scan's progress (0xFE per message passed, and a blank after it when the message is private)
// is cleared before anything asks for a key, so no screen shows it. These runs therefore keep
// the lister in this process, inside the host's own services, with a backend that records every
// byte sent (as CP437) and plays Enter at the order screen, then ends the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pexhost/cli/caller.h"
#include "pexhost/cli/node.h"
#include "pexhost/config/description.h"
#include "pexhost/loader/loader.h"
#include "pexhost/menu/menu.h"
#include "pexhost/session/session.h"
#include "tests/pellix/list/lister_system.h"

namespace lister_test {
namespace {

class RecordingBackend : public session::Backend {
public:
    void Write(session::Session &, std::string_view bytes) override { sent_ += bytes; }
    void TakeInput(session::Session &session) override {
        if (!session.queue.empty() || session.end_requested || session.offering > 0) return;
        if (played_) {
            session::RequestEnd(session, "keys played");
            return;
        }
        played_ = true;
        session::LocalKey(session, '\r');
    }
    void Wait(session::Session &, int64_t) override {}
    int64_t Milliseconds() const override { return 0; }
    int64_t Seconds() const override { return 1700000000; }

    const std::string &sent() const { return sent_; }

private:
    std::string sent_;
    bool played_ = false;
};

// The bytes the lister sent, run in area 1 for `user`.
std::string RunAndRecord(ListerSystem &system, const std::string &user) {
    config::LoadResult loaded = config::LoadSystem(system.fixture().root());
    if (!loaded.system) return "system not loaded";
    const config::System &config = *loaded.system;
    session::Session caller;
    caller.output.cp437 = true;
    RecordingBackend backend;
    caller.backend = &backend;
    auto host = std::make_unique<services::Host>();
    host->system = &config;
    host->session = &caller;
    host->node = 1;
    host->system_dir = config.system_dir;
    std::snprintf(host->system_config.sysop_name, sizeof host->system_config.sysop_name, "%s",
                  config.sysop.c_str());
    std::snprintf(host->system_config.plugin_dir, sizeof host->system_config.plugin_dir, "%s",
                  config.plugin_dir.c_str());
    std::string error;
    if (!cli::SetUpNode(config, 1, &host->drives, &error) ||
        !cli::FillUserRecord(config, user, &host->user, &error)) {
        return error;
    }
    services::InstallHost(host.get());
    menu::InstallMenuFunctions(*host);
    loader::RunPlugin(*host, "pellix", {"1"});
    return backend.sent();
}

// What the scan printed: from its first 0xFE to the next escape sequence.
std::string ScanOutput(const std::string &sent) {
    const size_t start = sent.find('\xFE');
    if (start == std::string::npos) return "";
    return sent.substr(start, sent.find('\x1b', start) - start);
}

TEST(ListerScan, OneMarkPerMessageAndABlankPerPrivateOne) {
    const Msg others = {.from = "Bob Bee", .to = "Carl Cee", .is_private = true};
    const Msg to_caller = {.from = "Bob Bee", .to = "Dan Doe", .is_private = true};
    const Msg open = {};
    const struct {
        const char *what;
        std::vector<Msg> messages;
        std::string scan;
    } cases[] = {
        {"a public first message", {open, others}, "\xFE"},
        {"two private ones of others, then a public one", {others, others, open, others},
         "\xFE \xFE \xFE"},
        {"a private one to the caller stops the scan", {others, to_caller, open}, "\xFE \xFE "},
        {"nothing visible", {others, others}, "\xFE \xFE "},
    };
    for (const auto &c : cases) {
        ListerSystem system;
        system.AddArea(1, "General");
        system.AddCaller({.name = "Dan Doe"});
        for (const Msg &m : c.messages) system.Post(1, m);
        EXPECT_EQ(ScanOutput(RunAndRecord(system, "Dan Doe")), c.scan) << c.what;
    }
}

}  // namespace
}  // namespace lister_test
