// read.cpp - decoding messages and walking a base: first/next in both directions, read by number.
//
// Message number n is index record n - BaseMsgNum. A walk goes record by record from its start in
// its direction; records without a header and deleted headers are passed over silently, damaged
// ones (a header past the end of .JHR, without signature, with another MessageNumber, subfields
// past their end) are passed over and named in base.skipped. Every walk ends at the index's end.
#include <cctype>
#include <cstring>

#include "pexhost/common/text.h"
#include "pexhost/msgbase/internal.h"

namespace msgbase {

namespace detail {

namespace {

constexpr size_t kSkippedKept = 16;
// Subfields longer than this are checked against the file's size before they are read, so that
// an absurd SubfieldLen never makes a large buffer.
constexpr uint32_t kSubfieldsTrusted = 65536;

// A kludge's value without the blanks and line ends around it.
std::string_view Trim(std::string_view s) { return common::Trim(s, " \t\r\n"); }

// `prefix` is upper-case ASCII; only ASCII letters are folded (no locale: this runs for every
// kludge of every message a walk passes).
bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = s[i] >= 'a' && s[i] <= 'z' ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

// A kludge kept in a FTSKLUDGE subfield ("CHRS: CP437 2", "TZUTC: 0100").
void TakeKludge(std::string_view data, Message *msg) {
    if (StartsWithIgnoringCase(data, "CHRS:"))
        msg->charset.assign(Trim(data.substr(5)));
    else if (StartsWithIgnoringCase(data, "CHARSET:"))
        msg->charset.assign(Trim(data.substr(8)));
    else if (StartsWithIgnoringCase(data, "TZUTC:"))
        msg->tzutc.assign(Trim(data.substr(6)));
}

// Empties what the subfields may leave unset (ReadSlot and FillFromHeader set the rest for
// every message); the texts keep their storage, so that a walk decoding into the same message
// allocates nothing once its texts have grown.
void ClearSubfieldValues(Message *msg) {
    for (std::string *text : {&msg->from, &msg->to, &msg->subject, &msg->msgid, &msg->replyid,
                              &msg->pid, &msg->charset, &msg->tzutc}) {
        text->clear();
    }
    msg->orig = {};
    msg->dest = {};
}

void Note(Base &base, std::string why) {
    if (base.skipped.size() < kSkippedKept) base.skipped.push_back(std::move(why));
}

} // namespace

bool ParseSubfields(const uint8_t *data, uint32_t len, Message *msg) {
    bool have_orig = false, have_dest = false;
    uint32_t pos = 0;
    while (pos < len) {
        if (len - pos < sizeof(jam::SubfieldHeader)) return false;
        jam::SubfieldHeader sf;
        std::memcpy(&sf, data + pos, sizeof sf);
        pos += sizeof sf;
        if (sf.dat_len > len - pos) return false;
        std::string_view value(reinterpret_cast<const char *>(data + pos), sf.dat_len);
        pos += sf.dat_len;
        switch (sf.lo_id) {
        case jam::kOAddress:
            if (!have_orig) have_orig = ParseAddress(value, &msg->orig);
            break;
        case jam::kDAddress:
            if (!have_dest) have_dest = ParseAddress(value, &msg->dest);
            break;
        case jam::kSenderName: msg->from.assign(value); break;
        case jam::kReceiverName: msg->to.assign(value); break;
        case jam::kSubject: msg->subject.assign(value); break;
        case jam::kMsgId: msg->msgid.assign(value); break;
        case jam::kReplyId: msg->replyid.assign(value); break;
        case jam::kPid: msg->pid.assign(value); break;
        case jam::kFtsKludge: TakeKludge(value, msg); break;
        case jam::kTzUtc: msg->tzutc.assign(Trim(value)); break;
        default: break;
        }
    }
    if (!have_orig && !msg->msgid.empty()) ParseAddress(msg->msgid, &msg->orig);
    return true;
}

void FillFromHeader(const jam::MessageHeader &h, Message *msg) {
    msg->attributes = h.attribute;
    msg->date_written = h.date_written;
    msg->date_processed = h.date_processed;
    msg->reply_to = h.reply_to;
    msg->reply_first = h.reply_1st;
    msg->reply_next = h.reply_next;
    msg->text_offset = h.txt_offset;
    msg->text_length = h.txt_len;
}

Slot ReadSlot(Base &base, uint64_t index, int direction, Message *msg, std::string *why) {
    bool io_error = false;
    const uint8_t *raw = Fetch(base.jdx, base.index, index * sizeof(jam::IndexRecord),
                               sizeof(jam::IndexRecord), kIndexAhead, direction, &io_error);
    if (io_error) {
        *why = FileName(base.jdx_path) + ": cannot read: " + std::strerror(errno);
        return Slot::IoError;
    }
    if (raw == nullptr) return Slot::Empty; // the index became shorter: no such message
    jam::IndexRecord rec;
    std::memcpy(&rec, raw, sizeof rec);
    if (rec.hdr_offset == jam::kNone) return Slot::Empty;
    uint64_t number = base.info.base_msg_num + index;
    // Built only for a message that is damaged: a walk decodes every message it passes.
    auto where = [&] { return FileName(base.jhr_path) + ": message " + std::to_string(number); };
    const uint8_t *hp = Fetch(base.jhr, base.headers, rec.hdr_offset, sizeof(jam::MessageHeader),
                              kHeaderAhead, direction, &io_error);
    if (io_error) {
        *why = FileName(base.jhr_path) + ": cannot read: " + std::strerror(errno);
        return Slot::IoError;
    }
    if (hp == nullptr) {
        *why = where() + ": the index points past the end of the file (offset " +
               std::to_string(rec.hdr_offset) + ")";
        return Slot::Damaged;
    }
    jam::MessageHeader h;
    std::memcpy(&h, hp, sizeof h);
    if (std::memcmp(h.signature, jam::kSignature, 4) != 0) {
        *why = where() + ": no header signature at offset " + std::to_string(rec.hdr_offset);
        return Slot::Damaged;
    }
    bool deleted = (h.attribute & jam::kDeleted) != 0;
    if (h.message_number != number) {
        if (deleted) return Slot::Deleted;
        *why = where() + ": the header at offset " + std::to_string(rec.hdr_offset) +
               " says it is message " + std::to_string(h.message_number);
        return Slot::Damaged;
    }
    uint64_t sub_at = uint64_t(rec.hdr_offset) + sizeof h;
    auto subfields_past = [&] {
        return where() + ": SubfieldLen " + std::to_string(h.subfield_len) +
               " runs past the end of the file";
    };
    if (h.subfield_len > kSubfieldsTrusted) {
        long long size = FileSize(base.jhr);
        if (size < 0 || sub_at + h.subfield_len > static_cast<uint64_t>(size)) {
            *why = subfields_past();
            return Slot::Damaged;
        }
    }
    const uint8_t *sp =
        Fetch(base.jhr, base.headers, sub_at, h.subfield_len, kHeaderAhead, direction, &io_error);
    if (io_error) {
        *why = FileName(base.jhr_path) + ": cannot read: " + std::strerror(errno);
        return Slot::IoError;
    }
    if (sp == nullptr) {
        *why = subfields_past();
        return Slot::Damaged;
    }
    ClearSubfieldValues(msg);
    msg->number = static_cast<uint32_t>(number);
    msg->header_offset = rec.hdr_offset;
    FillFromHeader(h, msg);
    if (!ParseSubfields(sp, h.subfield_len, msg)) {
        *why = where() + ": its subfields overrun SubfieldLen " + std::to_string(h.subfield_len);
        return Slot::Damaged;
    }
    return deleted ? Slot::Deleted : Slot::Ok;
}

// From index position `index` on in `direction`, the first message to hand out.
Status Walk(Base &base, uint64_t index, int direction, Message *msg) {
    for (;;) {
        if (index >= base.records) return Status::NotFound;
        std::string why;
        switch (ReadSlot(base, index, direction, msg, &why)) {
        case Slot::Ok: return Status::Ok;
        case Slot::Empty:
        case Slot::Deleted: break;
        case Slot::Damaged: Note(base, why + "; passed over"); break;
        case Slot::IoError: base.error = why; return Status::Error;
        }
        if (direction < 0) {
            if (index == 0) return Status::NotFound;
            --index;
        } else {
            ++index;
        }
    }
}

// Where a walk from message number `start` begins; false when there is nothing that way.
bool StartIndex(const Base &base, int64_t start, int direction, uint64_t *index) {
    int64_t first = base.info.base_msg_num;
    if (direction < 0) {
        if (start < first || base.records == 0) return false;
        uint64_t i = static_cast<uint64_t>(start - first);
        *index = i < base.records ? i : base.records - 1;
        return true;
    }
    *index = start <= first ? 0 : static_cast<uint64_t>(start - first);
    return *index < base.records;
}

enum class Call { Walk, Other };

// Starts a call: the header info block read again, unless the call is a walk's step and the
// base trusts a read that recent (*trusted then says so).
Status Begin(Base &base, bool recount, Call call = Call::Other, bool *trusted = nullptr) {
    base.skipped.clear();
    base.error.clear();
    if (base.jhr < 0) {
        base.error = base.path + ": the message base is not open";
        return Status::Error;
    }
    if (call == Call::Walk && base.walk_trust_ms > 0 && base.refreshed_ms >= 0 &&
        CoarseMilliseconds() - base.refreshed_ms < base.walk_trust_ms) {
        if (trusted != nullptr) *trusted = true;
        return Status::Ok;
    }
    return Refresh(base, recount);
}

// The message after number `after` in that direction, with the header info as it stands.
Status NextAfter(Base &base, uint32_t after, int direction, Message *msg) {
    int64_t start = int64_t(after) + direction;
    uint64_t index;
    if (!StartIndex(base, start, direction, &index)) {
        // What a writer appended since the last count may lie beyond it.
        if (direction < 0 || Refresh(base, true) != Status::Ok ||
            !StartIndex(base, start, direction, &index))
            return base.error.empty() ? Status::NotFound : Status::Error;
    }
    return Walk(base, index, direction, msg);
}

} // namespace detail

using namespace detail;

Status First(Base &base, int64_t start, int direction, Message *msg) {
    if (Status s = Begin(base, true); s != Status::Ok) return s;
    direction = direction < 0 ? -1 : 1;
    uint64_t index;
    if (!StartIndex(base, start, direction, &index)) return Status::NotFound;
    return Walk(base, index, direction, msg);
}

Status Next(Base &base, uint32_t after, int direction, Message *msg) {
    bool trusted = false;
    if (Status s = Begin(base, false, Call::Walk, &trusted); s != Status::Ok) return s;
    direction = direction < 0 ? -1 : 1;
    Status status = NextAfter(base, after, direction, msg);
    // A trusted count of the index may fall short of what a writer appended since.
    if (status == Status::NotFound && trusted && direction > 0) {
        if (Status s = Refresh(base, true); s != Status::Ok) return s;
        status = NextAfter(base, after, direction, msg);
    }
    return status;
}

Status Read(Base &base, uint32_t number, Message *msg) {
    if (Status s = Begin(base, false); s != Status::Ok) return s;
    uint64_t first = base.info.base_msg_num;
    if (number < first) return Status::NotFound;
    uint64_t index = number - first;
    if (index >= base.records) {
        if (Refresh(base, true) != Status::Ok) return Status::Error;
        if (index >= base.records) return Status::NotFound;
    }
    std::string why;
    switch (ReadSlot(base, index, 1, msg, &why)) {
    case Slot::Ok: return Status::Ok;
    case Slot::Empty:
    case Slot::Deleted: return Status::NotFound;
    case Slot::Damaged:
    case Slot::IoError: break;
    }
    base.error = why;
    return Status::Error;
}

} // namespace msgbase
