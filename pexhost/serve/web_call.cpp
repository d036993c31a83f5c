// web_call.cpp - a web connection's process: requests, the node request, the call (see
// web_call.h).
#include "pexhost/serve/web_call.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "pexhost/serve/call.h"
#include "pexhost/serve/listener.h"
#include "pexhost/services/host.h"
#include "pexhost/web/http_door.h"
#include "pexhost/web/tickets.h"
#include "pexhost/web/web_backend.h"

namespace serve {
namespace {

constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 24;
constexpr size_t kMostAnswerBytes = 512;
constexpr int kAnswerWaitMs = 10 * 1000;

// The page's WebSocket as a call's line: an 80x24 terminal that takes UTF-8.
class WebLine : public CallLine {
public:
    WebLine(web::WebBackend &backend, std::string origin)
        : backend_(backend), origin_(std::move(origin)) {}
    session::Backend &backend() override { return backend_; }
    void Open(session::Session &session) override { backend_.Start(session); }
    bool Cp437(const config::System &) const override { return false; }
    std::string Describe(bool) const override {
        return "web page of " + origin_ + " (UTF-8), window " +
               std::to_string(kTerminalColumns) + "x" + std::to_string(kTerminalRows);
    }
    int columns() const override { return kTerminalColumns; }
    int rows() const override { return kTerminalRows; }
    void Close(session::Session &session) override { backend_.Stop(session); }

private:
    web::WebBackend &backend_;
    std::string origin_;
};

// Asks the server for a node: the node, or 0 with *refusal (what the caller is told).
int AskForNode(int control_fd, std::string *refusal) {
    *refusal = "This board cannot take your call now. Please call again later.\r\n";
    if (send(control_fd, &kAskForNode, 1, MSG_NOSIGNAL) != 1) return 0;
    pollfd answer{control_fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&answer, 1, kAnswerWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;
    char bytes[kMostAnswerBytes];
    const ssize_t got = recv(control_fd, bytes, sizeof bytes, 0);
    int32_t node = 0;
    if (got < static_cast<ssize_t>(sizeof node)) return 0;
    std::memcpy(&node, bytes, sizeof node);
    if (node <= 0) refusal->assign(bytes + sizeof node, static_cast<size_t>(got) - sizeof node);
    return node > 0 ? node : 0;
}

}  // namespace

bool SendNodeAnswer(int control_fd, int node, const std::string &refusal) {
    char bytes[kMostAnswerBytes];
    const int32_t value = node;
    std::memcpy(bytes, &value, sizeof value);
    const size_t text = std::min(refusal.size(), sizeof bytes - sizeof value);
    std::memcpy(bytes + sizeof value, refusal.data(), text);
    const size_t size = sizeof value + text;
    return send(control_fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(size);
}

int RunWebConnection(const config::System &system, const WebConnectionSetup &setup) {
    const std::filesystem::path tickets = web::TicketDir(system.root);
    web::DoorSetup door;
    door.fd = setup.fd;
    door.address = setup.address;
    door.local_address = LocalAddress(setup.fd, &door.local_port);
    door.page_dir = system.serve.web_page;
    door.ticket_dir = tickets;
    door.origins = system.serve.web_origins;
    door.log = [&system](const std::string &text) {
        services::WriteLogLine(system, "web", text, static_cast<int64_t>(std::time(nullptr)));
    };
    std::optional<web::Upgraded> upgraded = web::ServeRequests(door);
    if (!upgraded) return 0;
    std::string refusal;
    const int node = AskForNode(setup.control_fd, &refusal);
    close(setup.control_fd);
    const std::string origin = upgraded->origin;
    web::WebBackend backend(std::move(*upgraded), tickets, setup.address);
    if (node == 0) {
        session::Session caller;
        caller.backend = &backend;
        backend.Start(caller);
        session::Send(caller, refusal);
        backend.Stop(caller);
        return 0;
    }
    WebLine line(backend, origin);
    return RunCallOn(system, {.fd = -1, .address = setup.address, .node = node}, line) == 0 ? 0
                                                                                          : 1;
}

}  // namespace serve
