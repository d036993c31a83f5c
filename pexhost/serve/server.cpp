// server.cpp - the listening process: calls taken, refused, forked and reaped; the shutdown.
#include "pexhost/serve/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "pexhost/nntp/door.h"
#include "pexhost/serve/descriptors.h"
#include "pexhost/serve/listener.h"
#include "pexhost/serve/telnet_door.h"
#include "pexhost/serve/web_call.h"
#include "pexhost/services/host.h"
#include "pexhost/session/node_lock.h"
#include "pexhost/session/steady_ms.h"
#include "pexhost/web/limits.h"
#include "pexhost/web/tickets.h"

namespace serve {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A refused caller's socket is kept open this long for its client to read the reason.
constexpr int64_t kRefusalLingerMs = 2000;
// Out of descriptors or memory, the server takes no call for a moment (the connection waits in
// the kernel's queue) rather than try again at once for ever.
constexpr int64_t kAcceptPauseMs = 1000;

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_stops = 0;

void OnStopSignal(int) {
    const int saved_errno = errno;
    g_stops = g_stops + 1;
    const char mark = 't';
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &mark, 1);
    errno = saved_errno;
}

void OnChildSignal(int) {
    const int saved_errno = errno;
    const char mark = 'c';
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &mark, 1);
    errno = saved_errno;
}

void Handle(int signal_number, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal ends the poll at once
    sigaction(signal_number, &action, nullptr);
}

struct CallProcess {
    std::string address;
};

struct Lingering {
    int fd;
    int64_t until_ms;
};

// The process of a connection to the web door; in `calls` too once its page calls.
struct WebProcess {
    std::string address;
    int control_fd = -1;  // -1 once the process has closed its end
    int64_t since_ms = 0;  // when it was taken
    bool ending = false;   // ended to make room for another (web/limits.h); it counts no more
};

struct Server {
    const config::System &system;
    const ServerSetup &setup;
    std::map<pid_t, CallProcess> calls;
    std::vector<Lingering> lingering;  // refused callers reading why
    int64_t accept_again_ms = 0;       // no call is taken before this time
    std::map<pid_t, WebProcess> web;
};

void ForgetWeb(Server &server, pid_t pid) {
    const auto web = server.web.find(pid);
    if (web == server.web.end()) return;
    if (web->second.control_fd >= 0) close(web->second.control_fd);
    server.web.erase(web);
}

// Removes the node lock files that killed runs left (session/node_lock.h), with a log line.
void RemoveStaleNodeLocks(const config::System &system) {
    const int removed =
        session::RemoveStaleNodeLocks(session::NodeLockDirectory(system.root));
    if (removed > 0) {
        ServerLog(system, "The lock files of " + std::to_string(removed) +
                              " node(s) that killed runs left were removed");
    }
}

void DrainPipe() {
    char drain[64];
    while (read(g_pipe[0], drain, sizeof drain) > 0) {
    }
}

// Ends the call processes that have ended, with a log line each.
void Reap(Server &server) {
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
        ForgetWeb(server, pid);
        const auto found = server.calls.find(pid);
        if (found == server.calls.end()) continue;
        std::string text = "The call from " + found->second.address + " ended (process " +
                           std::to_string(pid) + ")";
        if (WIFSIGNALED(status)) {
            text += " by signal " + std::to_string(WTERMSIG(status)) + " (" +
                    strsignal(WTERMSIG(status)) + ")";
        }
        ServerLog(server.system, text);
        server.calls.erase(found);
        // A call killed never gave its node back: the lock file it left goes.
        if (WIFSIGNALED(status)) RemoveStaleNodeLocks(server.system);
    }
}

// Tells a caller why he cannot be served and closes his connection once he had time to read
// it (closing at once could reset the connection before the text arrives).
void Refuse(Server &server, int fd, const std::string &text) {
    [[maybe_unused]] const ssize_t sent =
        send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(fd, SHUT_WR);
    if (server.lingering.size() >= static_cast<size_t>(kMostLingering)) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    server.lingering.push_back({fd, session::SteadyMs() + kRefusalLingerMs});
}

// Reads and drops what refused callers still send; closes those that closed or had their time.
void Linger(Server &server, const std::vector<pollfd> &polled) {
    const int64_t now = session::SteadyMs();
    std::vector<Lingering> kept;
    for (const Lingering &refused : server.lingering) {
        bool done = now >= refused.until_ms;
        for (const pollfd &p : polled) {
            if (p.fd != refused.fd || p.revents == 0) continue;
            char drain[512];
            const ssize_t got = read(refused.fd, drain, sizeof drain);
            done = done || got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
        }
        if (done) {
            close(refused.fd);
        } else {
            kept.push_back(refused);
        }
    }
    server.lingering = std::move(kept);
}

