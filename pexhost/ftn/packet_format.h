// packet_format.h - the byte layouts of a FidoNet mail packet, described once.
//
// A packet is a 58-byte header, then packed messages one after the other, then two zero bytes.
// The header comes in three forms that share their first 26 bytes' meaning in part: type 2
// (the original one, without points), type 2+ (a capability word at 44 and its byte-swapped
// copy at 40 say so; zones and points at 46 to 53; a point's packet may give net -1 with the
// real net at 38) and type 2.2 (the word at 16 is 2: points at 4 and 6, domains at 38 and 46,
// no date). A packed message is 14 bytes, then its date (20 bytes, ending in NUL), then the
// addressee, the sender, the subject and the text, each ending in NUL. All integers are
// little-endian; the structures are the bytes (the host is little-endian, checked below).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace ftn {

static_assert(std::endian::native == std::endian::little, "packet records are read in place");

inline constexpr uint16_t kPacketType = 2;
inline constexpr uint16_t kMessageType = 2;
inline constexpr uint16_t kSubVersion22 = 2;    // at offset 16 of a type 2.2 header
inline constexpr uint16_t kCapability2Plus = 1; // the 2+ bit of the capability word
inline constexpr uint16_t kPointNet = 0xFFFF;   // a 2+ point's net, its real one in aux_net
inline constexpr uint8_t kNoProductCode = 0xFE; // the product code of a program without one

#pragma pack(push, 1)

// Type 2 and 2+ header.
struct PacketHeader {
    uint16_t orig_node;
    uint16_t dest_node;
    uint16_t year;   // four digits
    uint16_t month;  // 0 to 11
    uint16_t day;    // 1 to 31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t baud;   // 0
    uint16_t type;   // kPacketType
    uint16_t orig_net;
    uint16_t dest_net;
    uint8_t product_low;
    uint8_t revision_major;
    char password[8]; // NUL-padded, not always NUL-ended
    uint16_t q_orig_zone;
    uint16_t q_dest_zone;
    // 2+ from here; zero in a plain type 2 header.
    uint16_t aux_net;
    uint16_t capability_valid; // capability_word with its bytes swapped
    uint8_t product_high;
    uint8_t revision_minor;
    uint16_t capability_word;
    uint16_t orig_zone;
    uint16_t dest_zone;
    uint16_t orig_point;
    uint16_t dest_point;
    uint32_t product_data;
};

// Type 2.2 header.
struct PacketHeader22 {
    uint16_t orig_node;
    uint16_t dest_node;
    uint16_t orig_point;
    uint16_t dest_point;
    uint8_t reserved[8];
    uint16_t sub_version; // kSubVersion22
    uint16_t type;        // kPacketType
    uint16_t orig_net;
    uint16_t dest_net;
    uint8_t product_code;
    uint8_t revision;
    char password[8];
    uint16_t orig_zone;
    uint16_t dest_zone;
    char orig_domain[8];
    char dest_domain[8];
    uint32_t product_data;
};

// The fixed part of a packed message; the date field follows it.
struct PackedMessage {
    uint16_t type; // kMessageType; 0 ends the packet
    uint16_t orig_node;
    uint16_t dest_node;
    uint16_t orig_net;
    uint16_t dest_net;
    uint16_t attribute; // Attribute bits
    uint16_t cost;
};

#pragma pack(pop)

static_assert(sizeof(PacketHeader) == 58);
static_assert(offsetof(PacketHeader, year) == 4);
static_assert(offsetof(PacketHeader, baud) == 16);
static_assert(offsetof(PacketHeader, type) == 18);
static_assert(offsetof(PacketHeader, orig_net) == 20);
static_assert(offsetof(PacketHeader, dest_net) == 22);
static_assert(offsetof(PacketHeader, product_low) == 24);
static_assert(offsetof(PacketHeader, password) == 26);
static_assert(offsetof(PacketHeader, q_orig_zone) == 34);
static_assert(offsetof(PacketHeader, q_dest_zone) == 36);
static_assert(offsetof(PacketHeader, aux_net) == 38);
static_assert(offsetof(PacketHeader, capability_valid) == 40);
static_assert(offsetof(PacketHeader, product_high) == 42);
static_assert(offsetof(PacketHeader, capability_word) == 44);
static_assert(offsetof(PacketHeader, orig_zone) == 46);
static_assert(offsetof(PacketHeader, dest_zone) == 48);
static_assert(offsetof(PacketHeader, orig_point) == 50);
static_assert(offsetof(PacketHeader, dest_point) == 52);
static_assert(offsetof(PacketHeader, product_data) == 54);

static_assert(sizeof(PacketHeader22) == 58);
static_assert(offsetof(PacketHeader22, orig_point) == 4);
static_assert(offsetof(PacketHeader22, dest_point) == 6);
static_assert(offsetof(PacketHeader22, sub_version) == 16);
static_assert(offsetof(PacketHeader22, type) == 18);
static_assert(offsetof(PacketHeader22, orig_net) == 20);
static_assert(offsetof(PacketHeader22, password) == 26);
static_assert(offsetof(PacketHeader22, orig_zone) == 34);
static_assert(offsetof(PacketHeader22, orig_domain) == 38);
static_assert(offsetof(PacketHeader22, dest_domain) == 46);
static_assert(offsetof(PacketHeader22, product_data) == 54);

static_assert(sizeof(PackedMessage) == 14);
static_assert(offsetof(PackedMessage, orig_node) == 2);
static_assert(offsetof(PackedMessage, dest_node) == 4);
static_assert(offsetof(PackedMessage, orig_net) == 6);
static_assert(offsetof(PackedMessage, dest_net) == 8);
static_assert(offsetof(PackedMessage, attribute) == 10);
static_assert(offsetof(PackedMessage, cost) == 12);

// The date field and the longest names and subject, each with its NUL.
inline constexpr size_t kDateField = 20;
inline constexpr size_t kNameField = 36;
inline constexpr size_t kSubjectField = 72;

// A packed message's attribute bits.
enum Attribute : uint16_t {
    kPrivate = 0x0001,
    kCrash = 0x0002,
    kReceived = 0x0004,
    kSent = 0x0008,
    kFileAttached = 0x0010,
    kInTransit = 0x0020,
    kOrphan = 0x0040,
    kKillSent = 0x0080,
    kLocal = 0x0100,
    kHold = 0x0200,
    kFileRequest = 0x0800,
    kReturnReceiptRequest = 0x1000,
    kIsReturnReceipt = 0x2000,
    kAuditRequest = 0x4000,
};

} // namespace ftn
