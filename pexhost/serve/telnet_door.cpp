// telnet_door.cpp - a telnet caller's connection as a call's line (see telnet_door.h).
#include "pexhost/serve/telnet_door.h"

#include "pexhost/call/call.h"
#include "pexhost/call/charset.h"
#include "pexhost/session/telnet_backend.h"

namespace serve {
namespace {

// Adapts one telnet connection to the interface that call::RunCall works through, and turns the
// call's result into an exit status. RunTelnetCall keeps the door on its stack, so the backend
// lives until RunCall has returned. Open starts the negotiation with its time limit; the charset,
// key and window answers read the backend's protocol state afresh each time they are asked, so
// before Open they have no answers from the client to go by.
class TelnetDoor : public call::Door {
public:
    TelnetDoor(int fd, std::string address) : backend_(fd), address_(std::move(address)) {}
    session::Backend &backend() override { return backend_; }
    std::string name() const override { return "telnet"; }
    std::string address() const override { return address_; }
    void Open(session::Session &session) override { backend_.Start(session, kNegotiationMs); }
    bool Cp437(const config::System &system) const override {
        return call::SendsCp437(system.serve.charset, backend_.protocol().terminal_type());
    }
    bool Delete7f(const config::System &system) const override {
        return call::SendsDelete7f(system.serve.key_7f, backend_.protocol().terminal_type());
    }
    // "terminal xterm (UTF-8), window 80x24" for the log.
    std::string Describe(bool cp437) const override {
        const session::TelnetProtocol &protocol = backend_.protocol();
        const std::string &type = protocol.terminal_type();
        std::string text = "terminal " + (type.empty() ? std::string("not given") : type) +
                           " (" + (cp437 ? "CP437" : "UTF-8") + "), window ";
        // The column count alone decides: 132 columns and 50 rows give "window 132x50", while 0
        // columns give "window not given" whatever the rows are.
        text += protocol.columns() > 0 ? std::to_string(protocol.columns()) + "x" +
                                             std::to_string(protocol.rows())
                                       : "not given";
        if (protocol.echo_refused()) text += ", the client echoes what is typed itself";
        return text;
    }
    // Passed on as the protocol holds it, so a caller of this must expect the value that Describe
    // words as "not given".
    int columns() const override { return backend_.protocol().columns(); }
    int rows() const override { return backend_.protocol().rows(); }
    void Close(session::Session &session) override { backend_.Stop(session); }

private:
    session::TelnetBackend backend_;
    std::string address_;
};

}  // namespace

int RunTelnetCall(const config::System &system, const TelnetConnection &connection) {
    TelnetDoor door(connection.fd, connection.address);
    const call::CallResult result =
        call::RunCall(system,
                      {.first_node = 1, .last_node = connection.nodes, .refusals_on_stderr = true},
                      door);
    // Only End::Done counts as success; any other end of the call gives 1.
    return result.end == call::CallResult::End::Done ? 0 : 1;
}

}  // namespace serve