int CallsFrom(const Server &server, const std::string &address) {
    return static_cast<int>(
        std::count_if(server.calls.begin(), server.calls.end(),
                      [&](const auto &call) { return call.second.address == address; }));
}

void CloseDoors(const Server &server) {
    for (const ListeningDoor &door : server.setup.doors) close(door.fd);
}

// In a process just forked: the server's handlers and descriptors are not its own.
void LeaveServer(const Server &server) {
    for (int signal_number : kStopSignals) std::signal(signal_number, SIG_DFL);
    std::signal(SIGCHLD, SIG_DFL);
    CloseDoors(server);
    close(g_pipe[0]);
    close(g_pipe[1]);
    for (const Lingering &refused : server.lingering) close(refused.fd);
    for (const auto &[pid, web] : server.web) {
        if (web.control_fd >= 0) close(web.control_fd);
    }
}

// In the call's process, just forked.
[[noreturn]] void BecomeCall(Server &server, const TelnetConnection &connection) {
    LeaveServer(server);
    const int status = RunTelnetCall(server.system, connection);
    std::fflush(nullptr);
    _exit(status);
}

// False, logged and with the words for the caller, when his address has as many calls on as
// it may.
bool AddressMayCall(const Server &server, const std::string &address, std::string *refusal) {
    if (CallsFrom(server, address) < server.system.serve.per_address) return true;
    ServerLog(server.system, "A call from " + address + " refused: " +
                                 std::to_string(server.system.serve.per_address) +
                                 " calls from this address are on");
    *refusal = "Too many calls from your address are on now. Please call again later.\r\n";
    return false;
}

void Admit(Server &server, int fd) {
    const std::string address = PeerAddress(fd);
    std::string refusal;
    if (!AddressMayCall(server, address, &refusal)) {
        Refuse(server, fd, refusal);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) BecomeCall(server, {.fd = fd, .address = address, .nodes = server.setup.nodes});
    close(fd);
    if (pid < 0) {
        ServerLog(server.system, "A call from " + address +
                                     " could not be taken: no process: " + std::strerror(errno));
        return;
    }
    server.calls[pid] = {address};
    ServerLog(server.system, "Call from " + address + " (process " + std::to_string(pid) + ")");
}

// The web connections that count: every one not ended to make room; from `address` only,
// when it is given.
int WebConnections(const Server &server, const std::string *address) {
    const auto counts = [&](const auto &web) {
        return !web.second.ending && (address == nullptr || web.second.address == *address);
    };
    return static_cast<int>(std::count_if(server.web.begin(), server.web.end(), counts));
}

// A page's connection (one that has not called) to end for a new one: the oldest of `address`,
// or with none given, the oldest of the address that has the most; null when there is none.
WebProcess *PageToEnd(Server &server, const std::string *address) {
    std::map<std::string, int> pages;
    for (const auto &[pid, web] : server.web)
        if (!web.ending && server.calls.count(pid) == 0) ++pages[web.address];
    std::string from = address != nullptr ? *address : "";
    int most = 0;
    for (const auto &[page_address, count] : pages) {
        if (address == nullptr && count > most) {
            most = count;
            from = page_address;
        }
    }
    WebProcess *oldest = nullptr;
    pid_t oldest_pid = 0;
    for (auto &[pid, web] : server.web) {
        if (web.ending || server.calls.count(pid) != 0 || web.address != from) continue;
        if (oldest == nullptr || web.since_ms < oldest->since_ms) {
            oldest = &web;
            oldest_pid = pid;
        }
    }
    if (oldest != nullptr) {
        kill(oldest_pid, SIGTERM);
        oldest->ending = true;
    }
    return oldest;
}

// Whether a new web connection from `address` may be taken: within the bounds, or in the
// place of a page's connection ended for it.
bool WebRoom(Server &server, const std::string &address) {
    if (WebConnections(server, &address) >= web::kMostConnectionsPerAddress &&
        PageToEnd(server, &address) == nullptr) {
        return false;
    }
    return WebConnections(server, nullptr) < web::kMostConnections ||
           PageToEnd(server, nullptr) != nullptr;
}

