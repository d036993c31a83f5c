// records.h - byte layouts of the records the host shares with plug-ins.
//
// Each record is a packed structure whose field offsets are checked at compile time. Fields the
// plug-ins read keep the offsets plug-ins have always used; fields that are the host's own sit in
// bytes no plug-in reads and are marked "host". Texts are zero-terminated CP437.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The caller's user record (data block entry 0), 1024 bytes. The host keeps no password hash
// here: the plug-ins never need it, so it stays in the host's user store.
struct PexUserRecord {
    uint32_t user_id;      // host: the user's number in the user store
    char name[36];         // +0x004
    char alias[36];        // +0x028
    uint16_t level;        // host: security level
    uint32_t access_flags; // host: flags A..Z = bits 0..25, 1..6 = bits 26..31
    uint8_t reserved1[0x260 - 0x052];
    uint32_t flag_word; // +0x260; bit of value 2 set: the host-defined function 23 is not run
    uint8_t reserved2[0x382 - 0x264];
    uint16_t current_area; // +0x382
    uint8_t reserved3[0x3AB - 0x384];
    uint16_t current_group; // +0x3AB, 0 = all groups
    uint8_t reserved4[1024 - 0x3AD];
};

// The system configuration record (data block entry 15).
struct PexSystemConfig {
    uint16_t zone, net, node, point; // host: the system's FidoNet address
    uint8_t reserved1[0x051 - 0x008];
    char sysop_name[36]; // +0x051
    uint8_t reserved2[0x507 - 0x075];
    char plugin_dir[67]; // +0x507, DOS path ending with a backslash
    char system_name[54]; // +0x54A
    uint8_t reserved3[0x600 - 0x580];
};

// Host message attribute bits (message record +0x92).
enum PexMessageAttribute : uint32_t {
    PEX_MSG_PRIVATE = 0x0001,
    PEX_MSG_RECEIVED = 0x0002, // read by its addressee
    PEX_MSG_LOCAL = 0x0004,    // written on this system
    PEX_MSG_SENT = 0x0008,     // exported by the tosser
    PEX_MSG_IN_TRANSIT = 0x0010,
    PEX_MSG_KILL_SENT = 0x0020,
    PEX_MSG_HOLD = 0x0040,
    PEX_MSG_DIRECT = 0x0080,
    PEX_MSG_FILE_REQUEST = 0x0100,
    PEX_MSG_CRASH = 0x0200,
    PEX_MSG_FILE_ATTACH = 0x0400,
    PEX_MSG_ECHOMAIL = 0x0800,
    PEX_MSG_NETMAIL = 0x1000,
    PEX_MSG_LOCKED = 0x2000,
    PEX_MSG_RECEIPT_REQUEST = 0x4000
};

// A message as the host hands it out, 192 bytes.
struct PexMessageRecord {
    int32_t number;    // +0x00, the message number shown
    int32_t key;       // +0x04, the value by which the message is read again
    char from[36];     // +0x08
    char to[36];       // +0x2C
    char subject[66];  // +0x50
    uint32_t attributes; // +0x92, PexMessageAttribute bits
    uint8_t day;       // +0x96, 1..31
    uint8_t month;     // +0x97, 1..12
    uint8_t year;      // +0x98, counted from 1900
    uint8_t hour, minute, second; // host: time of writing
    int32_t reply_first; // host: number of the first reply to this message, 0 if none
    int32_t reply_next;  // host: number of the next reply to the same message, 0 if none
    uint16_t area;       // host: the area the record was read from
    uint8_t reserved1[0xAA - 0xA6];
    uint16_t from_zone, from_net, from_node, from_point; // +0xAA
    uint16_t to_zone, to_net, to_node, to_point;         // +0xB2
    uint16_t reserved2;
    int32_t reply_to; // +0xBC, number of the message this one replies to, 0 if none
};

// Area kinds (area record +0x55).
enum PexAreaKind : uint8_t { PEX_AREA_LOCAL = 0, PEX_AREA_NETMAIL = 1, PEX_AREA_ECHOMAIL = 2 };

