// private_mail.cpp - the private messages of a base that name someone as sender or addressee
// (msgbase.h: CountPrivateMail).
//
// The index gives every message's header; the fixed part of each is read (through the base's
// read-ahead windows, so the files are read in long pieces, nearly in order), and only a
// private one that is not deleted has its subfields decoded for its two names. The index's
// UserCRC could find the addressees alone, but not the senders: every header is looked at.
#include <cerrno>
#include <cstring>

#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

namespace {

// Index record `index` of the base; false at the end of .JDX.
bool IndexRecordAt(Base &base, uint64_t index, jam::IndexRecord *rec, bool *io_error) {
    const uint8_t *bytes = Fetch(base.jdx, base.index, index * sizeof *rec, sizeof *rec,
                                 kIndexAhead, 1, io_error);
    if (bytes == nullptr) return false;
    std::memcpy(rec, bytes, sizeof *rec);
    return true;
}

// The private, not deleted message whose header is at `offset`, as its header gives it; false
// for any other (or a header that cannot be read whole).
bool PrivateMessage(Base &base, uint32_t offset, Message *message, bool *io_error) {
    jam::MessageHeader h;
    const uint8_t *fixed =
        Fetch(base.jhr, base.headers, offset, sizeof h, kHeaderAhead, 1, io_error);
    if (fixed == nullptr) return false;
    std::memcpy(&h, fixed, sizeof h);
    if (std::memcmp(h.signature, jam::kSignature, 4) != 0 || (h.attribute & jam::kPrivate) == 0 ||
        (h.attribute & jam::kDeleted) != 0) {
        return false;
    }
    const uint8_t *subfields = Fetch(base.jhr, base.headers, uint64_t(offset) + sizeof h,
                                     h.subfield_len, kHeaderAhead, 1, io_error);
    if (subfields == nullptr || !ParseSubfields(subfields, h.subfield_len, message)) return false;
    FillFromHeader(h, message);
    return true;
}

} // namespace

Status CountPrivateMail(std::string_view path, const MessageTest &names_it, PrivateMail *found,
                        std::string *error) {
    *found = PrivateMail{};
    Base base;
    if (Open(path, Mode::Read, &base) != Status::Ok) {
        *error = base.error;
        return Status::Error;
    }
    bool io_error = false;
    jam::IndexRecord rec;
    for (uint64_t i = 0; i < base.records && IndexRecordAt(base, i, &rec, &io_error); ++i) {
        Message message;
        message.number = static_cast<uint32_t>(base.info.base_msg_num + i);
        if (rec.hdr_offset == jam::kNone ||
            !PrivateMessage(base, rec.hdr_offset, &message, &io_error) || !names_it(message))
            continue;
        if (found->count++ == 0) found->first = message.number;
    }
    if (io_error) {
        *error = base.path + ": cannot read: " + std::strerror(errno);
        return Status::Error;
    }
    return Status::Ok;
}

} // namespace msgbase