// A newsreader's connection gets a process of its own (nntp/door.h), unless its address has as
// many calls on as it may; it counts among them while it lasts.
void AdmitNews(Server &server, int fd) {
    const std::string address = PeerAddress(fd);
    std::string refusal;
    if (!AddressMayCall(server, address, &refusal)) {
        Refuse(server, fd, "400 " + refusal);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        LeaveServer(server);
        const int status = nntp::RunNewsConnection(server.system, fd, address);
        std::fflush(nullptr);
        _exit(status);
    }
    close(fd);
    if (pid < 0) {
        ServerLog(server.system, "A news connection from " + address +
                                     " could not be taken: no process: " + std::strerror(errno));
        return;
    }
    server.calls[pid] = {address};
    ServerLog(server.system, "Call from " + address + " (process " + std::to_string(pid) +
                                 ", newsreader)");
}

// A connection to the web door gets a process of its own (web_call.h), when there is room for
// it (WebRoom).
void AdmitWeb(Server &server, int fd) {
    const std::string address = PeerAddress(fd);
    int control[2] = {-1, -1};
    if (!WebRoom(server, address) ||
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
        close(fd);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(control[0]);
        LeaveServer(server);
        const int status = RunWebConnection(server.system, {.fd = fd,
                                                            .control_fd = control[1],
                                                            .address = address,
                                                            .nodes = server.setup.nodes});
        std::fflush(nullptr);
        _exit(status);
    }
    close(fd);
    close(control[1]);
    if (pid < 0) {
        close(control[0]);
        ServerLog(server.system, "A web connection from " + address +
                                     " could not be taken: no process: " + std::strerror(errno));
        return;
    }
    fcntl(control[0], F_SETFL, fcntl(control[0], F_GETFL) | O_NONBLOCK);
    server.web[pid] = {address, control[0], session::SteadyMs(), false};
}

// A web connection's page calls (or the process has closed its control socket): the same
// check of the address as a telnet call's.
void AnswerWeb(Server &server, pid_t pid, WebProcess &web) {
    char request = 0;
    const ssize_t got = recv(web.control_fd, &request, 1, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got == 1 && request == kAskToCall && server.calls.count(pid) == 0) {
        std::string refusal;
        const bool admitted = AddressMayCall(server, web.address, &refusal);
        if (SendCallAnswer(web.control_fd, admitted, refusal) && admitted) {
            server.calls[pid] = {web.address};
            ServerLog(server.system, "Call from " + web.address + " (process " +
                                         std::to_string(pid) + ", web page)");
        }
        return;
    }
    close(web.control_fd);
    web.control_fd = -1;
}

// Before the web door's first connection: download tickets a server left are swept away.
void StartWeb(const config::System &system) {
    web::SweepTickets(web::TicketDir(system.root), true);
}

// Each kind of door: what the log says it serves, how a connection is taken, what is set up
// before the first, whether its calls take nodes.
struct DoorRules {
    DoorKind kind;
    const char *serving;
    void (*admit)(Server &, int fd);
    void (*start)(const config::System &);
    bool nodes;
};
constexpr DoorRules kDoorRules[] = {
    {DoorKind::Telnet, "telnet callers", Admit, nullptr, true},
    {DoorKind::Web, "the web page", AdmitWeb, StartWeb, true},
    {DoorKind::News, "newsreaders", AdmitNews, nullptr, false},
};

// The rules of a kind of door.
const DoorRules &RulesOf(DoorKind kind) {
    for (const DoorRules &rules : kDoorRules) {
        if (rules.kind == kind) return rules;
    }
    return kDoorRules[0];
}

void Accept(Server &server, int listen_fd, void (*admit)(Server &, int)) {
    for (;;) {
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // A caller who reads nothing then stops the call's writes soon (and his 60 seconds
            // begin), instead of the kernel taking megabytes of his output first.
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
            admit(server, fd);
            continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            ServerLog(server.system, std::string("Calls wait: ") + std::strerror(errno));
            server.accept_again_ms = session::SteadyMs() + kAcceptPauseMs;
        }
        return;  // nothing more waiting (or a connection gone before it was taken)
    }
}

