// call.cpp - one telnet caller from connection to goodbye (see call.h).
#include "pexhost/serve/call.h"

#include <unistd.h>

#include <memory>
#include <vector>

#include "pexhost/board/board.h"
#include "pexhost/cli/caller.h"
#include "pexhost/cli/host_setup.h"
#include "pexhost/cli/node.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/loader/crash_guard.h"
#include "pexhost/serve/caller_menu.h"
#include "pexhost/serve/charset.h"
#include "pexhost/serve/login_slots.h"
#include "pexhost/services/caller_rules.h"
#include "pexhost/session/node_lock.h"
#include "pexhost/session/telnet_backend.h"

namespace serve {
namespace {

constexpr int kColumnsNeeded = 80;
constexpr int kRowsNeeded = 24;
constexpr const char *kCannotTake = "This system cannot take callers now.\r\n";
constexpr const char *kAllBusy = "All nodes are busy. Please call again later.\r\n";
constexpr const char *kAddressLogging =
    "Too many logins from your address are under way. Please call again later.\r\n";
constexpr const char *kAllLogging =
    "Too many callers are logging in now. Please call again later.\r\n";

void Say(services::Host &host, std::string_view text) { services::SendText(host, text); }

// A telnet caller's connection: the negotiation gives his terminal type and window.
class TelnetLine : public CallLine {
public:
    explicit TelnetLine(int fd) : backend_(fd) {}
    session::Backend &backend() override { return backend_; }
    std::string door() const override { return "telnet"; }
    void Open(session::Session &session) override { backend_.Start(session, kNegotiationMs); }
    bool Cp437(const config::System &system) const override {
        return SendsCp437(system.serve.charset, backend_.protocol().terminal_type());
    }
    // "terminal xterm (UTF-8), window 80x24" for the log.
    std::string Describe(bool cp437) const override {
        const session::TelnetProtocol &protocol = backend_.protocol();
        const std::string &type = protocol.terminal_type();
        std::string text = "terminal " + (type.empty() ? std::string("not given") : type) +
                           " (" + (cp437 ? "CP437" : "UTF-8") + "), window ";
        text += protocol.columns() > 0 ? std::to_string(protocol.columns()) + "x" +
                                             std::to_string(protocol.rows())
                                       : "not given";
        if (protocol.echo_refused()) text += ", the client echoes what is typed itself";
        return text;
    }
    int columns() const override { return backend_.protocol().columns(); }
    int rows() const override { return backend_.protocol().rows(); }
    void Close(session::Session &session) override { backend_.Stop(session); }

private:
    session::TelnetBackend backend_;
};

// One clear line when the caller's window is smaller than the board's screens.
void CheckWindow(services::Host &host, const CallLine &line) {
    const int columns = line.columns();
    const int rows = line.rows();
    if (columns <= 0 || rows <= 0 || (columns >= kColumnsNeeded && rows >= kRowsNeeded)) return;
    Say(host, "\nThis board needs a window of at least " + std::to_string(kColumnsNeeded) +
                  " columns and " + std::to_string(kRowsNeeded) + " rows; yours has " +
                  std::to_string(columns) + " columns and " + std::to_string(rows) +
                  " rows.\n");
}

// True when every node from 1 to `nodes` is held by a call (rather than a lock that failed).
bool AllNodesBusy(const config::System &system, int nodes) {
    int busy = 0;
    for (const session::NodeState &state :
         session::ReadNodeStates(session::NodeLockDirectory(system.root))) {
        if (state.in_use && state.node >= 1 && state.node <= nodes) ++busy;
    }
    return busy >= nodes;
}

// The last words to a caller who is still there.
void SayGoodbye(services::Host &host) {
    session::Session &caller = *host.session;
    if (!caller.carrier) return;
    std::string out;
    terminal::SetColor(caller.output, terminal::kDefaultAttribute, out);
    session::Send(caller, out);
    if (caller.end_requested && caller.end_reason == "shutdown") {
        Say(host, "\n\nThe board is shutting down now. Please call again later. Goodbye.\n");
    }
}

// Tells a caller who cannot be served why, and closes the connection.
int Refuse(session::Session &caller, CallLine &line, std::string_view why) {
    session::Send(caller, why);
    line.Close(caller);
    return 1;
}

// Takes the lowest free node for the call; 0 (logged) when there is none or it cannot be had.
int TakeNode(const config::System &system, const CallSetup &setup, session::NodeLock &lock,
             const session::NodeCall &call, int64_t now) {
    int node = 0;
    std::string error;
    if (lock.TakeLowestFree(session::NodeLockDirectory(system.root), 1, setup.nodes, call, &node,
                            &error)) {
        return node;
    }
    const bool busy = AllNodesBusy(system, setup.nodes);
    services::WriteLogLine(system, "serve",
                           "A call from " + setup.address + " refused: " +
                               (busy ? "every node is busy" : error),
                           now);
    return busy ? -1 : 0;
}

// Takes the call's login slots (login_slots.h); false, logged, with the words for the caller,
// when his address or the server has as many logins under way as it may.
bool TakeLoginSlots(const config::System &system, const CallSetup &setup, LoginSlots &slots,
                    int64_t now, std::string *refusal) {
    std::string error;
    const LoginSlots::Taken taken = slots.Take(system, setup.address, &error);
    if (taken == LoginSlots::Taken::Yes) return true;
    std::string why;
    switch (taken) {
        case LoginSlots::Taken::AddressFull:
            why = std::to_string(system.serve.logins_per_address) +
                  " logins from this address are under way";
            *refusal = kAddressLogging;
            break;
        case LoginSlots::Taken::AllFull:
            why = std::to_string(system.serve.logins) + " logins are under way";
            *refusal = kAllLogging;
            break;
        default:
            why = error;
            *refusal = kCannotTake;
            break;
    }
    services::WriteLogLine(system, "serve", "A call from " + setup.address + " refused: " + why,
                           now);
    return false;
}

// The node of a caller who has logged in, his host set up on it; 0 after telling him that
// there is none for him.
int GiveNode(services::Host &host, const CallSetup &setup, session::NodeLock &node_lock,
             const session::NodeCall &call) {
    const config::System &system = *host.system;
    const int node = TakeNode(system, setup, node_lock, call, host.session->backend->Seconds());
    std::vector<std::string> notes;
    std::string error;
    if (node > 0 && cli::TakeUpNode(&host, node, &error, &notes)) {
        host.log_name.clear();
        for (const std::string &note : notes) services::LogLine(host, 0, note);
        return node;
    }
    if (node > 0) services::LogLine(host, 0, "The call cannot be taken: " + error);
    session::Send(*host.session, node < 0 ? kAllBusy : kCannotTake);
    return 0;
}

}  // namespace

int RunCall(const config::System &system, const CallSetup &setup) {
    TelnetLine line(setup.fd);
    return RunCallOn(system, setup, line);
}

int RunCallOn(const config::System &system, const CallSetup &setup, CallLine &line) {
    session::Session caller;
    session::Backend &backend = line.backend();
    caller.backend = &backend;
    LoginSlots slots;
    std::string refusal;
    if (!TakeLoginSlots(system, setup, slots, backend.Seconds(), &refusal)) {
        return Refuse(caller, line, refusal);
    }
    // No node is taken before the login; a board whose every node a caller holds says so now.
    if (AllNodesBusy(system, setup.nodes)) {
        services::WriteLogLine(system, "serve",
                               "A call from " + setup.address + " refused: every node is busy",
                               backend.Seconds());
        return Refuse(caller, line, kAllBusy);
    }
    auto host = std::make_unique<services::Host>();
    std::string error;
    if (!cli::SetUpHost(system, {.node = 0, .remote = true}, &caller, host.get(), &error)) {
        services::WriteLogLine(system, "serve",
                               "The call from " + setup.address + " cannot be taken: " + error,
                               backend.Seconds());
        return Refuse(caller, line, kCannotTake);
    }
    const std::string process = std::to_string(getpid());
    host->log_name = "login " + process;
    line.Open(caller);
    caller.output.cp437 = line.Cp437(system);
    // The caller's line carries his screen's changes, unless his window is smaller than the
    // screen model's 80 x 24 (then every drawing step, as the board draws it).
    const bool fits = line.columns() <= 0 ||
                      (line.columns() >= kColumnsNeeded && line.rows() >= kRowsNeeded);
    caller.line.Configure(cli::LineFor(system, true, fits, std::nullopt));
    cli::StartHost(*host);
    loader::InstallCrashGuard();
    const std::string terminal = line.Describe(caller.output.cp437);
    services::LogLine(*host, 0, "Call from " + setup.address + ": " + terminal);
    const int64_t call_row =
        cli::StartCallRow(system, 0, line.door(), setup.address, backend.Seconds());
    CheckWindow(*host, line);
    const bool logged_in = cli::LoginRemoteCaller(*host, &error);
    slots.Release();
    session::NodeLock node_lock;
    session::NodeCall call{codepage::Cp437ToUtf8(services::CallerName(host->user)), "",
                           line.door() + " " + setup.address};
    const int node = logged_in ? GiveNode(*host, setup, node_lock, call) : 0;
    if (node > 0) {
        services::LogLine(*host, 0, "Call from " + setup.address + " (process " + process +
                                        "): " + terminal);
        cli::NameCallRow(*host, call_row);
        board::ShowMailScan(*host);
        RunCallerMenu(*host, node_lock, call);
        cli::SaveCaller(*host);
    }
    cli::LogCallEnd(*host);
    cli::EndCallRow(*host, call_row, node > 0);
    if (node > 0) {
        std::vector<std::string> cleared;
        cli::ClearWorkFiles(system, node, host->drives, backend.Seconds(), &cleared);
        for (const std::string &note : cleared) services::LogLine(*host, 0, note);
    }
    SayGoodbye(*host);
    session::Flush(caller);
    line.Close(caller);
    return node > 0 ? 0 : 1;
}

}  // namespace serve
