// web_call.cpp - a web connection's process: requests, the node request, the call (see
// web_call.h).
#include "pexhost/serve/web_call.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pexhost/call/call.h"
#include "pexhost/serve/listener.h"
#include "pexhost/serve/server.h"
#include "pexhost/services/host.h"
#include "pexhost/web/http_door.h"
#include "pexhost/web/tickets.h"
#include "pexhost/web/web_backend.h"

namespace serve {
namespace {

// Serves a page's requests and, once one of them has become a WebSocket, runs a call on it if the
// server agrees. RunWebConnection drives this: ServeRequests yields the upgraded connection,
// AskToCall gets the verdict, and the backend then carries either the refusal or the whole call
// through WebDoor. SendCallAnswer is the server's half of the same exchange. Both halves share one
// format, a verdict byte (1 for yes) followed by the refusal's text, and one size limit.
constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 24;
constexpr size_t kMostAnswerBytes = 512;
// Bounds one poll, not the whole wait: a poll interrupted by a signal starts again with the full
// ten seconds.
constexpr int kAnswerWaitMs = 10 * 1000;

// The page's WebSocket as a call's line: an 80x24 terminal that takes UTF-8.
class WebDoor : public call::Door {
public:
    WebDoor(web::WebBackend &backend, std::string origin, std::string address)
        : backend_(backend), origin_(std::move(origin)), address_(std::move(address)) {}
    session::Backend &backend() override { return backend_; }
    std::string name() const override { return "web"; }
    std::string address() const override { return address_; }
    void Open(session::Session &session) override { backend_.Start(session); }
    bool Cp437(const config::System &) const override { return false; }
    // The page's terminal sends 0x7F for Backspace, whatever the system forces for telnet.
    bool Delete7f(const config::System &) const override { return false; }
    std::string Describe(bool) const override {
        return "web page of " + origin_ + " (UTF-8), window " +
               std::to_string(kTerminalColumns) + "x" + std::to_string(kTerminalRows);
    }
    int columns() const override { return kTerminalColumns; }
    int rows() const override { return kTerminalRows; }
    void Close(session::Session &session) override { backend_.Stop(session); }

private:
    // Not owned: RunWebConnection declares the backend before the door, so it outlives this
    // reference.
    web::WebBackend &backend_;
    std::string origin_;  // whose page it is
    std::string address_;
};

// Asks the server whether the page may call: true, else false with *refusal (what the caller
// is told).
bool AskToCall(int control_fd, std::string *refusal) {
    *refusal = "This board cannot take your call now. Please call again later.\r\n";
    // MSG_NOSIGNAL makes a closed control socket an error here instead of a SIGPIPE that would end
    // the process. Each failure from here on leaves the general refusal set above in place, so the
    // caller is told something.
    if (send(control_fd, &kAskToCall, 1, MSG_NOSIGNAL) != 1) return false;
    pollfd answer{control_fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&answer, 1, kAnswerWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    char bytes[kMostAnswerBytes];
    // The control socket keeps message boundaries, so one recv takes the whole answer; 0 means the
    // server's end is closed.
    const ssize_t got = recv(control_fd, bytes, sizeof bytes, 0);
    if (got < 1) return false;
    if (bytes[0] == 1) return true;
    refusal->assign(bytes + 1, static_cast<size_t>(got) - 1);
    return false;
}

}  // namespace

bool SendCallAnswer(int control_fd, bool admitted, const std::string &refusal) {
    char bytes[kMostAnswerBytes];
    bytes[0] = admitted ? 1 : 0;
    // Cuts the text to the room left after the verdict byte: a refusal of 600 bytes goes out as
    // its first 511, in a message of 512.
    const size_t text = std::min(refusal.size(), sizeof bytes - 1);
    std::memcpy(bytes + 1, refusal.data(), text);
    // MSG_DONTWAIT keeps the server from blocking on one connection's process: a full socket
    // buffer gives false at once.
    return send(control_fd, bytes, 1 + text, MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(1 + text);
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
    door.log = [&system](const std::string &text) { ServerLog(system, text, "web"); };
    std::optional<web::Upgraded> upgraded = web::ServeRequests(door);
    // The requests ended without a WebSocket, so there is no call to ask for.
    if (!upgraded) return 0;
    std::string refusal;
    const bool admitted = AskToCall(setup.control_fd, &refusal);
    close(setup.control_fd);
    // Copied before the move on the next line, which leaves *upgraded unfit to read.
    const std::string origin = upgraded->origin;
    // Built for a refused caller too, since the refusal travels over the WebSocket.
    web::WebBackend backend(std::move(*upgraded), tickets, setup.address);
    if (!admitted) {
        // A bare session is enough to carry the text; it has to be started before the send and
        // stopped after it. A refusal still counts as served, hence 0.
        session::Session caller;
        caller.backend = &backend;
        backend.Start(caller);
        session::Send(caller, refusal);
        backend.Stop(caller);
        return 0;
    }
    WebDoor line(backend, origin, setup.address);
    const call::CallResult result =
        call::RunCall(system,
                      {.first_node = 1, .last_node = setup.nodes, .refusals_on_stderr = true},
                      line);
    return result.end == call::CallResult::End::Done ? 0 : 1;
}

}  // namespace serve