// Asks every call to end and waits for them; those that do not end in time are killed.
void Shutdown(Server &server) {
    CloseDoors(server);
    ServerLog(server.system, "Shutting down: " + std::to_string(server.calls.size()) +
                                 " call(s) still on are asked to end");
    for (const auto &[pid, call] : server.calls) kill(pid, SIGTERM);
    for (const auto &[pid, web] : server.web) {
        if (server.calls.count(pid) == 0) kill(pid, SIGTERM);
    }
    const int stops = g_stops;
    const int64_t deadline = session::SteadyMs() + int64_t{kShutdownGraceSeconds} * 1000;
    const auto any_left = [&server] { return !server.calls.empty() || !server.web.empty(); };
    for (int64_t now = session::SteadyMs(); any_left() && now < deadline && g_stops == stops;
         now = session::SteadyMs()) {
        pollfd signals{g_pipe[0], POLLIN, 0};
        poll(&signals, 1, static_cast<int>(deadline - now));
        DrainPipe();
        Reap(server);
    }
    if (any_left()) {
        ServerLog(server.system, std::to_string(server.calls.size()) +
                                     " call(s) did not end in time and are stopped");
        for (const auto &[pid, call] : server.calls) kill(pid, SIGKILL);
        for (const auto &[pid, web] : server.web) kill(pid, SIGKILL);
        while (any_left()) {
            int status = 0;
            const pid_t pid = waitpid(-1, &status, 0);
            if (pid < 0 && errno == EINTR) continue;
            if (pid < 0) break;
            server.calls.erase(pid);
            ForgetWeb(server, pid);
        }
    }
    for (const Lingering &refused : server.lingering) close(refused.fd);
    ServerLog(server.system, "Stopped");
}

}  // namespace

void ServerLog(const config::System &system, const std::string &text, const std::string &who,
               int64_t seconds) {
    const int64_t when = seconds >= 0 ? seconds : static_cast<int64_t>(std::time(nullptr));
    const std::string line = services::WriteLogLine(system, who, text, when);
    // One write, as the log's: a line on a pipe (the journal's) stays whole among others.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

int RunServer(const config::System &system, const ServerSetup &setup) {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ServerLog(system, std::string("Cannot serve: no pipe: ") + std::strerror(errno));
        return 1;
    }
    for (int signal_number : kStopSignals) Handle(signal_number, OnStopSignal);
    Handle(SIGCHLD, OnChildSignal);
    std::signal(SIGPIPE, SIG_IGN);
    Server server{system, setup, {}, {}, {}};
    const bool web = std::any_of(setup.doors.begin(), setup.doors.end(), [](const auto &door) {
        return door.kind == DoorKind::Web;
    });
    const std::string shortage = DescriptorShortage(RaiseDescriptorLimit(), setup.nodes, web);
    if (!shortage.empty()) ServerLog(system, shortage);
    RemoveStaleNodeLocks(system);
    for (const ListeningDoor &door : setup.doors) {
        fcntl(door.fd, F_SETFL, fcntl(door.fd, F_GETFL) | O_NONBLOCK);
        const DoorRules &rules = RulesOf(door.kind);
        if (rules.start != nullptr) rules.start(system);
        ServerLog(system, std::string("Serving ") + rules.serving + " on " + door.bound +
                              (rules.nodes ? ", nodes 1 to " + std::to_string(setup.nodes) : ""));
    }
    while (g_stops == 0) {
        const bool paused = session::SteadyMs() < server.accept_again_ms;
        std::vector<pollfd> polled = {{g_pipe[0], POLLIN, 0}};
        for (const ListeningDoor &door : setup.doors) {
            polled.push_back({paused ? -1 : door.fd, POLLIN, 0});
        }
        for (const Lingering &refused : server.lingering) polled.push_back({refused.fd, POLLIN, 0});
        std::vector<pid_t> asking;  // the web processes polled, in the order of `polled`
        for (const auto &[pid, web] : server.web) {
            if (web.control_fd < 0) continue;
            polled.push_back({web.control_fd, POLLIN, 0});
            asking.push_back(pid);
        }
        const int timeout = paused || !server.lingering.empty()
                                ? static_cast<int>(paused ? kAcceptPauseMs : kRefusalLingerMs)
                                : -1;
        const int ready = poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            ServerLog(system, std::string("The server's wait failed: ") + std::strerror(errno));
            break;
        }
        DrainPipe();
        if (ready > 0) {
            const size_t first_web = polled.size() - asking.size();
            for (size_t i = 0; i < asking.size(); ++i) {
                const auto web = server.web.find(asking[i]);
                if (polled[first_web + i].revents != 0 && web != server.web.end() &&
                    web->second.control_fd >= 0) {
                    AnswerWeb(server, web->first, web->second);
                }
            }
        }
        Reap(server);
        if (g_stops != 0) break;
        for (size_t i = 0; ready > 0 && i < setup.doors.size(); ++i) {
            if (polled[1 + i].revents != 0) {
                Accept(server, setup.doors[i].fd, RulesOf(setup.doors[i].kind).admit);
            }
        }
        Linger(server, polled);
    }
    Shutdown(server);
    return 0;
}

}  // namespace serve
