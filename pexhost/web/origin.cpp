// origin.cpp - origins compared, the board's own ones, hosts fit to show (see origin.h).
#include "pexhost/web/origin.h"

#include <algorithm>
#include <cctype>

#include "pexhost/common/text.h"

namespace web {
namespace {

// Colon and brackets admit ports and IPv6 addresses; a slash, blank or quote fails. The cast
// matters, as isalnum is undefined for negative values.
bool HostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
           c == ':' || c == '[' || c == ']';
}

}  // namespace

std::string NormalOrigin(std::string_view origin) {
    std::string text = common::AsciiLower(origin);
    if (!text.empty() && text.back() == '/') text.pop_back();
    std::string_view default_port;
    if (text.starts_with("http://")) {
        default_port = ":80";
    } else if (text.starts_with("https://")) {
        default_port = ":443";
    } else {
        return "";
    }
    const size_t host_at = text.find("://") + 3;
    const std::string_view host = std::string_view(text).substr(host_at);
    // The host still has its port here; a path fails by its slash.
    if (host.empty() || !PlainHost(host)) return "";
    // A copy without the port rather than the text cut in place, which g++ 12 at -O3 takes for
    // an overlapping copy (-Wrestrict).
    if (text.ends_with(default_port) && text.size() - default_port.size() > host_at) {
        return text.substr(0, text.size() - default_port.size());
    }
    return text;
}

std::vector<std::string> OwnOrigins(const std::string &local_address, int local_port) {
    const bool v6 = local_address.find(':') != std::string::npos;
    std::string port = ":";
    port += std::to_string(local_port);
    std::string address = "http://";
    address += v6 ? "[" + local_address + "]" : local_address;
    address += port;
    std::vector<std::string> own = {NormalOrigin(address)};
    const bool loopback = local_address == "::1" || local_address.starts_with("127.");
    if (loopback) own.push_back(NormalOrigin("http://localhost" + port));
    return own;
}

bool OriginAllowed(std::string_view origin, const std::vector<std::string> &own,
                   const std::vector<std::string> &listed) {
    const std::string normal = NormalOrigin(origin);
    // Refused before comparing: a malformed listed entry also normalizes to empty and would
    // otherwise match.
    if (normal.empty()) return false;
    const auto same = [&](const std::string &other) { return NormalOrigin(other) == normal; };
    return std::any_of(own.begin(), own.end(), same) ||
           std::any_of(listed.begin(), listed.end(), same);
}

// The 255 bytes include any port; an empty host fails.
bool PlainHost(std::string_view host) {
    constexpr size_t kMostHostBytes = 255;
    return !host.empty() && host.size() <= kMostHostBytes &&
           std::all_of(host.begin(), host.end(), HostCharacter);
}

}  // namespace web
