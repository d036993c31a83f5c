// who_command.cpp - `pexhost who`: the nodes in use, one a line, from their lock files
// (session/node_lock.h): the node, the caller (none yet while a remote caller logs in), the
// plug-in the call runs, since when, from where, and the process that holds the node. A node
// whose run has ended, however it ended (kill -9 included), is free and not shown: the kernel
// let go of its lock. Runs of `pexhost run` and of the network server take their nodes by the
// same lock, so both are shown. Only the lock folder is read; the description is not loaded,
// so that who is on can be seen while system.ini is being mended.
#include <cstdio>

#include "pexhost/cli/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/common/local_time.h"
#include "pexhost/config/description.h"
#include "pexhost/session/node_lock.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr const char *kUsage =
    "usage: pexhost who [--system DIR]\n"
    "\n"
    "Lists the nodes in use: node, caller (\"(logging in)\" until a remote caller has\n"
    "logged in), plug-in, since when (local time), from where (console, headless, ssh and\n"
    "the caller's address, remote line) and the process holding the node. A node whose\n"
    "run has ended, however it ended, is free.\n";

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
    return PadLeft(node, 4) + "  " + PadRight(caller, 24) + "  " + PadRight(plugin, 10) + "  " +
           PadRight(since, 16) + "  " + PadRight(from, 20) + "  " + PadLeft(pid, 7);
}

}  // namespace

int WhoCommand(const std::vector<std::string> &words) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(words, {}, &line, &error)) return UsageError("who", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (!line.operands.empty()) return UsageError("who", "no operands expected", kUsage);
    std::error_code failure;
    const fs::path root = fs::absolute(line.system, failure);
    if (failure || !fs::exists(root / config::kDescriptionFile, failure)) {
        Complain("who", line.system.string() + " holds no system (no " +
                            config::kDescriptionFile + ")");
        return kExitUsage;
    }
    std::vector<session::NodeState> in_use;
    for (const session::NodeState &state :
         session::ReadNodeStates(session::NodeLockDirectory(root))) {
        if (state.in_use) in_use.push_back(state);
    }
    if (in_use.empty()) {
        std::printf("nobody is on\n");
        return kExitDone;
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
    return kExitDone;
}

}  // namespace cli
