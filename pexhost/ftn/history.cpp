// history.cpp - the ring of seen messages and its table (history.h).
#include "pexhost/ftn/history.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace ftn {

namespace {

constexpr char kMagic[8] = {'P', 'E', 'X', 'H', 'I', 'S', 'T', '\0'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHashBytes = crypto_generichash_BYTES_MIN;

// Slots count from 0 straight after the header, so slot 2 starts at byte 16 + 2 * 16 = 48.
uint64_t RecordAt(uint64_t slot) { return sizeof(HistoryHeader) + slot * sizeof(HistoryRecord); }

// Works as a remainder only because Allocate makes the table size a power of two: a table of 2048
// gives the mask 2047.
uint32_t Mask(const History &h) { return static_cast<uint32_t>(h.table.size() - 1); }

// The table position that holds ring record `slot`'s key, or the free one where it would go.
uint32_t Position(const History &h, uint64_t key) {
    // Linear probing from the key's low bits, stepping over other keys and wrapping at the end. It
    // stops because the table is at most half full, so a free position is there to be met. The
    // keys are compared through the ring, so a listed record must keep its key until it is
    // unlisted.
    uint32_t at = static_cast<uint32_t>(key) & Mask(h);
    while (h.table[at] != 0 && h.ring[h.table[at] - 1].key != key) at = (at + 1) & Mask(h);
    return at;
}

// Takes the entry at `at` out of the table, moving later ones of the same run back.
void Unlist(History &h, uint32_t at) {
    // Simply freeing the position would cut the run, and Position would stop at the gap before
    // reaching keys further along. So the gap is filled from behind until the run ends.
    h.table[at] = 0;
    for (uint32_t j = (at + 1) & Mask(h); h.table[j] != 0; j = (j + 1) & Mask(h)) {
        const uint32_t home = static_cast<uint32_t>(h.ring[h.table[j] - 1].key) & Mask(h);
        // True when the entry's home lies after the gap and up to its own place, so a probe for it
        // does not cross the gap and it may stay. With the gap at 3 and an entry at 4, home 4
        // stays and home 3 moves. The second form is for runs that wrap: in a table of 8, gap 7
        // and entry 0, home 0 stays and home 7 moves.
        const bool between = at <= j ? (at < home && home <= j) : (at < home || home <= j);
        if (between) continue;
        h.table[at] = h.table[j];
        h.table[j] = 0;
        // The moved entry leaves a new gap where it was, and the walk goes on from there.
        at = j;
    }
}

void Allocate(History &h, uint32_t capacity) {
    h.ring.assign(capacity, HistoryRecord{});
    // At least two positions for each record keeps probes short and guarantees a free one: a
    // capacity of 1000 gives bit_ceil(2000) = 2048.
    h.table.assign(std::bit_ceil(static_cast<size_t>(capacity) * 2), 0);
}

// Lists the loaded ring in the table and finds where the next add goes.
void Index(History &h) {
    uint32_t newest = 0;
    bool any = false;
    for (uint32_t slot = 0; slot < h.ring.size(); ++slot) {
        HistoryRecord &r = h.ring[slot];
        if (r.key == 0) continue;
        const uint32_t at = Position(h, r.key);
        if (h.table[at] != 0) { // the same key twice: keep the newer record
            HistoryRecord &other = h.ring[h.table[at] - 1];
            // On equal sequence numbers the record listed first wins. The loser is blanked in the
            // ring, so that no unlisted record keeps a key which Remember would later try to
            // unlist.
            if (other.sequence >= r.sequence) {
                r = HistoryRecord{};
                continue;
            }
            other = HistoryRecord{};
        }
        h.table[at] = slot + 1;
        // If `newest` pointed at the record just blanked, its sequence now reads 0, and this newer
        // copy takes its place.
        if (!any || r.sequence > h.ring[newest].sequence) newest = slot;
        any = true;
    }
    h.next = any ? (newest + 1) % static_cast<uint32_t>(h.ring.size()) : 0;
    // Numbering goes on past the highest loaded, so after 41 comes 42; an empty ring starts at 1.
    h.sequence = any ? h.ring[newest].sequence + 1 : 1;
}

// Reads errno, so it must be called before anything else can change it; it returns false for
// callers to pass on directly.
bool Fail(const std::filesystem::path &path, const char *what, std::string *error) {
    *error = path.string() + ": " + what + ": " + std::strerror(errno);
    return false;
}

// Writes a new file of `capacity` with the newest of `records`, replacing the one there.
bool Rewrite(const std::filesystem::path &path, uint32_t capacity,
             std::vector<HistoryRecord> records, std::string *error) {
    std::erase_if(records, [](const HistoryRecord &r) { return r.key == 0; });
    std::sort(records.begin(), records.end(),
              [](const HistoryRecord &a, const HistoryRecord &b) { return a.sequence < b.sequence; });
    // After sorting, the oldest are in front and are the ones dropped: with capacity 3 and
    // sequences 5 to 9, the records 7, 8 and 9 stay.
    if (records.size() > capacity) records.erase(records.begin(), records.end() - capacity);
    // The new file is built beside the old one, on the same file system, so the rename can replace
    // it in one step and a failure before that leaves the old history in place.
    std::filesystem::path temp = path;
    temp += ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (fd < 0) return Fail(temp, "cannot be made", error);
    HistoryHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.capacity = capacity;
    // Growing the file with ftruncate makes the unwritten slots read as zeros, and key 0 means an
    // empty record.
    bool ok = ::pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
              ::ftruncate(fd, static_cast<off_t>(RecordAt(capacity))) == 0;
    for (size_t i = 0; ok && i < records.size(); ++i)
        ok = ::pwrite(fd, &records[i], sizeof records[i], static_cast<off_t>(RecordAt(i))) ==
             static_cast<ssize_t>(sizeof records[i]);
    // The data must reach the disk before the rename, or a crash could leave the real name on a
    // file with missing contents.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        // unlink may change errno, which Fail needs for its message.
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        return Fail(path, "cannot be written", error);
    }
    return true;
}

// The records of an existing file, whatever its capacity; empty when it is none.
std::vector<HistoryRecord> ReadAll(int fd, HistoryHeader *header) {
    std::vector<HistoryRecord> records;
    // A short header, another magic or another version gives no records, and OpenHistory then
    // writes a fresh file in its place.
    if (::pread(fd, header, sizeof *header, 0) != static_cast<ssize_t>(sizeof *header) ||
        std::memcmp(header->magic, kMagic, sizeof kMagic) != 0 || header->version != kVersion)
        return records;
    records.resize(header->capacity);
    const ssize_t want = static_cast<ssize_t>(records.size() * sizeof(HistoryRecord));
    const ssize_t got = ::pread(fd, records.data(), static_cast<size_t>(want), RecordAt(0));
    // Counts whole records only: 40 bytes read give 2, and the partial third is dropped.
    records.resize(got < 0 ? 0 : static_cast<size_t>(got) / sizeof(HistoryRecord));
    return records;
}

} // namespace

