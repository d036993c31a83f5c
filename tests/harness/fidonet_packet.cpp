// fidonet_packet.cpp - decoding FidoNet type-2 packets (see fidonet_packet.h).
#include "tests/harness/fidonet_packet.h"

#include <cstring>

namespace packet {

namespace {

// The NUL-terminated field at *pos (at most max bytes before the NUL when max > 0).
bool TakeField(const std::string &b, size_t *pos, size_t max, std::string *out) {
    // The NUL is not counted against max, so a date of 19 characters fills its 20 bytes exactly.
    // On failure *pos and *out stay as they were.
    size_t end = b.find('\0', *pos);
    if (end == std::string::npos || (max > 0 && end - *pos > max)) return false;
    *out = b.substr(*pos, end - *pos);
    *pos = end + 1;
    return true;
}

// Text made of "AREA:PEX", CR, ^A and "MSGID: 1", CR, "Hello", CR gives area "PEX", kludge "MSGID:
// 1" and line "Hello". A CR at the very end opens no further line, but empty lines in between are
// kept.
void SplitText(Message *m) {
    size_t start = 0;
    bool first = true;
    while (start < m->text.size()) {
        size_t end = m->text.find('\r', start);
        if (end == std::string::npos) end = m->text.size();
        std::string line = m->text.substr(start, end - start);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // Only the very first line can name the area; a later "AREA:" is ordinary text.
        if (first && line.rfind("AREA:", 0) == 0) {
            m->area = line.substr(5);
        } else if (!line.empty() && line[0] == '\x01') {
            m->kludges.push_back(line.substr(1));
        } else {
            m->lines.push_back(line);
        }
        first = false;
        start = end + 1;
    }
}

} // namespace

bool Decode(const std::string &b, Packet *out, std::string *error) {
    if (b.size() < sizeof(Header)) {
        *error = "shorter than a packet header";
        return false;
    }
    std::memcpy(&out->header, b.data(), sizeof(Header));
    if (out->header.type != 2) {
        *error = "packet type " + std::to_string(out->header.type);
        return false;
    }
    size_t pos = sizeof(Header);
    for (;;) {
        if (pos + 2 > b.size()) {
            *error = "packet ends without its terminating zero";
            return false;
        }
        uint16_t type;
        // Copied out because pos may be odd; pos stays put, since MessageFixed begins with this
        // same type.
        std::memcpy(&type, b.data() + pos, 2);
        if (type == 0) return true;
        // Covers the fixed part and the 20-byte date field, so the memcpy below stays inside b;
        // TakeField bounds the later fields itself.
        if (type != 2 || pos + sizeof(MessageFixed) + 20 > b.size()) {
            *error = "bad packed message at " + std::to_string(pos);
            return false;
        }
        Message m;
        std::memcpy(&m.fixed, b.data() + pos, sizeof(MessageFixed));
        pos += sizeof(MessageFixed);
        if (!TakeField(b, &pos, 19, &m.date) || !TakeField(b, &pos, 35, &m.to) ||
            !TakeField(b, &pos, 35, &m.from) || !TakeField(b, &pos, 71, &m.subject) ||
            !TakeField(b, &pos, 0, &m.text)) {
            *error = "packed message fields run past the end";
            return false;
        }
        SplitText(&m);
        out->messages.push_back(std::move(m));
    }
}

} // namespace packet
