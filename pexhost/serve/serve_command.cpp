// serve_command.cpp - the options of `pexhost serve`, the system, the listening socket, the
// server.
#include "pexhost/serve/serve_command.h"

#include <cstdio>

#include "pexhost/cli/command_line.h"
#include "pexhost/serve/listener.h"
#include "pexhost/serve/server.h"

namespace serve {

const char *const kServeUsage =
    "usage: pexhost serve [--system DIR] [--listen ADDR:PORT] [--nodes N]\n"
    "\n"
    "Serves the system to telnet callers: each caller gets a node of his own (the lowest free\n"
    "one) in a process of his own, logs in (or registers, when the system allows it) and\n"
    "chooses from the caller's menu. Runs in the foreground; SIGTERM tells the callers, ends\n"
    "their calls in order and stops the server.\n"
    "\n"
    "  --system DIR        the system (default $PEXHOST_SYSTEM, else the current directory)\n"
    "  --listen ADDR:PORT  where to listen (default: [serve] listen in system.ini, else\n"
    "                      0.0.0.0:2323); port 0 takes any free port\n"
    "  --nodes N           callers at once, on nodes 1 to N (default: [serve] nodes, else 4)\n"
    "\n"
    "Once listening it writes one line to standard output:\n"
    "  pexhost serve: listening on ADDR:PORT, nodes 1 to N\n";

int ServeCommand(const std::vector<std::string> &words) {
    constexpr const char *kName = "serve";
    cli::CommandLine line;
    std::string error;
    if (!cli::ParseCommandLine(words, {{"--listen", true}, {"--nodes", true}}, &line, &error)) {
        return cli::UsageError(kName, error, kServeUsage);
    }
    if (line.help) {
        std::fputs(kServeUsage, stdout);
        return cli::kExitDone;
    }
    if (!line.operands.empty()) {
        return cli::UsageError(kName, "unexpected '" + line.operands[0] + "'", kServeUsage);
    }
    const std::optional<config::System> system = cli::LoadSystemFor(kName, line.system);
    if (!system) return cli::kExitUsage;
    long nodes = system->serve.nodes;
    if (line.Has("--nodes") && !cli::ParseNumber(line.Value("--nodes"), 1, 250, &nodes)) {
        return cli::UsageError(kName, "--nodes takes a number from 1 to 250", kServeUsage);
    }
    const std::string address =
        line.Has("--listen") ? line.Value("--listen") : system->serve.listen;
    Listener listener;
    if (!Listen(address, &listener, &error)) {
        cli::Complain(kName, error);
        return cli::kExitFailed;
    }
    std::printf("pexhost serve: listening on %s, nodes 1 to %ld\n", listener.bound.c_str(), nodes);
    std::fflush(stdout);
    return RunServer(*system,
                     {.listen_fd = listener.fd, .bound = listener.bound,
                      .nodes = static_cast<int>(nodes)});
}

}  // namespace serve
