// message_id.cpp - Message-IDs from MSGIDs and back (see message_id.h).
#include "pexhost/nntp/message_id.h"

#include <sodium.h>

#include <charconv>

namespace nntp {
namespace {

// The dot is deliberately absent here: it is written as %2E, so an escaped serial cannot begin
// with "msg." or "h.", and ParseMessageId can tell the three forms apart by their start. "%" and
// "@" are absent too, as they mark an escape and the border between the parts.
constexpr std::string_view kKept = "!#$&*+-/=?^_{|}~";
constexpr char kHex[] = "0123456789ABCDEF";
// Eight bytes give the 16 hex digits of the hashed form. Another size would change the Message-IDs
// of messages newsreaders already know.
constexpr size_t kHashBytes = 8;

bool Kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kKept.find(c) != std::string_view::npos;
}

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (Kept(c)) {
            out += c;
            continue;
        }
        // char may be signed; without the cast a byte above 127 could become a negative index into
        // kHex. A colon, 0x3A, gives "%3A".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// Lower-case digits are refused because Escaped does not write them.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text Escaped gave `escaped`; false when it is none.
bool Unescaped(std::string_view escaped, std::string *out) {
    out->clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            if (!Kept(escaped[i])) return false;
            *out += escaped[i];
            continue;
        }
        // Two digits must follow: "%3" at the end of the text fails here, "%3A" passes.
        if (i + 2 >= escaped.size()) return false;
        const int high = HexValue(escaped[i + 1]), low = HexValue(escaped[i + 2]);
        if (high < 0 || low < 0) return false;
        const char c = static_cast<char>(high * 16 + low);
        // "%41", for example, is refused because Escaped writes a plain "A". Each text so has a
        // single spelling, and two different Message-IDs do not lead to the same MSGID.
        if (Kept(c)) return false;  // a byte kept is never written as %XX
        *out += c;
        // Skips the two digits; the loop's own step moves past the "%".
        i += 2;
    }
    return true;
}

std::string BoardPart(const config::System &system) { return Escaped(system.address); }

std::string HashedId(const config::System &system, std::string_view msgid) {
    unsigned char hash[kHashBytes];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(msgid.data()),
                       msgid.size(), nullptr, 0);
    std::string id = "<h.";
    for (unsigned char byte : hash) {
        id += kHex[byte >> 4];
        id += kHex[byte & 15];
    }
    return id + "@" + BoardPart(system) + ">";
}

std::string Hex(uint32_t value) {
    // A 32-bit value has at most eight hex digits. to_chars writes no terminating zero, so the
    // string is built up to `end`.
    char text[9];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, 16);
    return std::string(text, end);
}

bool Number(std::string_view text, uint32_t *out, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
    // from_chars stops at the first character that does not fit, so the end has to be compared:
    // "12x" would otherwise pass as 12. A value beyond 32 bits sets the error.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "msg.AREA.NUMBER.DATE" into *target; false when it is not of that form.
bool ParseBoardLeft(std::string_view left, IdTarget *target) {
    // Four parts are cut off in turn: "msg.3.17.5f" gives area 3, number 17 and date 0x5f. A
    // missing part comes out empty and fails in Number; further text after the fourth stays in
    // `left` and is refused below.
    std::string_view parts[4];
    for (std::string_view &part : parts) {
        const size_t dot = left.find('.');
        part = left.substr(0, dot);
        left = dot == std::string_view::npos ? std::string_view() : left.substr(dot + 1);
    }
    uint32_t area = 0;
    if (parts[0] != "msg" || !left.empty() || !Number(parts[1], &area) ||
        !Number(parts[2], &target->number) || !Number(parts[3], &target->date_written, 16)) {
        return false;
    }
    target->area = static_cast<int>(area);
    // The kind is set last, so a failed parse still reads as None even if number or date has been
    // written.
    target->kind = IdTarget::Kind::Board;
    return true;
}

}  // namespace

bool LooksLikeMessageId(std::string_view id) {
    // The shortest one possible, "<a@b>", has five characters.
    if (id.size() < 5 || id.size() > kLongestMessageId || id.front() != '<' || id.back() != '>') {
        return false;
    }
    const std::string_view inside = id.substr(1, id.size() - 2);
    const size_t at = inside.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == inside.size()) return false;
    for (char c : inside) {
        // A byte above 127 is refused whether char is signed or not: it is either negative, and so
        // below the blank, or greater than "~".
        if (c <= ' ' || c > '~' || c == '<' || c == '>') return false;
    }
    return true;
}

std::string MessageIdOfMsgid(const config::System &system, std::string_view msgid) {
    // The last blank is the border, so an origin may contain blanks itself; they are escaped as
    // %20 and come back unchanged.
    const size_t blank = msgid.rfind(' ');
    if (blank == std::string_view::npos || blank == 0 || blank + 1 == msgid.size()) {
        return HashedId(system, msgid);
    }
    std::string id = "<";
    id += Escaped(msgid.substr(blank + 1));
    id += '@';
    id += Escaped(msgid.substr(0, blank));
    id += '>';
    // The length is known only after escaping, which can make a byte three characters long.
    return id.size() <= kLongestMessageId ? id : HashedId(system, msgid);
}

std::string MessageId(const config::System &system, const config::Area &area,
                      const msgbase::Message &message) {
    if (!message.msgid.empty()) return MessageIdOfMsgid(system, message.msgid);
    return "<msg." + std::to_string(area.number) + "." + std::to_string(message.number) + "." +
           Hex(message.date_written) + "@" + BoardPart(system) + ">";
}

IdTarget ParseMessageId(std::string_view id) {
    IdTarget target;
    if (!LooksLikeMessageId(id)) return target;
    const std::string_view inside = id.substr(1, id.size() - 2);
    const size_t at = inside.find('@');
    const std::string_view left = inside.substr(0, at), right = inside.substr(at + 1);
    if (left.starts_with("msg.")) {
        // The result can be ignored: if the left part is malformed, the kind is still None.
        ParseBoardLeft(left, &target);
        return target;
    }
    if (left.starts_with("h.")) {
        // The hash itself is not checked here; a malformed one simply matches no message when
        // compared.
        target.kind = IdTarget::Kind::Compare;
        return target;
    }
    std::string serial, origin;
    if (Unescaped(left, &serial) && Unescaped(right, &origin) && !serial.empty() &&
        !origin.empty()) {
        target.kind = IdTarget::Kind::Msgid;
        // The parts change places again: "<5f@2%3A1/1>" has serial "5f" and origin "2:1/1", which
        // gives the MSGID "2:1/1 5f".
        target.msgid = origin + " " + serial;
    }
    return target;
}

}  // namespace nntp
