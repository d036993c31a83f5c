// listener.h - the server's listening socket: "HOST:PORT" resolved, bound and listened on.
#pragma once

#include <string>

namespace serve {

struct Listener {
    int fd = -1;
    std::string bound;  // the address as bound, "127.0.0.1:40123" (the port chosen for port 0)
};

// Binds and listens on `address` ("HOST:PORT", "[IPv6]:PORT"; HOST may be a name); false with
// one line in *error when it cannot.
bool Listen(const std::string &address, Listener *listener, std::string *error);

// The peer's address of a connected socket as text, "192.0.2.7" or "2001:db8::1" (an IPv4
// address mapped into IPv6 shown as IPv4); "unknown" when it cannot be told.
std::string PeerAddress(int fd);

// The local end of a connected socket: its address as PeerAddress gives them, and its port.
std::string LocalAddress(int fd, int *port);

}  // namespace serve
