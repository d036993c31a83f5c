// binkd_config.cpp - the binkd.conf text (binkd_config.h).
#include "pexhost/ftn/binkd_config.h"

namespace ftn {

namespace {

// A value binkd reads as one word: in double quotes when it has blanks (quotes in it dropped).
std::string Word(const std::string &text) {
    // An empty value falls through to the quoting too, so it still comes out as one word, `""`.
    // With a blank, `My "Best" Board` becomes `"My Best Board"`.
    if (text.find_first_of(" \t") == std::string::npos && !text.empty()) return text;
    std::string quoted = "\"";
    for (char c : text)
        if (c != '"') quoted += c;
    return quoted + "\"";
}

std::string Address5D(msgbase::Address address, const std::string &domain) {
    // The address is a copy, so filling in the default domain leaves the settings alone; an
    // address that names its own domain keeps it.
    if (address.domain.empty()) address.domain = domain;
    return msgbase::FormatAddress5D(address);
}

} // namespace

std::string BinkdConfig(const config::System &system, const Settings &s) {
    const std::string bind = s.binkp.substr(0, s.binkp.rfind(':'));
    const std::string port = s.binkp.substr(s.binkp.rfind(':') + 1);
    std::string text;
    text += "# binkd.conf for " + system.name + ", written by `pexhost ftn config binkd`.\n";
    text += "# It holds the uplinks' passwords: keep it private.\n";
    // The zone of the first address goes on the domain line as the default zone, so the settings
    // must hold at least one address.
    text += "domain " + s.domain + " " + Word(s.outbound.string()) + " " +
            std::to_string(s.akas.front().zone) + "\n";
    text += "address";
    for (const msgbase::Address &aka : s.akas) {
        text += ' ';
        text += Address5D(aka, s.domain);
    }
    text += "\n";
    text += "sysname " + Word(system.name) + "\n";
    text += "sysop " + Word(system.sysop) + "\n";
    text += "location -\nnodeinfo 115200,TCP,BINKP\n";
    text += "log " + Word((system.root / "binkd.log").string()) + "\nloglevel 4\nconlog 0\n";
    text += "inbound " + Word(s.inbound.string()) + "\n";
    text += "inbound-nonsecure " + Word((s.inbound / "insecure").string()) + "\n";
    // InboundFiles reads the inbound without descending into folders, so a file still arriving in
    // "partial" is not taken for a finished packet.
    text += "temp-inbound " + Word((s.inbound / "partial").string()) + "\n";
    text += "iport " + port + "\n";
    // Both wildcards mean every interface, which binkd listens on when no bindaddr is given, so
    // the line is left out for them.
    if (bind != "0.0.0.0" && bind != "*") text += "bindaddr " + bind + "\n";
    text += "try 10\nhold 10m\nsend-if-pwd\nkill-dup-partial-files\n"
            "kill-old-partial-files 1d\nkill-old-bsy 12h\n";
    text += "# Toss what arrives at once (else run `pexhost ftn toss` from cron):\n";
    text += "# exec \"pexhost ftn toss --system " + system.root.string() + "\" *.pkt *.su? *.mo? "
            "*.tu? *.we? *.th? *.fr? *.sa?\n";
    // The password is the last field of the node line here; "-" fills its place when there is
    // none, which binkd reads as no password.
    for (const Uplink &u : s.uplinks)
        text += "node " + Address5D(u.address, s.domain) + " " + u.host +
                " " + (u.password.empty() ? std::string("-") : u.password) + "\n";
    return text;
}

} // namespace ftn
