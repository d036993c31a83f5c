// journal.h - how far the toss of the packet in hand has come (toss.h), in
// "<system>/ftn/toss-journal": one record, rewritten in place after every message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ftn {

#pragma pack(push, 1)
struct JournalRecord {
    char magic[8];
    uint64_t packet_size;    // the packet in hand: its size and hash
    uint8_t packet_hash[16];
    uint32_t done;           // its messages tossed, from the first
    uint32_t pending_area;   // the area the next one is being written into; 0: none
    uint32_t pending_from;   // that base's next number before the write
    uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(JournalRecord) == 48);
static_assert(offsetof(JournalRecord, packet_size) == 8);
static_assert(offsetof(JournalRecord, packet_hash) == 16);
static_assert(offsetof(JournalRecord, done) == 32);
static_assert(offsetof(JournalRecord, pending_area) == 36);
static_assert(offsetof(JournalRecord, pending_from) == 40);

struct Journal {
    int fd = -1;
    std::filesystem::path path;
    JournalRecord record{};
    Journal() = default;
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;
    ~Journal();
};

// Opens (or makes) the journal; false with *error.
bool OpenJournal(const std::filesystem::path &path, Journal *journal, std::string *error);
// The packet's identity: its size and a hash of its bytes; false with *error.
bool PacketIdentity(const std::filesystem::path &packet, uint64_t *size, uint8_t hash[16],
                    std::string *error);
// Starts on a packet: the record is kept when it is of this packet (a toss stopped half way),
// else begun anew; true when it was kept.
bool Resume(Journal &journal, uint64_t size, const uint8_t hash[16]);
// Writes the record as it stands; false with *error.
bool WriteJournal(Journal &journal, std::string *error);
// Forgets the packet (it is tossed).
bool ClearJournal(Journal &journal, std::string *error);

} // namespace ftn
