// run_command.cpp - setting up the host for one run and running the plug-in.
//
// A real remote line (--remote without --keys) is a call (call/call.h) on the line's door
// (line_door.h): the lowest free node unless --node is given, the login, the mail scan, then the
// caller's menu, or PLUGIN when one is named (with --area-index the area index around it).
//
// Any other run, at the console or headless, runs PLUGIN for the caller --user names. Order:
// options, the system, the node's lock (one caller per node, see node_lock.h), the host for the
// caller (SetUpHost: the node's drives, the caller's record), the backend (headless outputs or
// the terminal), with --area-index the mail scan, then the run itself (with --area-index the area
// index around it); at the end the caller's state, the call's work files, the final screen and
// the terminal are put in order. A run on a node that another run holds says so and ends with
// status 1.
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
#include "pexhost/call/call.h"
#include "pexhost/call/caller.h"
#include "pexhost/call/host_setup.h"
#include "pexhost/call/node.h"
#include "pexhost/cli/line_door.h"
#include "pexhost/cli/run_options.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/description.h"
#include "pexhost/loader/crash_guard.h"
#include "pexhost/loader/loader.h"
#include "pexhost/mail/caller_rules.h"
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

// The door of a run that is no remote line, for the callers' log and the node's lock.
std::string CallDoor(const RunOptions &options) {
    return options.keys.empty() ? "console" : "headless";
}

// The caller's name for the node's lock file (UTF-8).
std::string CallerName(const services::Host &host) {
    return codepage::Cp437ToUtf8(mail::CallerName(host.user));
}

// A copy of every byte sent to the caller, when the run asks for one; false (with *error)
// when the file cannot be written.
bool OpenRecord(const RunOptions &options, std::unique_ptr<std::FILE, int (*)(std::FILE *)> *record,
                std::string *error) {
    if (options.record.empty()) return true;
    record->reset(std::fopen(options.record.c_str(), "wb"));
    if (*record == nullptr) {
        *error = "cannot write " + options.record.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A call on the remote line (see the top of this file); the run's exit status.
int RunOnRemoteLine(const config::System &system, const RunOptions &options) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> record(nullptr, std::fclose);
    std::string error;
    if (!OpenRecord(options, &record, &error)) return Fault(error);
    LineDoor door(options.cp437);
    call::CallSetup setup;
    setup.first_node = options.node_given ? options.node : 1;
    setup.last_node = options.node_given ? options.node : system.serve.nodes;
    setup.node_before_login = options.node_given;
    setup.plugin = options.plugin;
    setup.arguments = options.arguments;
    setup.area_index = options.area_index;
    setup.screen_changes = !options.no_screen_changes;
    setup.line_speed = options.line_speed;
    setup.record = record.get();
    const call::CallResult result = call::RunCall(system, setup, door);
    switch (result.end) {
        case call::CallResult::End::NotTaken:
            return Fault(result.error);
        case call::CallResult::End::NoNode:
        case call::CallResult::End::NoLogin:
            std::fprintf(stderr, "pexhost: %s\n", result.error.c_str());
            return kExitNotRun;
        case call::CallResult::End::Done:
            break;
    }
    if (result.outcome == loader::Outcome::Refused)
        std::fprintf(stderr, "pexhost: %s\n", result.error.c_str());
    return result.outcome == loader::Outcome::Ran ? kExitRan : kExitNotRun;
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
    if (options.remote && options.keys.empty()) return RunOnRemoteLine(system, options);

    session::Session caller;
    auto host = std::make_unique<services::Host>();
    session::NodeCall call{"", options.plugin, CallDoor(options)};
    session::NodeLock node_lock;
    if (!node_lock.Take(session::NodeLockDirectory(system.root), options.node, call, &error)) {
        std::fprintf(stderr, "pexhost: %s\n", error.c_str());
        return kExitNotRun;
    }
    const call::CallerSetup setup = {.node = options.node,
                               .user = options.user,
                               .remote = options.remote,
                               .cp437 = options.cp437};
    std::vector<std::string> notes;
    if (!call::SetUpHost(system, setup, &caller, host.get(), &error, &notes)) return Fault(error);
    call.caller = CallerName(*host);
    node_lock.Describe(call);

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
        console = std::make_unique<session::ConsoleBackend>(0, 1, false);
        caller.backend = console.get();
        console->Start();
    }

    caller.line.Configure(
        call::LineFor(system, options.remote, !options.no_screen_changes, options.line_speed));
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> record(nullptr, std::fclose);
    if (!OpenRecord(options, &record, &error)) return Fault(error);
    if (record != nullptr) caller.line.RecordTo(record.get());
    call::StartHost(*host, notes);
    loader::InstallCrashGuard();
    const int64_t call_row = call::StartCallRow(system, options.node, CallDoor(options), "",
                                                caller.backend->Seconds());
    call::NameCallRow(*host, call_row);
    if (options.area_index) board::ShowMailScan(*host);
    std::string refusal;
    const loader::Outcome outcome =
        options.area_index
            ? board::BrowseAreas(*host, options.plugin, options.arguments, &refusal)
            : loader::RunPlugin(*host, options.plugin, options.arguments, &refusal);
    call::SaveCaller(*host);
    if (console != nullptr) call::LogCallEnd(*host);
    call::EndCallRow(*host, call_row, true);
    std::vector<std::string> cleared;
    call::ClearWorkFiles(system, options.node, host->drives, caller.backend->Seconds(), &cleared);
    for (const auto &note : cleared) services::LogLine(*host, 0, note);

    session::Flush(caller);
    if (headless != nullptr) headless->WriteEndScreen();
    if (console != nullptr) {
        // The shell after us gets the terminal's own colours, and a screen cleared of what
        // the plug-in left.
        const bool drew = outcome != loader::Outcome::Refused;
        if (!caller.end_requested || caller.carrier) {
            console->Write(caller, drew ? "\x1b[0m\x1b[2J\x1b[H" : "\x1b[0m\r\n");
        }
        console->Stop();
    }
    if (outcome == loader::Outcome::Refused) std::fprintf(stderr, "pexhost: %s\n", refusal.c_str());
    return outcome == loader::Outcome::Ran ? kExitRan : kExitNotRun;
}

}  // namespace cli
