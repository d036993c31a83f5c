// call.cpp - one telnet caller from connection to goodbye (see call.h).
#include "pexhost/serve/call.h"

#include <unistd.h>

#include <memory>
#include <vector>

#include "pexhost/board/board.h"
#include "pexhost/cli/caller.h"
#include "pexhost/cli/host_setup.h"
#include "pexhost/loader/crash_guard.h"
#include "pexhost/serve/caller_menu.h"
#include "pexhost/serve/charset.h"
#include "pexhost/session/telnet_backend.h"

namespace serve {
namespace {

constexpr int kColumnsNeeded = 80;
constexpr int kRowsNeeded = 24;

void Say(services::Host &host, std::string_view text) { services::SendText(host, text); }

// A telnet caller's connection: the negotiation gives his terminal type and window.
class TelnetLine : public CallLine {
public:
    explicit TelnetLine(int fd) : backend_(fd) {}
    session::Backend &backend() override { return backend_; }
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

}  // namespace

int RunCall(const config::System &system, const CallSetup &setup) {
    TelnetLine line(setup.fd);
    return RunCallOn(system, setup, line);
}

int RunCallOn(const config::System &system, const CallSetup &setup, CallLine &line) {
    session::Session caller;
    auto host = std::make_unique<services::Host>();
    std::string error;
    std::vector<std::string> notes;
    session::Backend &backend = line.backend();
    const bool ready =
        cli::SetUpHost(system, {.node = setup.node, .remote = true}, &caller, host.get(), &error,
                       &notes);
    caller.backend = &backend;
    if (!ready) {
        services::WriteLogLine(system, std::to_string(setup.node),
                               "The call from " + setup.address + " cannot be taken: " + error,
                               backend.Seconds());
        session::Send(caller, "This system cannot take callers now.\r\n");
        line.Close(caller);
        return 1;
    }
    line.Open(caller);
    caller.output.cp437 = line.Cp437(system);
    cli::StartHost(*host, notes);
    loader::InstallCrashGuard();
    services::LogLine(*host, 0, "Call from " + setup.address + " (process " +
                                    std::to_string(getpid()) + "): " +
                                    line.Describe(caller.output.cp437));
    CheckWindow(*host, line);

    int status = 1;
    if (cli::LoginRemoteCaller(*host, &error)) {
        status = 0;
        board::ShowMailScan(*host);
        RunCallerMenu(*host);
        cli::SaveCaller(*host);
    }
    cli::LogCallEnd(*host);
    SayGoodbye(*host);
    line.Close(caller);
    return status;
}

}  // namespace serve
