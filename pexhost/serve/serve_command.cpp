// serve_command.cpp - the options of `pexhost serve`, the system, the listening socket, the
// server.
#include "pexhost/serve/serve_command.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "pexhost/command/command_line.h"
#include "pexhost/serve/listener.h"
#include "pexhost/serve/readiness.h"
#include "pexhost/serve/server.h"
#include "pexhost/web/page_files.h"

namespace serve {

// Printed by --help and passed along with each usage error. Its last lines promise the exact
// output that ServeCommand prints for each door, so the two must change together.
const char *const kServeUsage =
    "usage: pexhost serve [--system DIR] [--listen ADDR:PORT] [--web ADDR:PORT]\n"
    "                     [--nntp ADDR:PORT] [--nodes N]\n"
    "\n"
    "Serves the system to telnet callers and to callers from its web page: each caller gets a\n"
    "node of his own (the lowest free one) in a process of his own, logs in (or registers,\n"
    "when the system allows it) and chooses from the caller's menu. Newsreaders read and post\n"
    "in the message areas, each connection in a process of its own. Runs in the foreground;\n"
    "SIGTERM tells the callers, ends their calls in order and stops the server.\n"
    "\n"
    "  --system DIR        the system (default $PEXHOST_SYSTEM, else the current directory)\n"
    "  --listen ADDR:PORT  the telnet door\n"
    "  --web ADDR:PORT     the web door: the page in the browser, its terminal on /ws\n"
    "  --nntp ADDR:PORT    the news door for newsreaders (usually port 119)\n"
    "  --nodes N           callers at once, on nodes 1 to N (default: [serve] nodes, else 4)\n"
    "\n"
    "With none of --listen, --web and --nntp the doors are those of [serve] in system.ini:\n"
    "listen (default 0.0.0.0:2323), web and nntp (default none); with any, only the doors\n"
    "given. Port 0 takes any free port.\n"
    "\n"
    "Once listening it writes one line to standard output for each door:\n"
    "  pexhost serve: listening on ADDR:PORT, nodes 1 to N\n"
    "  pexhost serve: web page on http://ADDR:PORT/, nodes 1 to N\n"
    "  pexhost serve: news on ADDR:PORT\n";

// Everything that can fail without a socket is checked first, then the doors are opened, then
// announced, and only then does the server run. A fault in the options or the system thus ends the
// command before a caller can connect.
int ServeCommand(const std::vector<std::string> &words) {
    constexpr const char *kName = "serve";
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(
            words, {{"--listen", true}, {"--web", true}, {"--nntp", true}, {"--nodes", true}},
            &line, &error)) {
        return command::UsageError(kName, error, kServeUsage);
    }
    // Tested before the operands and before the system is loaded, so help is given even where
    // there is no system.
    if (line.help) {
        std::fputs(kServeUsage, stdout);
        return command::kExitDone;
    }
    if (!line.operands.empty()) {
        return command::UsageError(kName, "unexpected '" + line.operands[0] + "'", kServeUsage);
    }
    const std::optional<config::System> system = command::LoadSystemFor(kName, line.system);
    if (!system) return command::kExitUsage;
    // The system's own number stands unless --nodes is given; the option must lie within 1 to
    // kMostNodes.
    long nodes = system->serve.nodes;
    if (line.Has("--nodes") &&
        !command::ParseNumber(line.Value("--nodes"), 1, config::kMostNodes, &nodes)) {
        return command::UsageError(
            kName, "--nodes takes a number from 1 to " + std::to_string(config::kMostNodes),
            kServeUsage);
    }
    // Done before Listen, because from then on the kernel completes connections by itself and
    // callers would wait at a server that is about to give up.
    if (std::string why; !CanTakeACall(*system, static_cast<int>(nodes), &why)) {
        command::Complain(kName, "no call could be taken, so the server does not start: " + why);
        return command::kExitFailed;
    }
    const bool given = line.Has("--listen") || line.Has("--web") || line.Has("--nntp");
    const std::string address =
        line.Has("--listen") ? line.Value("--listen") : given ? "" : system->serve.listen;
    const std::string web_address =
        line.Has("--web") ? line.Value("--web") : given ? "" : system->serve.web;
    const std::string nntp_address =
        line.Has("--nntp") ? line.Value("--nntp") : given ? "" : system->serve.nntp;
    // The page's directory matters only when the web door is to open.
    if (!web_address.empty() &&
        !web::PageDirAllowed(system->serve.web_page, system->root, &error)) {
        command::Complain(kName, error);
        return command::kExitFailed;
    }
    // A door not asked for keeps fd -1, which the tests below rely on.
    Listener listener, web, news;
    // Each address is paired with the listener it fills. One door that cannot listen ends the
    // command, even if others could.
    for (auto [door, listening] : {std::pair{&address, &listener}, std::pair{&web_address, &web},
                                   std::pair{&nntp_address, &news}}) {
        if (!door->empty() && !Listen(*door, listening, &error)) {
            command::Complain(kName, error);
            return command::kExitFailed;
        }
    }
    // All the doors are listening before the first line is printed, so a program that waits for a
    // line can connect at once. The bound address is shown, with the real port where 0 was asked
    // for.
    if (listener.fd >= 0) {
        std::printf("pexhost serve: listening on %s, nodes 1 to %ld\n", listener.bound.c_str(),
                    nodes);
    }
    if (web.fd >= 0) {
        std::printf("pexhost serve: web page on http://%s/, nodes 1 to %ld\n", web.bound.c_str(),
                    nodes);
        std::error_code failure;
        // The error_code form does not throw; a directory that cannot be looked into counts as
        // having no page. This is only a warning, on stderr to keep standard output to the door
        // lines.
        if (!std::filesystem::exists(system->serve.web_page / "index.html", failure)) {
            std::fprintf(stderr,
                         "pexhost serve: %s holds no index.html: the web door answers 404 "
                         "until the page is there\n",
                         system->serve.web_page.string().c_str());
        }
    }
    if (news.fd >= 0) std::printf("pexhost serve: news on %s\n", news.bound.c_str());
    // On a pipe or a file the lines would otherwise stay in the buffer while the server runs, and
    // each forked process, which flushes its streams before _exit, would write its own copy of
    // them.
    std::fflush(stdout);
    ServerSetup setup{.doors = {}, .nodes = static_cast<int>(nodes)};
    if (listener.fd >= 0) setup.doors.push_back({DoorKind::Telnet, listener.fd, listener.bound});
    if (web.fd >= 0) setup.doors.push_back({DoorKind::Web, web.fd, web.bound});
    if (news.fd >= 0) setup.doors.push_back({DoorKind::News, news.fd, news.bound});
    // RunServer keeps references to the system and the setup, so both must outlive it; they do, as
    // it returns only after the shutdown.
    return RunServer(*system, setup);
}

}  // namespace serve
