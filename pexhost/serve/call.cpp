// call.cpp - one telnet caller from connection to goodbye (see call.h).
#include "pexhost/serve/call.h"

#include <unistd.h>

#include <algorithm>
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
#include "pexhost/serve/server.h"
#include "pexhost/services/caller_rules.h"
#include "pexhost/session/node_lock.h"
#include "pexhost/session/telnet_backend.h"

namespace serve {
namespace {

constexpr int kColumnsNeeded = 80;
constexpr int kRowsNeeded = 24;
constexpr const char *kCannotTake = "This system cannot take callers now.\r\n";
constexpr const char *kAllBusy = "All nodes are busy. Please call again later.\r\n";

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
    bool Delete7f(const config::System &system) const override {
        return SendsDelete7f(system.serve.key_7f, backend_.protocol().terminal_type());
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
    // Broken at blanks to fit his window, which is narrower than the screens perhaps.
    const std::string text = "\nThis board needs a window of at least " +
                             std::to_string(kColumnsNeeded) + " columns and " +
                             std::to_string(kRowsNeeded) + " rows; yours has " +
                             std::to_string(columns) + " columns and " + std::to_string(rows) +
                             " rows.\n";
    const int width = std::min(columns, kColumnsNeeded) - 1;
    Say(host, terminal::WrapWords(text, static_cast<size_t>(width)));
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
    const bool busy =
        session::EveryNodeInUse(session::NodeLockDirectory(system.root), setup.nodes);
    ServerLog(system,
              "A call from " + setup.address + " refused: " + (busy ? "every node is busy" : error),
              "serve", now);
    return busy ? -1 : 0;
}

// The caller logs in, sees his mail scan and his menu; true when he logged in.
bool LoggedInCall(services::Host &host, session::NodeLock &node_lock, session::NodeCall call,
                  int64_t call_row) {
    std::string error;
    if (!cli::LoginRemoteCaller(host, &error)) return false;
    call.caller = codepage::Cp437ToUtf8(services::CallerName(host.user));
    node_lock.Describe(call);
    cli::NameCallRow(host, call_row);
    board::ShowMailScan(host);
    RunCallerMenu(host, node_lock, call);
    cli::SaveCaller(host);
    return true;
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
    const session::NodeCall call{"", "", line.door() + " " + setup.address};
    session::NodeLock node_lock;
    const int node = TakeNode(system, setup, node_lock, call, backend.Seconds());
    if (node < 0) return Refuse(caller, line, kAllBusy);
    if (node == 0) return Refuse(caller, line, kCannotTake);
    auto host = std::make_unique<services::Host>();
    std::vector<std::string> notes;
    std::string error;
    if (!cli::SetUpHost(system, {.node = node, .remote = true}, &caller, host.get(), &error,
                        &notes)) {
        ServerLog(system, "The call from " + setup.address + " cannot be taken: " + error,
                  std::to_string(node), backend.Seconds());
        return Refuse(caller, line, kCannotTake);
    }
    line.Open(caller);
    caller.output.cp437 = line.Cp437(system);
    caller.delete_7f = line.Delete7f(system);
    // The caller's line carries his screen's changes, unless his window is smaller than the
    // screen model's 80 x 24 (then every drawing step, as the board draws it).
    const bool fits = line.columns() <= 0 ||
                      (line.columns() >= kColumnsNeeded && line.rows() >= kRowsNeeded);
    caller.line.Configure(cli::LineFor(system, true, fits, std::nullopt));
    cli::StartHost(*host, notes);
    loader::InstallCrashGuard();
    services::LogLine(*host, 0, "Call from " + setup.address + " (process " +
                                    std::to_string(getpid()) + "): " +
                                    line.Describe(caller.output.cp437));
    const int64_t call_row =
        cli::StartCallRow(system, node, line.door(), setup.address, backend.Seconds());
    CheckWindow(*host, line);
    const bool logged_in = LoggedInCall(*host, node_lock, call, call_row);
    cli::LogCallEnd(*host);
    cli::EndCallRow(*host, call_row, logged_in);
    std::vector<std::string> cleared;
    cli::ClearWorkFiles(system, node, host->drives, backend.Seconds(), &cleared);
    for (const std::string &note : cleared) services::LogLine(*host, 0, note);
    SayGoodbye(*host);
    session::Flush(caller);
    line.Close(caller);
    return logged_in ? 0 : 1;
}

}  // namespace serve