History::~History() {
    if (fd >= 0) ::close(fd);
}

// Leaves the ring and table ready for Seen and Remember, which must not be called before it
// succeeds. The capacity must be at least 1, since positions in the ring are taken modulo its
// size.
bool OpenHistory(const std::filesystem::path &path, uint32_t capacity, History *h,
                 std::string *error) {
    if (sodium_init() < 0) {
        *error = "the hash library cannot start";
        return false;
    }
    h->path = path;
    std::error_code failure;
    std::filesystem::create_directories(path.parent_path(), failure);
    h->fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Only a missing file is made anew; one that exists but cannot be opened is an error, so its
    // records are not replaced by an empty history.
    if (h->fd < 0 && errno != ENOENT) return Fail(path, "cannot be opened", error);
    HistoryHeader header{};
    std::vector<HistoryRecord> records;
    if (h->fd >= 0) records = ReadAll(h->fd, &header);
    // A file cut short counts as one of another capacity: whatever records could be read are
    // carried into a full-sized file.
    if (h->fd < 0 || header.capacity != capacity || records.size() != capacity) {
        if (h->fd >= 0) ::close(h->fd);
        if (!Rewrite(path, capacity, std::move(records), error)) return false;
        // The rename put a different file under this name, so it takes a new descriptor to write
        // to it.
        h->fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (h->fd < 0) return Fail(path, "cannot be opened", error);
        records = ReadAll(h->fd, &header);
    }
    Allocate(*h, capacity);
    std::copy_n(records.begin(), std::min<size_t>(records.size(), capacity), h->ring.begin());
    Index(*h);
    return true;
}

