// run_command.cpp - setting up the host for one run and running the plug-in.
//
// Order: options, the system, the node's lock (one caller per node, see node_lock.h), the host
// for the caller (SetUpHost: the node's drives, the caller's record), the backend (headless
// outputs or the terminal), the login of a remote caller and the mail scan, then the run itself
// (with --area-index the area index around it); at the end the caller's state, the call's work
// files, the final screen and the terminal are put in order. A run on a node that another run
// holds says so and ends with status 1.
#include "pexhost/cli/run_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "pexhost/board/board.h"
#include "pexhost/cli/caller.h"
#include "pexhost/cli/host_setup.h"
#include "pexhost/cli/node.h"
#include "pexhost/cli/run_options.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/description.h"
#include "pexhost/loader/crash_guard.h"
#include "pexhost/loader/loader.h"
#include "pexhost/services/caller_rules.h"
#include "pexhost/session/console.h"
#include "pexhost/session/headless.h"
#include "pexhost/session/node_lock.h"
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

// A key script's remote keys mean nothing on a run without a remote caller: they would arrive
// as local keys, and the run would test something else than its script says.
bool HasRemoteKeys(const session::KeyScript &script) {
    for (const session::ScriptStep &step : script.steps) {
        if (step.kind == session::ScriptStep::Kind::Key && step.source == session::Source::Remote)
            return true;
    }
    return false;
}

// The door of the call, for the callers' log (call_log.h).
std::string CallDoor(const RunOptions &options) {
    if (!options.keys.empty()) return "headless";
    return options.remote ? "line" : "console";
}

// The SSH client's address of a remote line, for the callers' log; empty when there is none.
std::string SshAddress(const RunOptions &options) {
    const char *ssh = std::getenv("SSH_CLIENT");  // "ADDRESS PORT PORT"
    if (!options.remote || !options.keys.empty() || ssh == nullptr) return "";
    const std::string client(ssh);
    return client.substr(0, client.find(' '));
}

// Where the call comes from, for the node's lock file.
std::string CallOrigin(const RunOptions &options) {
    if (!options.keys.empty()) return "headless";
    if (!options.remote) return "console";
    const std::string ssh = SshAddress(options);
    return ssh.empty() ? "remote line" : "ssh " + ssh;
}

// The caller's name for the node's lock file (UTF-8).
std::string CallerName(const services::Host &host) {
    return codepage::Cp437ToUtf8(services::CallerName(host.user));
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
    session::NodeCall call{"", options.plugin, CallOrigin(options)};
    session::NodeLock node_lock;
    if (!node_lock.Take(session::NodeLockDirectory(system.root), options.node, call, &error)) {
        std::fprintf(stderr, "pexhost: %s\n", error.c_str());
        return kExitNotRun;
    }
    const CallerSetup setup = {.node = options.node,
                               .user = options.user,
                               .remote = options.remote,
                               .cp437 = options.cp437};
    std::vector<std::string> notes;
    if (!SetUpHost(system, setup, &caller, host.get(), &error, &notes)) return Fault(error);
    const bool logs_in = options.remote && options.keys.empty();
    if (!logs_in) {
        call.caller = CallerName(*host);
        node_lock.Describe(call);
    }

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
        if (!options.remote && HasRemoteKeys(script)) {
            return Fault("the key script " + options.keys.string() +
                         " has remote keys, but the run has no --remote caller");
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

    caller.line.Configure(
        LineFor(system, options.remote, !options.no_screen_changes, options.line_speed));
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> record(nullptr, std::fclose);
    if (!options.record.empty()) {
        record.reset(std::fopen(options.record.c_str(), "wb"));
        if (record == nullptr) {
            return Fault("cannot write " + options.record.string() + ": " + std::strerror(errno));
        }
        caller.line.RecordTo(record.get());
    }
    StartHost(*host, notes);
    loader::InstallCrashGuard();
    const int64_t call_row = StartCallRow(system, options.node, CallDoor(options),
                                          SshAddress(options), caller.backend->Seconds());
    if (!logs_in) NameCallRow(*host, call_row);

    if (logs_in && !LoginRemoteCaller(*host, &error)) {
        LogCallEnd(*host);
        EndCallRow(*host, call_row, false);
        session::Flush(caller);
        console->Stop();
        std::fprintf(stderr, "pexhost: %s\n", error.c_str());
        return kExitNotRun;
    }
    if (logs_in) {
        call.caller = CallerName(*host);
        node_lock.Describe(call);
        NameCallRow(*host, call_row);
    }
    if (logs_in || options.area_index) board::ShowMailScan(*host);
    std::string refusal;
    const loader::Outcome outcome =
        options.area_index
            ? board::BrowseAreas(*host, options.plugin, options.arguments, &refusal)
            : loader::RunPlugin(*host, options.plugin, options.arguments, &refusal);
    SaveCaller(*host);
    if (console != nullptr) LogCallEnd(*host);
    EndCallRow(*host, call_row, true);
    std::vector<std::string> cleared;
    ClearWorkFiles(system, options.node, host->drives, caller.backend->Seconds(), &cleared);
    for (const auto &note : cleared) services::LogLine(*host, 0, note);

    session::Flush(caller);
    if (headless != nullptr) headless->WriteEndScreen();
    if (console != nullptr) {
        // The shell after us gets the terminal's own colours, and at the console a screen
        // cleared of what the plug-in left; a remote caller a fresh line (past the screen
        // model: the call is over).
        const bool drew = outcome != loader::Outcome::Refused;
        if (!caller.end_requested || caller.carrier) {
            console->Write(caller,
                           drew && !options.remote ? "\x1b[0m\x1b[2J\x1b[H" : "\x1b[0m\r\n");
        }
        console->Stop();
    }
    if (outcome == loader::Outcome::Refused) std::fprintf(stderr, "pexhost: %s\n", refusal.c_str());
    return outcome == loader::Outcome::Ran ? kExitRan : kExitNotRun;
}

}  // namespace cli
