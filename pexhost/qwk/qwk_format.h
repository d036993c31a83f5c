// qwk_format.h - the byte layouts of an offline mail packet (QWK) and its reply packet,
// described once.
//
// A packet BBSID.QWK is a zip holding CONTROL.DAT (the board and its conferences, CR LF text),
// MESSAGES.DAT (128-byte blocks: the producer's block, then each message as a header block and
// its text in as many blocks as it takes, lines ending in 0xE3, the last block padded with
// blanks), one NNN.NDX per conference and PERSONAL.NDX (5-byte records pointing at a message's
// header block), DOOR.ID (what the door takes back) and, for readers of the extended format,
// TOREADER.EXT. A reply packet BBSID.REP holds BBSID.MSG: a first block that names the board,
// then replies in the same header and text blocks, and TODOOR.EXT where the reader wrote one.
// Texts are CP437. Numbers in the header are ASCII, left-aligned and padded with blanks; the
// conference and the logical number are little-endian 16-bit words. An index record's block
// number is a single-precision float of the old BASIC (MKS$): exponent byte last, bias 128,
// the mantissa's hidden bit at the top of its 24 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qwk {

inline constexpr size_t kBlock = 128;
inline constexpr char kLineEnd = '\xE3';       // ends every line of a text
inline constexpr uint8_t kActive = 0xE1;        // a header's active mark
inline constexpr uint8_t kKilled = 0xE2;        // a message to be deleted
inline constexpr size_t kFieldLength = 25;      // to, from and subject in the header
inline constexpr int kFirstMessageBlock = 2;    // blocks counted from 1; 1 is the producer's

#pragma pack(push, 1)

// The header block of a message in MESSAGES.DAT and of a reply in BBSID.MSG.
struct MessageHeader {
    char status;          // ' ' public, '-' public read, '+' private, '*' private read, ...
    char number[7];       // the message's number; in a reply, its conference
    char date[8];         // MM-DD-YY
    char time[5];         // HH:MM
    char to[kFieldLength];
    char from[kFieldLength];
    char subject[kFieldLength];
    char password[12];    // unused, blanks
    char reference[8];    // the message this one answers, blanks for none
    char blocks[6];       // blocks of the message, this one included
    uint8_t active;       // kActive or kKilled
    uint8_t conference[2];
    uint8_t logical[2];   // the message's place in the packet, from 1
    char tagline;         // '*' when a network's tag line ends the text, else a blank
};

// A record of NNN.NDX and PERSONAL.NDX.
struct IndexRecord {
    uint8_t block[4];     // the header's block number in MESSAGES.DAT (MKS$)
    uint8_t conference;   // its conference's low byte
};

#pragma pack(pop)

static_assert(offsetof(MessageHeader, status) == 0);
static_assert(offsetof(MessageHeader, number) == 1);
static_assert(offsetof(MessageHeader, date) == 8);
static_assert(offsetof(MessageHeader, time) == 16);
static_assert(offsetof(MessageHeader, to) == 21);
static_assert(offsetof(MessageHeader, from) == 46);
static_assert(offsetof(MessageHeader, subject) == 71);
static_assert(offsetof(MessageHeader, password) == 96);
static_assert(offsetof(MessageHeader, reference) == 108);
static_assert(offsetof(MessageHeader, blocks) == 116);
static_assert(offsetof(MessageHeader, active) == 122);
static_assert(offsetof(MessageHeader, conference) == 123);
static_assert(offsetof(MessageHeader, logical) == 125);
static_assert(offsetof(MessageHeader, tagline) == 127);
static_assert(sizeof(MessageHeader) == kBlock);
static_assert(offsetof(IndexRecord, block) == 0);
static_assert(offsetof(IndexRecord, conference) == 4);
static_assert(sizeof(IndexRecord) == 5);

// The status bytes of a header. Private ones (their message for its addressee only) are
// kPrivate, kPrivateRead and the two to the sysop; kPublic and kPublicRead are public.
inline constexpr char kPublic = ' ';
inline constexpr char kPublicRead = '-';
inline constexpr char kPrivate = '+';
inline constexpr char kPrivateRead = '*';
inline constexpr char kToSysop = '~';
inline constexpr char kToSysopRead = '`';

// The files of a packet and of a reply packet (the archive's names are matched ignoring case).
inline constexpr const char *kControlFile = "CONTROL.DAT";
inline constexpr const char *kMessagesFile = "MESSAGES.DAT";
inline constexpr const char *kPersonalIndex = "PERSONAL.NDX";
inline constexpr const char *kDoorFile = "DOOR.ID";
inline constexpr const char *kToReaderFile = "TOREADER.EXT";
inline constexpr const char *kToDoorFile = "TODOOR.EXT";
inline constexpr const char *kPacketEnd = ".QWK";
inline constexpr const char *kReplyPacketEnd = ".REP";
inline constexpr const char *kRepliesEnd = ".MSG";

// The extended format's lines at the start of a text that carry a field too long for the
// header; a blank line ends them.
inline constexpr const char *kToLine = "To: ";
inline constexpr const char *kFromLine = "From: ";
inline constexpr const char *kSubjectLine = "Subject: ";

}  // namespace qwk
