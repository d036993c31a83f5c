// journal.cpp - the toss journal's record (journal.h).
#include "pexhost/ftn/journal.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ftn {

namespace {

constexpr char kMagic[8] = {'P', 'E', 'X', 'T', 'O', 'S', 'S', '\0'};
constexpr size_t kChunk = 65536;

} // namespace

Journal::~Journal() {
    if (fd >= 0) ::close(fd);
}

bool OpenJournal(const std::filesystem::path &path, Journal *j, std::string *error) {
    j->path = path;
    // No O_TRUNC: the record of a toss that was stopped has to survive the opening.
    j->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (j->fd < 0) {
        *error = path.string() + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    // A new file, a short one or one without the magic gives a blank record. Its magic is all
    // zeros, so Resume will not take it for any packet.
    if (::pread(j->fd, &j->record, sizeof j->record, 0) != static_cast<ssize_t>(sizeof j->record) ||
        std::memcmp(j->record.magic, kMagic, sizeof kMagic) != 0)
        j->record = JournalRecord{};
    return true;
}

bool PacketIdentity(const std::filesystem::path &packet, uint64_t *size, uint8_t hash[16],
                    std::string *error) {
    const int fd = ::open(packet.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    crypto_generichash_state state;
    // The 16 bytes asked for here must match the size of packet_hash in the record.
    crypto_generichash_init(&state, nullptr, 0, 16);
    std::vector<unsigned char> chunk(kChunk);
    *size = 0;
    ssize_t got = 0;
    // Reads in chunks, so memory stays the same for a packet of any size; 0 ends the file and a
    // negative count is an error.
    while ((got = ::read(fd, chunk.data(), chunk.size())) > 0) {
        crypto_generichash_update(&state, chunk.data(), static_cast<size_t>(got));
        *size += static_cast<uint64_t>(got);
    }
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(fd);
    crypto_generichash_final(&state, hash, 16);
    // *size and hash have been written by now even on an error, and mean nothing when the result
    // is false.
    if (got < 0) {
        *error = "cannot be read: " + std::string(std::strerror(err));
        return false;
    }
    return true;
}

bool Resume(Journal &j, uint64_t size, const uint8_t hash[16]) {
    // The magic is checked as well, so a cleared record cannot match by its zeros.
    if (std::memcmp(j.record.magic, kMagic, sizeof kMagic) == 0 && j.record.packet_size == size &&
        std::memcmp(j.record.packet_hash, hash, sizeof j.record.packet_hash) == 0)
        return true;
    // Beginning anew also zeroes the count of messages done and the pending area, so nothing
    // carries over from another packet. This changes memory only; WriteJournal puts it in the
    // file.
    j.record = JournalRecord{};
    std::memcpy(j.record.magic, kMagic, sizeof kMagic);
    j.record.packet_size = size;
    std::memcpy(j.record.packet_hash, hash, sizeof j.record.packet_hash);
    return false;
}

bool WriteJournal(Journal &j, std::string *error) {
    // The whole record goes to offset 0 in one write, over the last one. It is not forced to the
    // disk here.
    if (::pwrite(j.fd, &j.record, sizeof j.record, 0) == static_cast<ssize_t>(sizeof j.record))
        return true;
    *error = j.path.string() + ": cannot be written: " + std::strerror(errno);
    return false;
}

bool ClearJournal(Journal &j, std::string *error) {
    // The blank record has no magic, so the next OpenJournal or Resume finds no packet in hand.
    j.record = JournalRecord{};
    return WriteJournal(j, error);
}

} // namespace ftn
