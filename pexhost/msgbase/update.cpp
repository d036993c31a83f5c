// update.cpp - what a writer does to messages already in a base besides deleting them: their
// attributes changed (a tosser marks what it sent), every subfield read back (the kludges a
// tosser sends on), and the base's files written through to the disk.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

// Updates a stored message's attribute word in place, reads its subfields back whole, and flushes
// the base's files. The attribute change runs inside UnderLock, so it works on counters re-read
// under the writer's lock; the other two functions take no lock themselves. A Status::Error leaves
// its reason in base.error, naming the file where it is set here.
Status ChangeAttributes(Base &base, uint32_t number, uint32_t set, uint32_t clear) {
    return UnderLock(base, [&]() -> Status {
        // The lower bound comes first because the subtraction is unsigned: with base_msg_num 1 and
        // 5 records, number 0 would wrap round, and number 6 gives 5 >= 5, not found.
        if (number < base.info.base_msg_num || number - base.info.base_msg_num >= base.records)
            return Status::NotFound;
        Message m;
        std::string why;
        switch (ReadSlot(base, number - base.info.base_msg_num, 1, &m, &why)) {
        case Slot::Ok: break;
        case Slot::Empty:
        case Slot::Deleted: return Status::NotFound;
        case Slot::Damaged:
        case Slot::IoError: base.error = why; return Status::Error;
        }
        const uint32_t kept = uint32_t(jam::kDeleted);
        // The deleted bit is masked out of both arguments, as changing it here would leave
        // active_msgs wrong. Clearing comes last and wins: attributes 1, set 6, clear 2 give 5.
        const uint32_t attribute = ((m.attributes | (set & ~kept)) & ~(clear & ~kept));
        if (attribute == m.attributes) return Status::Ok;
        if (!WriteAt(base.jhr, &attribute, sizeof attribute,
                     uint64_t(m.header_offset) + offsetof(jam::MessageHeader, attribute))) {
            base.error = FileName(base.jhr_path) + ": cannot write: " + std::strerror(errno);
            return Status::Error;
        }
        base.info.mod_counter += 1;
        return WriteHeaderInfo(base);
    });
}

Status ReadSubfields(Base &base, const Message &msg, std::vector<Subfield> *out) {
    out->clear();
    jam::MessageHeader h;
    const auto unreadable = [&](const std::string &what) {
        base.error = FileName(base.jhr_path) + ": message " + std::to_string(msg.number) + ": " +
                     what;
        return Status::Error;
    };
    if (ReadAt(base.jhr, &h, sizeof h, msg.header_offset) != static_cast<long long>(sizeof h) ||
        std::memcmp(h.signature, jam::kSignature, 4) != 0)
        return unreadable("its header cannot be read");
    std::string bytes(h.subfield_len, '\0');
    if (ReadAt(base.jhr, bytes.data(), bytes.size(), uint64_t(msg.header_offset) + sizeof h) !=
        static_cast<long long>(bytes.size()))
        return unreadable("its subfields run past the end of the file");
    // pos never passes the end, so the subtractions cannot wrap. Subfields read before a damaged
    // one stay in *out although Error is returned.
    for (size_t pos = 0; pos < bytes.size();) {
        jam::SubfieldHeader sf;
        if (bytes.size() - pos < sizeof sf) return unreadable("its subfields overrun SubfieldLen");
        // Copied out because data of odd length leaves the next subfield header unaligned.
        std::memcpy(&sf, bytes.data() + pos, sizeof sf);
        pos += sizeof sf;
        if (sf.dat_len > bytes.size() - pos) return unreadable("its subfields overrun SubfieldLen");
        out->push_back({sf.lo_id, bytes.substr(pos, sf.dat_len)});
        pos += sf.dat_len;
    }
    return Status::Ok;
}

Status Sync(Base &base) {
    for (const auto &[fd, path] : {std::pair{base.jdt, &base.jdt_path},
                                   std::pair{base.jhr, &base.jhr_path},
                                   std::pair{base.jdx, &base.jdx_path}}) {
        // A file that is not open is skipped; the first failure ends the loop, leaving later files
        // unflushed.
        if (fd >= 0 && ::fsync(fd) != 0) {
            base.error = FileName(*path) + ": cannot write to the disk: " + std::strerror(errno);
            return Status::Error;
        }
    }
    return Status::Ok;
}

} // namespace msgbase
