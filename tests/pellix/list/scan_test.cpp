// scan_test.cpp - the visibility scan of the list cycle, seen in the bytes sent to the terminal.
//
// The scan's progress (0xFE per message passed, and a blank after it when the message is private)
// is cleared before anything asks for a key, so no screen shows it. These runs therefore keep
// the lister in this process, inside the host's own services set up as `pexhost run` sets them
// up, with the played backend, which records every byte sent (as CP437).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "abi/pc_keys.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/config/description.h"
#include "pexhost/loader/loader.h"
#include "pexhost/session/played.h"
#include "tests/harness/lister_system.h"

namespace lister_test {
namespace {

// The bytes the lister sent, run in area 1 for `user`: Enter at the order screen, then the end.
std::string RunAndRecord(ListerSystem &system, const std::string &user) {
    config::LoadResult loaded = config::LoadSystem(system.fixture().root());
    if (!loaded.system) return "system not loaded";
    session::Session caller;
    auto host = std::make_unique<services::Host>();
    std::string error;
    if (!call::SetUpHost(*loaded.system, {.user = user, .cp437 = true}, &caller, host.get(),
                        &error)) {
        return error;
    }
    session::PlayedBackend backend({PC_KEY_ENTER});
    caller.backend = &backend;
    call::StartHost(*host);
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
