// jam_format.h - the byte layouts of a JAM message base, described once.
//
// A base NAME is four files: NAME.JHR (a 1024-byte header info block, then variable-length
// message headers), NAME.JDT (the texts back to back), NAME.JDX (8 bytes a message: UserCRC of
// the addressee, offset of its header in .JHR) and NAME.JLR (16 bytes a reader: what that reader
// has read). Index record i is message BaseMsgNum + i. All integers are little-endian and packed;
// dates are 32-bit seconds since 1970 in local time. The structures below are the on-disk bytes
// (the host is little-endian, checked below); offsets are checked at compile time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jam {

static_assert(std::endian::native == std::endian::little, "JAM records are read in place");

inline constexpr char kSignature[4] = {'J', 'A', 'M', '\0'};
inline constexpr uint32_t kNone = 0xFFFFFFFFu; // absent CRC, or an index record without header

#pragma pack(push, 1)

// .JHR offset 0.
struct HeaderInfo {
    char signature[4];
    uint32_t date_created;
    uint32_t mod_counter;  // +1 on every change
    uint32_t active_msgs;  // messages not deleted
    uint32_t password_crc; // kNone = no password
    uint32_t base_msg_num; // number of index record 0
    uint8_t reserved[1000];
};

// A message header: these 76 bytes, then subfield_len bytes of subfields.
struct MessageHeader {
    char signature[4];
    uint16_t revision; // 1
    uint16_t reserved_word;
    uint32_t subfield_len;
    uint32_t times_read;
    uint32_t msgid_crc;
    uint32_t reply_crc;
    uint32_t reply_to;
    uint32_t reply_1st;
    uint32_t reply_next;
    uint32_t date_written;
    uint32_t date_received;
    uint32_t date_processed;
    uint32_t message_number;
    uint32_t attribute;
    uint32_t attribute2;
    uint32_t txt_offset;
    uint32_t txt_len;
    uint32_t password_crc;
    uint32_t cost;
};

// Each subfield: this, then dat_len bytes without terminator.
struct SubfieldHeader {
    uint16_t lo_id;
    uint16_t hi_id; // 0
    uint32_t dat_len;
};

// .JDX, one per message number.
struct IndexRecord {
    uint32_t user_crc;   // Crc(addressee)
    uint32_t hdr_offset; // into .JHR; kNone (with user_crc kNone) = no header
};

// .JLR, one per reader, in no particular order.
struct LastReadRecord {
    uint32_t user_crc;      // Crc(the reader's name)
    uint32_t user_id;       // the writing program's id of the reader
    uint32_t last_read_msg; // the reader's lastread: the last message read
    uint32_t high_read_msg; // the highest message read
};

#pragma pack(pop)

static_assert(sizeof(HeaderInfo) == 1024);
static_assert(offsetof(HeaderInfo, mod_counter) == 8);
static_assert(offsetof(HeaderInfo, active_msgs) == 12);
static_assert(offsetof(HeaderInfo, password_crc) == 16);
static_assert(offsetof(HeaderInfo, base_msg_num) == 20);
static_assert(offsetof(HeaderInfo, reserved) == 24);

static_assert(sizeof(MessageHeader) == 76);
static_assert(offsetof(MessageHeader, revision) == 4);
static_assert(offsetof(MessageHeader, subfield_len) == 8);
static_assert(offsetof(MessageHeader, times_read) == 12);
static_assert(offsetof(MessageHeader, msgid_crc) == 16);
static_assert(offsetof(MessageHeader, reply_crc) == 20);
static_assert(offsetof(MessageHeader, reply_to) == 24);
static_assert(offsetof(MessageHeader, reply_1st) == 28);
static_assert(offsetof(MessageHeader, reply_next) == 32);
static_assert(offsetof(MessageHeader, date_written) == 36);
static_assert(offsetof(MessageHeader, date_received) == 40);
static_assert(offsetof(MessageHeader, date_processed) == 44);
static_assert(offsetof(MessageHeader, message_number) == 48);
static_assert(offsetof(MessageHeader, attribute) == 52);
static_assert(offsetof(MessageHeader, attribute2) == 56);
static_assert(offsetof(MessageHeader, txt_offset) == 60);
static_assert(offsetof(MessageHeader, txt_len) == 64);
static_assert(offsetof(MessageHeader, password_crc) == 68);
static_assert(offsetof(MessageHeader, cost) == 72);

static_assert(sizeof(SubfieldHeader) == 8);
static_assert(offsetof(SubfieldHeader, dat_len) == 4);
static_assert(sizeof(IndexRecord) == 8);
static_assert(offsetof(IndexRecord, hdr_offset) == 4);
static_assert(sizeof(LastReadRecord) == 16);
static_assert(offsetof(LastReadRecord, user_id) == 4);
static_assert(offsetof(LastReadRecord, last_read_msg) == 8);
static_assert(offsetof(LastReadRecord, high_read_msg) == 12);

// Subfield LoIDs.
enum Subfield : uint16_t {
    kOAddress = 0,
    kDAddress = 1,
    kSenderName = 2,
    kReceiverName = 3,
    kMsgId = 4,
    kReplyId = 5,
    kSubject = 6,
    kPid = 7,
    kTrace = 8,
    kFtsKludge = 2000, // any other kludge, without the ^A
    kSeenBy = 2001,
    kPath = 2002,
    kFlags = 2003,
    kTzUtc = 2004,
};

// Message attribute bits.
enum Attribute : uint32_t {
    kLocal = 0x00000001,
    kInTransit = 0x00000002,
    kPrivate = 0x00000004,
    kRead = 0x00000008,
    kSent = 0x00000010,
    kKillSent = 0x00000020,
    kArchiveSent = 0x00000040,
    kHold = 0x00000080,
    kCrash = 0x00000100,
    kImmediate = 0x00000200,
    kDirect = 0x00000400,
    kGate = 0x00000800,
    kFileRequest = 0x00001000,
    kFileAttach = 0x00002000,
    kTruncFile = 0x00004000,
    kKillFile = 0x00008000,
    kReceiptReq = 0x00010000,
    kConfirmReq = 0x00020000,
    kOrphan = 0x00040000,
    kFpu = 0x00400000,
    kTypeLocal = 0x00800000,
    kTypeEcho = 0x01000000,
    kTypeNet = 0x02000000,
    kNoDisp = 0x20000000,
    kLocked = 0x40000000,
    kDeleted = 0x80000000,
};

// JAM's CRC-32 of names and ids: reflected, polynomial EDB88320, start FFFFFFFF, no final XOR,
// over the text with A-Z folded to lower case. Crc("All") == 0xC4E78E22.
uint32_t Crc(std::string_view text);

} // namespace jam
