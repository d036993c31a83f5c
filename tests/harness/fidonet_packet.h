// fidonet_packet.h - a small reader of FidoNet type-2 packets (FTS-0001), to see what the
// tosser sent.
//
// A packet is a 58-byte header, then packed messages (a 14-byte fixed part, the 20-byte date
// field, then to, from, subject and text, each ending in NUL), then two zero bytes. An echomail's
// text starts with its "AREA:" line; kludge lines start with ^A; lines end with CR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packet {

#pragma pack(push, 1)
struct Header {
    uint16_t orig_node, dest_node, year, month, day, hour, minute, second, baud, type;
    uint16_t orig_net, dest_net;
    uint8_t product_low, revision_major;
    char password[8];
    uint16_t qm_orig_zone, qm_dest_zone;
    uint8_t fill[20];
};
struct MessageFixed {
    uint16_t type, orig_node, dest_node, orig_net, dest_net, attribute, cost;
};
#pragma pack(pop)
static_assert(sizeof(Header) == 58);
static_assert(sizeof(MessageFixed) == 14);

struct Message {
    MessageFixed fixed{};
    std::string date, to, from, subject, text;
    std::string area;                 // from the AREA line, empty for netmail
    std::vector<std::string> kludges; // ^A lines without the ^A
    std::vector<std::string> lines;   // the other lines of the text, after the AREA line
};

struct Packet {
    Header header{};
    std::vector<Message> messages;
};

// Decodes a whole packet; false and *error when it is not one or ends early.
bool Decode(const std::string &bytes, Packet *out, std::string *error);

} // namespace packet
