// origin.h - whose pages may open the web door's WebSocket.
//
// A browser sends the Origin of the page that opens a WebSocket; a page of another site that
// tries to make its visitor a caller of this board is refused by it. The board's own origins
// are http:// with the address the connection came to (the local end of the socket: the IPv4
// or [IPv6] address and the port), and, for a connection to a loopback address, "localhost"
// with that port; the description's `web_origins` adds others (the board's name in DNS, an
// https:// front). Origins compare without letter case and without a default port (":80" for
// http, ":443" for https). A WebSocket without an Origin is refused too: every browser sends
// one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace web {

// The origin in the form they are compared in: scheme and host in lower case, no default port,
// no final "/"; empty when `origin` is none ("null", no scheme, a path).
std::string NormalOrigin(std::string_view origin);

// The board's own origins for a connection whose local end is `local_address` (as
// serve::PeerAddress gives addresses: "127.0.0.1", "::1") and `local_port`.
std::vector<std::string> OwnOrigins(const std::string &local_address, int local_port);

// True when `origin` (the request's header, maybe empty) is one of `own` or of `listed`.
bool OriginAllowed(std::string_view origin, const std::vector<std::string> &own,
                   const std::vector<std::string> &listed);

// True when `host` (a Host header) is a host name or address with an optional port, nothing
// else: it may be shown to the caller in a download link.
bool PlainHost(std::string_view host);

}  // namespace web