uint64_t MessageKey(std::string_view scope, std::string_view msgid, std::string_view from,
                    std::string_view to, std::string_view subject, uint32_t date,
                    std::string_view text) {
    // With a MSGID the other fields play no part, so the result is the same key a reply's lookup
    // computes.
    if (!msgid.empty()) return MsgIdKey(scope, msgid);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashBytes);
    const auto part = [&](std::string_view bytes) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(bytes.data()),
                                  bytes.size());
        // The zero byte closes each field, so that "ab" followed by "c" does not hash like "a"
        // followed by "bc".
        const unsigned char end = 0;
        crypto_generichash_update(&state, &end, 1);
    };
    // This label differs from the "msgid" one in MsgIdKey, which keeps the two kinds of key apart
    // in the hash input.
    part("text");
    part(scope);
    part(from);
    part(to);
    part(subject);
    // The date goes in as its four bytes in the machine's own order, so these keys depend on that
    // order.
    part(std::string_view(reinterpret_cast<const char *>(&date), sizeof date));
    part(text);
    unsigned char hash[kHashBytes];
    crypto_generichash_final(&state, hash, sizeof hash);
    uint64_t key = 0;
    std::memcpy(&key, hash, sizeof key);
    // 0 marks an empty record, so a hash that comes out as 0 is stored as 1.
    return key == 0 ? 1 : key;
}

uint64_t StoredKey(msgbase::Base &base, const msgbase::Message &message, std::string_view scope) {
    std::string text;
    // The text is read only when there is no MSGID, as it does not enter the key otherwise. The 0
    // returned on failure cannot be mistaken for a computed key.
    if (message.msgid.empty() && msgbase::ReadText(base, message, &text) != msgbase::Status::Ok)
        return 0;
    return MessageKey(scope, message.msgid, message.from, message.to, message.subject,
                      message.date_written, text);
}

uint64_t MsgIdKey(std::string_view scope, std::string_view msgid) {
    std::string bytes = "msgid";
    bytes.push_back('\0');
    bytes.append(scope);
    bytes.push_back('\0');
    bytes.append(msgid);
    unsigned char hash[kHashBytes];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(bytes.data()),
                       bytes.size(), nullptr, 0);
    uint64_t key = 0;
    std::memcpy(&key, hash, sizeof key);
    return key == 0 ? 1 : key;
}

bool Seen(const History &h, uint64_t key, uint32_t *number) {
    const uint32_t at = Position(h, key);
    // *number is left untouched when the key is not there.
    if (h.table[at] == 0) return false;
    *number = h.ring[h.table[at] - 1].number;
    return true;
}

bool Remember(History &h, uint64_t key, uint32_t number, std::string *error) {
    uint32_t at = Position(h, key);
    uint32_t slot = 0;
    if (h.table[at] != 0) {
        slot = h.table[at] - 1; // seen before: the record gets the newer number
    } else {
        slot = h.next;
        h.next = (h.next + 1) % static_cast<uint32_t>(h.ring.size());
        // The old record must leave the table while the ring still holds its key, because both
        // Position and Unlist look keys up there.
        if (h.ring[slot].key != 0) Unlist(h, Position(h, h.ring[slot].key));
        // Unlisting may have moved entries back and opened an earlier position, so the one found
        // at the start may no longer be right.
        at = Position(h, key);
        h.table[at] = slot + 1;
    }
    // Memory is updated before the file, so after a failed write the key is still known to this
    // History though not stored.
    h.ring[slot] = {key, number, h.sequence++};
    if (::pwrite(h.fd, &h.ring[slot], sizeof h.ring[slot], static_cast<off_t>(RecordAt(slot))) !=
        static_cast<ssize_t>(sizeof h.ring[slot]))
        return Fail(h.path, "cannot be written", error);
    return true;
}

bool SyncHistory(History &h, std::string *error) {
    // Remember only hands its records to the system; this is what waits until they are on the
    // disk.
    if (::fdatasync(h.fd) != 0) return Fail(h.path, "cannot be written to the disk", error);
    return true;
}

} // namespace ftn
