// door.h - what a door gives a call: the caller's line, how he is known, where he calls from,
// how the line opens and ends. The call (call.h) does the rest, the same for every door.
//
// A door is one small implementation of this interface in a folder of its own: the telnet
// door (serve/telnet_door.h), the web page's WebSocket (serve/web_call.h), the remote line of
// `pexhost run --remote` (cli/line_door.h).
#pragma once

#include <string>

#include "pexhost/config/system.h"
#include "pexhost/session/session.h"

namespace call {

class Door {
public:
    virtual ~Door() = default;

    // The caller's line as a session backend.
    virtual session::Backend &backend() = 0;
    // The door's name in the callers' log and the system log: "telnet", "web", "line".
    virtual std::string name() const = 0;
    // The caller's address where the door knows one ("192.0.2.7"); empty when it knows none.
    virtual std::string address() const = 0;
    // Where the call comes from, for the node's lock and `pexhost who`: "telnet 192.0.2.7".
    virtual std::string origin() const { return name() + " " + address(); }
    // The name of a caller the door has authenticated itself (a login of its own); empty: he
    // logs in on the board's login screen.
    virtual std::string known_caller() const { return {}; }

    // Opens the line once the host is set up (a protocol's negotiation, the interrupts).
    virtual void Open(session::Session &session) = 0;
    // True when the caller's terminal is to be sent CP437.
    virtual bool Cp437(const config::System &system) const = 0;
    // True when the byte 0x7F from the caller's terminal is its Delete key, not Backspace.
    virtual bool Delete7f(const config::System &system) const = 0;
    // The caller's terminal for the log line of the call: "terminal xterm (UTF-8), window 80x24".
    virtual std::string Describe(bool cp437) const = 0;
    // The caller's window; 0 when not known.
    virtual int columns() const = 0;
    virtual int rows() const = 0;
    // Sends what is left and closes the line.
    virtual void Close(session::Session &session) = 0;
};

}  // namespace call
