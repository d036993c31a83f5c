// line_door.h - the remote line of `pexhost run --remote` as a door of the call (call/door.h):
// the caller's line on standard input and output (an SSH account's forced command, a serial
// getty, anything that connects a line to a program), bytes as they come, carrier while the
// input stays open.
//
// The caller logs in on the board's login screen; his terminal is CP437 or UTF-8 as the run
// says (--cp437), and so is what his 0x7F is (Delete on a CP437 terminal, unless the system
// forces either); his window is not known. The node's lock and `pexhost who` say "ssh ADDRESS"
// when the run is an SSH client's (SSH_CLIENT), else "remote line".
#pragma once

#include <string>

#include "pexhost/call/door.h"
#include "pexhost/session/console.h"

namespace cli {

class LineDoor : public call::Door {
public:
    explicit LineDoor(bool cp437);

    session::Backend &backend() override { return console_; }
    std::string name() const override { return "line"; }
    std::string address() const override { return ssh_address_; }
    std::string origin() const override;
    void Open(session::Session &) override { console_.Start(); }
    bool Cp437(const config::System &) const override { return cp437_; }
    // A line without a terminal type: a CP437 terminal's 0x7F is its Del key.
    bool Delete7f(const config::System &system) const override {
        return config::Delete7f(system.serve.key_7f, cp437_);
    }
    std::string Describe(bool cp437) const override;
    int columns() const override { return 0; }
    int rows() const override { return 0; }
    void Close(session::Session &session) override;

private:
    session::ConsoleBackend console_;
    bool cp437_;
    std::string ssh_address_;  // the SSH client's address; empty when the run is no SSH login
};

}  // namespace cli