// A message area, 500 bytes: one record of MESSAGES.PB, and what the host's area read fills.
struct PexAreaRecord {
    uint16_t number;   // host: the area number (its record position, from 1)
    uint16_t reserved1;
    char name[81];     // +0x04, empty = record not in use
    uint8_t kind;      // +0x55, PexAreaKind
    char echo_tag[60]; // host: the FidoNet area tag of an echomail area
    uint8_t reserved2[0xAA - 0x92];
    int16_t read_level;   // +0xAA
    uint32_t read_flags;  // +0xAC
    uint8_t reserved3[0xB4 - 0xB0];
    int16_t write_level;  // +0xB4
    uint32_t write_flags; // +0xB6
    uint8_t base_type;    // host: 1 = JAM
    uint8_t reserved4;
    char base_path[128];  // host: the JAM base path (without extension), as the system names it
    uint8_t reserved5[0x17E - 0x13C];
    uint8_t groups[4];    // +0x17E, 0 = free slot
    uint8_t all_groups;   // +0x182, 1 = the area belongs to every group
    uint8_t reserved6[500 - 0x183];
};

// A message group, 100 bytes: one record of MGROUPS.PB.
struct PexGroupRecord {
    char name[80];   // +0x00, empty = record not in use
    int16_t level;   // +0x50
    uint32_t flags;  // +0x52
    uint8_t reserved[100 - 0x56];
};

#pragma pack(pop)

static_assert(sizeof(PexUserRecord) == 1024);
static_assert(offsetof(PexUserRecord, name) == 0x04);
static_assert(offsetof(PexUserRecord, alias) == 0x28);
static_assert(offsetof(PexUserRecord, level) == 0x4C);
static_assert(offsetof(PexUserRecord, access_flags) == 0x4E);
static_assert(offsetof(PexUserRecord, flag_word) == 0x260);
static_assert(offsetof(PexUserRecord, current_area) == 0x382);
static_assert(offsetof(PexUserRecord, current_group) == 0x3AB);

static_assert(sizeof(PexSystemConfig) == 0x600);
static_assert(offsetof(PexSystemConfig, sysop_name) == 0x51);
static_assert(offsetof(PexSystemConfig, plugin_dir) == 0x507);
static_assert(offsetof(PexSystemConfig, system_name) == 0x54A);

static_assert(sizeof(PexMessageRecord) == 192);
static_assert(offsetof(PexMessageRecord, number) == 0x00);
static_assert(offsetof(PexMessageRecord, key) == 0x04);
static_assert(offsetof(PexMessageRecord, from) == 0x08);
static_assert(offsetof(PexMessageRecord, to) == 0x2C);
static_assert(offsetof(PexMessageRecord, subject) == 0x50);
static_assert(offsetof(PexMessageRecord, attributes) == 0x92);
static_assert(offsetof(PexMessageRecord, day) == 0x96);
static_assert(offsetof(PexMessageRecord, month) == 0x97);
static_assert(offsetof(PexMessageRecord, year) == 0x98);
static_assert(offsetof(PexMessageRecord, from_zone) == 0xAA);
static_assert(offsetof(PexMessageRecord, from_point) == 0xB0);
static_assert(offsetof(PexMessageRecord, to_zone) == 0xB2);
static_assert(offsetof(PexMessageRecord, to_point) == 0xB8);
static_assert(offsetof(PexMessageRecord, reply_to) == 0xBC);

static_assert(sizeof(PexAreaRecord) == 500);
static_assert(offsetof(PexAreaRecord, name) == 0x04);
static_assert(offsetof(PexAreaRecord, kind) == 0x55);
static_assert(offsetof(PexAreaRecord, read_level) == 0xAA);
static_assert(offsetof(PexAreaRecord, read_flags) == 0xAC);
static_assert(offsetof(PexAreaRecord, write_level) == 0xB4);
static_assert(offsetof(PexAreaRecord, write_flags) == 0xB6);
static_assert(offsetof(PexAreaRecord, groups) == 0x17E);
static_assert(offsetof(PexAreaRecord, all_groups) == 0x182);

static_assert(sizeof(PexGroupRecord) == 100);
static_assert(offsetof(PexGroupRecord, level) == 0x50);
static_assert(offsetof(PexGroupRecord, flags) == 0x52);
