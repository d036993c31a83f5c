// run_command.cpp - setting up the host for one run and running the plug-in.
//
// Order: options, the system, the host for the caller (SetUpHost: the node's drives, the
// caller's record), the backend (headless outputs or the terminal), the login of a remote
// caller and the mail scan, then the run itself (with --area-index the area index around it);
// at the end the final screen, the caller's state and the terminal are put in order.
#include "pexhost/cli/run_command.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "pexhost/board/board.h"
#include "pexhost/cli/caller.h"
#include "pexhost/cli/host_setup.h"
#include "pexhost/cli/run_options.h"
#include "pexhost/config/description.h"
#include "pexhost/loader/crash_guard.h"
#include "pexhost/loader/loader.h"
#include "pexhost/session/console.h"
#include "pexhost/session/headless.h"
#include "pexhost/session/trace.h"

namespace cli {
namespace {

constexpr int kExitRan = 0;
constexpr int kExitNotRun = 1;
constexpr int kExitFault = 2;

int Fault(const std::string &message) {
    std::fprintf(stderr, "pexhost: %s\n", message.c_str());
    return kExitFault;
}

bool ReadKeyScript(const std::filesystem::path &path, session::KeyScript *script,
                   std::vector<std::string> *errors) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors->push_back("cannot read the key script " + path.string());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return session::ParseKeyScript(text.str(), path.filename().string(), script, errors);
}

}  // namespace

int RunCommand(const std::vector<std::string> &words) {
    RunOptions options;
    std::string error;
    if (!ParseRunOptions(words, &options, &error)) {
        std::fprintf(stderr, "pexhost run: %s\n\n%s", error.c_str(), kRunUsage);
        return kExitFault;
    }
    if (options.help) {
        std::fputs(kRunUsage, stdout);
        return kExitRan;
    }

    config::LoadResult loaded = config::LoadSystem(options.system);
    if (!loaded.system) {
        for (const auto &message : loaded.errors) std::fprintf(stderr, "%s\n", message.c_str());
        return Fault("the system in " + options.system.string() + " cannot be loaded");
    }
    const config::System &system = *loaded.system;

    session::Session caller;
    auto host = std::make_unique<services::Host>();
    const CallerSetup setup = {.node = options.node,
                               .user = options.user,
                               .remote = options.remote,
                               .cp437 = options.cp437};
    std::vector<std::string> notes;
    if (!SetUpHost(system, setup, &caller, host.get(), &error, &notes)) return Fault(error);

    session::Trace trace;
    std::unique_ptr<session::HeadlessBackend> headless;
    std::unique_ptr<session::ConsoleBackend> console;
    if (!options.keys.empty()) {
        session::KeyScript script;
        std::vector<std::string> errors;
        if (!ReadKeyScript(options.keys, &script, &errors)) {
            for (const auto &message : errors) std::fprintf(stderr, "%s\n", message.c_str());
            return Fault("the key script cannot be played");
        }
        headless = std::make_unique<session::HeadlessBackend>(
            std::move(script), options.epoch.value_or(static_cast<int64_t>(std::time(nullptr))));
        if (!headless->OpenOutputs(options.screen, options.attrs, &error)) return Fault(error);
        if (!options.trace.empty()) {
            if (!trace.Open(options.trace, &error)) return Fault(error);
            caller.trace = &trace;
        }
        caller.backend = headless.get();
    } else {
        console = std::make_unique<session::ConsoleBackend>(0, 1, options.remote);
        caller.backend = console.get();
        console->Start();
    }

    StartHost(*host, notes);
    loader::InstallCrashGuard();

    const bool logs_in = options.remote && console != nullptr;
    if (logs_in && !LoginRemoteCaller(*host, &error)) {
        LogCallEnd(*host);
        console->Stop();
        std::fprintf(stderr, "pexhost: %s\n", error.c_str());
        return kExitNotRun;
    }
    if (logs_in || options.area_index) board::ShowMailScan(*host);
    const loader::Outcome outcome =
        options.area_index ? board::BrowseAreas(*host, options.plugin, options.arguments)
                           : loader::RunPlugin(*host, options.plugin, options.arguments);
    SaveCaller(*host);
    if (console != nullptr) LogCallEnd(*host);

    if (headless != nullptr) headless->WriteEndScreen();
    if (console != nullptr) {
        // The shell after us gets the terminal's own colours and a fresh line.
        if (!caller.end_requested || caller.carrier) session::Send(caller, "\x1b[0m\r\n");
        console->Stop();
    }
    return outcome == loader::Outcome::Ran ? kExitRan : kExitNotRun;
}

}  // namespace cli
