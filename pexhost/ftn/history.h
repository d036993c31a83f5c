// history.h - the messages the board has seen, for the duplicate check and the reply links.
//
// A ring of the last N keys (N = [ftn] dupe_history) in "<system>/ftn/history": a 16-byte header,
// then N records of 16 bytes (key, the message's number in its area, a sequence number that
// says which record is the newest). A key is a hash of the area ("scope": the echo tag, or the
// netmail's) with the message's MSGID, or, for one without, its sender, addressee, subject,
// date and text. Memory is the ring and a table of it, allocated whole when it opens: what a
// toss takes does not grow with what it tosses. Every record is written as it is added; the
// next add after the oldest overwrites it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/msgbase/msgbase.h"

namespace ftn {

// The scope of netmail keys (an echo tag never holds a control byte).
inline constexpr const char *kNetmailScope = "\x01netmail";

#pragma pack(push, 1)
struct HistoryHeader {
    char magic[8];
    uint32_t version;
    uint32_t capacity;
};
struct HistoryRecord {
    uint64_t key;      // 0: empty
    uint32_t number;   // the message's number in its area; 0 when it is in none
    uint32_t sequence; // the highest is the newest
};
#pragma pack(pop)
static_assert(sizeof(HistoryHeader) == 16);
static_assert(offsetof(HistoryHeader, capacity) == 12);
static_assert(sizeof(HistoryRecord) == 16);
static_assert(offsetof(HistoryRecord, number) == 8);
static_assert(offsetof(HistoryRecord, sequence) == 12);

struct History {
    int fd = -1;
    std::filesystem::path path;
    std::vector<HistoryRecord> ring;
    std::vector<uint32_t> table; // ring index + 1 by key, open addressing; 0: free
    uint32_t next = 0;           // the ring record the next add takes
    uint32_t sequence = 0;       // the next add's sequence number
    History() = default;
    History(const History &) = delete;
    History &operator=(const History &) = delete;
    ~History();
};

// Opens (or makes) the history file for `capacity` messages; one of another capacity is
// carried over, its newest records first. False with *error.
bool OpenHistory(const std::filesystem::path &path, uint32_t capacity, History *history,
                 std::string *error);

// The key of a message in its scope (see above).
uint64_t MessageKey(std::string_view scope, std::string_view msgid, std::string_view from,
                    std::string_view to, std::string_view subject, uint32_t date,
                    std::string_view text);
// The key of a message already in a base, in the scope; 0 when its text cannot be read.
uint64_t StoredKey(msgbase::Base &base, const msgbase::Message &message, std::string_view scope);
// The key a reply's REPLY kludge looks for: that of the message whose MSGID it names.
uint64_t MsgIdKey(std::string_view scope, std::string_view msgid);

// Whether the key is there; *number the message it was stored as.
bool Seen(const History &history, uint64_t key, uint32_t *number);
// Adds the key (or gives it the newer number); false with *error when it cannot be written.
bool Remember(History &history, uint64_t key, uint32_t number, std::string *error);
// Writes the file through to the disk.
bool SyncHistory(History &history, std::string *error);

} // namespace ftn
