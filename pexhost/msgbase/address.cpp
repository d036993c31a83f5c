// address.cpp - FidoNet addresses as JAM and the network write them
// ("zone:net/node[.point][@domain]"), and as the sysop writes the board's own.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "pexhost/msgbase/msgbase.h"

namespace msgbase {

namespace {

// Reads a 16-bit decimal number at the front of *text and removes it.
bool TakeNumber(std::string_view *text, uint16_t *out) {
    const char *begin = text->data();
    const char *end = begin + text->size();
    uint16_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars refuses a sign, a leading blank and anything above 65535, so "70000" fails rather
    // than wrapping. On failure *text keeps its front, because the prefix is removed only after
    // this test.
    if (ec != std::errc() || ptr == begin) return false;
    text->remove_prefix(static_cast<size_t>(ptr - begin));
    *out = value;
    return true;
}

bool TakeChar(std::string_view *text, char ch) {
    if (text->empty() || text->front() != ch) return false;
    text->remove_prefix(1);
    return true;
}

// One word of at most kLongestDomain letters, digits, '.', '-' and '_'.
bool IsDomain(std::string_view text) {
    if (text.empty() || text.size() > kLongestDomain) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

// The whole text as "zone:net/node[.point]".
bool TakeAddress(std::string_view rest, Address *out) {
    // Filled in a local and moved out at the end, so *out is untouched when any part fails.
    Address a;
    if (!TakeNumber(&rest, &a.zone) || !TakeChar(&rest, ':') || !TakeNumber(&rest, &a.net) ||
        !TakeChar(&rest, '/') || !TakeNumber(&rest, &a.node))
        return false;
    // A '.' commits the text to a point: "2:5020/1.7" passes, "2:5020/1." fails.
    if (TakeChar(&rest, '.') && !TakeNumber(&rest, &a.point)) return false;
    if (!rest.empty()) return false;
    *out = std::move(a);
    return true;
}

} // namespace

bool ParseAddress(std::string_view text, Address *out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Whatever follows the first blank is dropped; with no blank, npos keeps the whole text.
    text = text.substr(0, text.find_first_of(" \t"));
    const size_t at = text.find('@');
    Address a;
    if (!TakeAddress(text.substr(0, at), &a)) return false;
    // A bad domain is dropped without refusing the address: "1:2/3@a/b" gives 1:2/3 with no
    // domain.
    if (at != std::string_view::npos && IsDomain(text.substr(at + 1)))
        a.domain = std::string(text.substr(at + 1));
    *out = std::move(a);
    return true;
}

bool ParseWrittenAddress(std::string_view text, Address *out) {
    Address a;
    // Stricter than ParseAddress: blanks or an '@' leave a rest that TakeAddress refuses, and zone
    // 0 is refused as well.
    if (!TakeAddress(text, &a) || a.zone == 0) return false;
    *out = std::move(a);
    return true;
}

std::string FormatAddress5D(const Address &a) {
    return a.domain.empty() ? FormatAddress(a) : FormatAddress(a) + "@" + a.domain;
}

std::string FormatAddress(const Address &a) {
    // The longest result, "65535:65535/65535.65535", takes 23 characters and the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%u:%u/%u", a.zone, a.net, a.node);
    // Point 0 is left out, so "1:2/3.0" comes back as "1:2/3".
    if (a.point == 0) return text;
    const size_t length = std::strlen(text);
    std::snprintf(text + length, sizeof text - length, ".%u", a.point);
    return text;
}

} // namespace msgbase
