// listener.cpp - resolving, binding and listening; peer addresses as text.
#include "pexhost/serve/listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serve {
namespace {

// Connections the kernel keeps waiting while the server takes others: a hundred callers may come
// at one moment (the kernel caps it at net.core.somaxconn).
constexpr int kBacklog = SOMAXCONN;

// "192.0.2.7" or "2001:db8::1"; an IPv4-mapped IPv6 address as IPv4.
std::string AddressText(const sockaddr_storage &address, uint16_t *port) {
    // Stays "unknown" for a family other than the two below; *port is then left alone, so callers
    // set it to 0 first.
    char text[INET6_ADDRSTRLEN] = "unknown";
    if (address.ss_family == AF_INET) {
        const auto &in4 = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &in4.sin_addr, text, sizeof text);
        if (port != nullptr) *port = ntohs(in4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            inet_ntop(AF_INET, &in6.sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        }
        if (port != nullptr) *port = ntohs(in6.sin6_port);
    }
    return text;
}

}  // namespace

bool Listen(const std::string &address, Listener *listener, std::string *error) {
    // The last colon, since an IPv6 host has colons of its own: "[::1]:2323" gives "[::1]" and
    // "2323".
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        *error = "'" + address + "' is not HOST:PORT";
        return false;
    }
    std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    // getaddrinfo takes an IPv6 address without its brackets. The size is tested first because
    // front() and back() need a character.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With AI_NUMERICSERV the port must be digits: a service name such as "telnet" fails here.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (const int failure = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        failure != 0) {
        *error = "cannot listen on " + address + ": " + gai_strerror(failure);
        return false;
    }
    std::string why = "no address";
    // The first address that can be bound wins, so a name with several addresses still gives one
    // socket. When all fail, the reason told is that of the last one tried.
    for (const addrinfo *at = found; at != nullptr; at = at->ai_next) {
        const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        const int on = 1;
        // Lets a restarted server bind its port while connections of the previous run are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, at->ai_addr, at->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
            // Taken before close(), which may change errno.
            why = std::strerror(errno);
            close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // Asked back from the kernel because port 0 becomes a real port only in bind().
        getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
        uint16_t bound_port = 0;
        const std::string text = AddressText(bound, &bound_port);
        // The listener is written only on success, so after a failure its fd is still -1; from
        // here the socket is the caller's to close.
        listener->fd = fd;
        listener->bound = (bound.ss_family == AF_INET6 ? "[" + text + "]" : text) + ":" +
                          std::to_string(bound_port);
        freeaddrinfo(found);
        return true;
    }
    freeaddrinfo(found);
    *error = "cannot listen on " + address + ": " + why;
    return false;
}

std::string PeerAddress(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // Fails when the peer has already gone. Such callers share the one text "unknown" and so count
    // as one address.
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0) return "unknown";
    return AddressText(peer, nullptr);
}

std::string LocalAddress(int fd, int *port) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    uint16_t local_port = 0;
    *port = 0;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) return "unknown";
    const std::string text = AddressText(local, &local_port);
    *port = local_port;
    return text;
}

}  // namespace serve
