// who_command.cpp - `pexhost who`: the nodes in use, one a line, from their lock files
// (session/node_lock.h): the node, the caller (none yet while a remote caller logs in), the
// plug-in the call runs, since when, from where, and the process that holds the node. A node
// whose run has ended, however it ended (kill -9 included), is free and not shown: the kernel
// let go of its lock. Runs of `pexhost run` and of the network server take their nodes by the
// same lock, so both are shown. Only the lock folder is read; the description is not loaded,
// so that who is on can be seen while system.ini is being mended.
//
// `who --last N` lists the newest N calls of the callers' log (config/call_log.h) instead, the
// newest first: node, caller, door, from where, start, end and how it ended. A call with no end
// is on now when the process that wrote it still holds its node; else it was cut off (its
// process was killed, or the machine stopped).
#include <cstdio>

#include "pexhost/call/caller.h"
#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/common/local_time.h"
#include "pexhost/config/call_log.h"
#include "pexhost/config/description.h"
#include "pexhost/session/node_lock.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr const char *kUsage =
    "usage: pexhost who [--system DIR] [--last N]\n"
    "\n"
    "Lists the nodes in use: node, caller (\"(logging in)\" until a remote caller has\n"
    "logged in), plug-in, since when (local time), from where (console, headless, ssh and\n"
    "the caller's address, remote line) and the process holding the node. A node whose\n"
    "run has ended, however it ended, is free.\n"
    "\n"
    "--last N  lists the last N calls (1 to 10000), the newest first: node, caller,\n"
    "          door (console, line, telnet, web), from where, start, end (local time)\n"
    "          and how the call ended.\n";

constexpr int kMostCalls = 10000;

// The lock file's texts as the sysop's terminal may show them: control bytes become blanks
// (the files are writable by the system's group).
std::string Shown(std::string text) {
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

std::string LocalTime(int64_t seconds) { return common::LocalTimeText(seconds, "%Y-%m-%d %H:%M"); }

std::string Row(const std::string &node, const std::string &caller, const std::string &plugin,
                const std::string &since, const std::string &from, const std::string &pid) {
    return command::PadLeft(node, 4) + "  " + command::PadRight(caller, 24) + "  " +
           command::PadRight(plugin, 10) + "  " + command::PadRight(since, 16) + "  " +
           command::PadRight(from, 20) + "  " + command::PadLeft(pid, 7);
}

std::string CallLine(const std::string &node, const std::string &caller,
                     const std::string &door, const std::string &from, const std::string &start,
                     const std::string &end, const std::string &how) {
    return command::PadLeft(node, 4) + "  " + command::PadRight(caller, 24) + "  " +
           command::PadRight(door, 8) + "  " + command::PadRight(from, 20) + "  " +
           command::PadRight(start, 16) + "  " + command::PadRight(end, 16) + "  " + how;
}

// How a call without an end stands: on now when its process still holds its node.
std::string Unended(const config::CallRow &call, const std::vector<session::NodeState> &nodes) {
    for (const session::NodeState &state : nodes)
        if (state.in_use && state.node == call.node && state.pid == call.process) return "on now";
    return "cut off";
}

// The newest `count` calls of the callers' log.
int LastCalls(const std::filesystem::path &root, int count) {
    const std::optional<config::System> system = command::LoadSystemFor("who", root);
    if (!system) return command::kExitUsage;
    std::string error;
    std::vector<config::CallRow> calls;
    const std::optional<config::UserStore> store = call::OpenUserStore(*system, &error);
    if (!store || !config::LastCalls(store->database(), count, &calls, &error)) {
        command::Complain("who", error);
        return command::kExitFailed;
    }
    if (calls.empty()) {
        std::printf("no calls yet\n");
        return command::kExitDone;
    }
    const std::vector<session::NodeState> nodes =
        session::ReadNodeStates(session::NodeLockDirectory(system->root));
    std::printf("%s\n", CallLine("NODE", "CALLER", "DOOR", "FROM", "START", "END", "HOW").c_str());
    for (const config::CallRow &call : calls) {
        const std::string caller = call.caller.empty() ? "(no login)" : call.caller;
        std::printf("%s\n",
                    CallLine(std::to_string(call.node), Shown(caller), Shown(call.door),
                            Shown(call.address.empty() ? "-" : call.address),
                            LocalTime(call.started), call.ended ? LocalTime(*call.ended) : "-",
                            call.ended ? Shown(call.how) : Unended(call, nodes))
                        .c_str());
    }
    return command::kExitDone;
}

}  // namespace

int WhoCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, {{"--last", true}}, &line, &error))
        return command::UsageError("who", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    if (!line.operands.empty()) return command::UsageError("who", "no operands expected", kUsage);
    if (line.Has("--last")) {
        long count = 0;
        if (!command::ParseNumber(line.Value("--last"), 1, kMostCalls, &count))
            return command::UsageError("who", "--last needs a number from 1 to 10000", kUsage);
        return LastCalls(line.system, static_cast<int>(count));
    }
    std::error_code failure;
    const fs::path root = fs::absolute(line.system, failure);
    if (failure || !fs::exists(root / config::kDescriptionFile, failure)) {
        command::Complain("who", line.system.string() + " holds no system (no " +
                            config::kDescriptionFile + ")");
        return command::kExitUsage;
    }
    std::vector<session::NodeState> in_use;
    for (const session::NodeState &state :
         session::ReadNodeStates(session::NodeLockDirectory(root))) {
        if (state.in_use) in_use.push_back(state);
    }
    if (in_use.empty()) {
        std::printf("nobody is on\n");
        return command::kExitDone;
    }
    std::printf("%s\n", Row("NODE", "CALLER", "PLUG-IN", "SINCE", "FROM", "PROCESS").c_str());
    for (const session::NodeState &state : in_use) {
        const bool known = state.pid != 0;  // a holder that has not written its line yet
        const std::string caller = state.call.caller.empty() ? "(logging in)" : state.call.caller;
        std::printf("%s\n", Row(std::to_string(state.node), Shown(caller),
                                Shown(state.call.plugin), known ? LocalTime(state.since) : "-",
                                Shown(state.call.from), known ? std::to_string(state.pid) : "-")
                                .c_str());
    }
    return command::kExitDone;
}

}  // namespace cli
