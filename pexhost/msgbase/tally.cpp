// tally.cpp - the counts of an area for one reader: total, new, personal, the last message's
// date, from the header info block, the index and the reader's lastread record.
//
// Data model: the index is read once into memory (8 bytes a message). A record is a message
// when it points at a header inside .JHR. N such records, of which ActiveMsgs are not deleted:
// N - ActiveMsgs deleted (or damaged) messages kept their index records. When that is 0 (the
// usual case: nothing deleted, or deleted by tools that blank the index record) the index alone
// gives the new count; otherwise headers are read on the smaller side of the lastread until
// every such message is found. A base whose ActiveMsgs is below what its index can hold (a
// tosser that wrote bad counters) is counted by reading the headers it takes.
#include <cstring>
#include <vector>

#include "pexhost/common/text.h"
#include "pexhost/msgbase/internal.h"
#include "pexhost/msgbase/lastread.h"

namespace msgbase {

using namespace detail;

namespace {

// The index's CRC folds ASCII letters only, so a name found through it is compared the same way.
bool SameNameAscii(std::string_view a, std::string_view b) {
    return !a.empty() && common::EqualNoCase(a, b);
}

// What one area's index says, and the headers read so far.
struct Scan {
    Base &base;
    std::vector<jam::IndexRecord> index;
    uint64_t jhr_size = 0;

    bool IsMessage(uint64_t i) const {
        const jam::IndexRecord &r = index[i];
        return r.hdr_offset != jam::kNone &&
               uint64_t(r.hdr_offset) + sizeof(jam::MessageHeader) <= jhr_size;
    }
    uint64_t Messages(uint64_t from, uint64_t to) const {
        uint64_t n = 0;
        for (uint64_t i = from; i < to; ++i) n += IsMessage(i) ? 1 : 0;
        return n;
    }
};

Status LoadIndex(Base &base, uint64_t from, Scan *scan) {
    const long long jhr = FileSize(base.jhr);
    if (jhr < 0) {
        base.error = FileName(base.jhr_path) + ": cannot read: " + std::strerror(errno);
        return Status::Error;
    }
    scan->jhr_size = static_cast<uint64_t>(jhr);
    scan->index.assign(base.records, jam::IndexRecord{jam::kNone, jam::kNone});
    const uint64_t count = base.records - from;
    const long long want = static_cast<long long>(count * sizeof(jam::IndexRecord));
    const long long got = ReadAt(base.jdx, scan->index.data() + from,
                                 count * sizeof(jam::IndexRecord), from * sizeof(jam::IndexRecord));
    if (got < 0) {
        base.error = FileName(base.jdx_path) + ": cannot read: " + std::strerror(errno);
        return Status::Error;
    }
    if (got < want) // the index became shorter meanwhile
        scan->index.resize(from + static_cast<uint64_t>(got) / sizeof(jam::IndexRecord));
    return Status::Ok;
}

// How many records a hidden-message scan reads on one side before it turns to the other.
constexpr uint64_t kScanBlock = 512;
// What one read of a header takes: the fixed part and the subfields of most headers.
constexpr size_t kHeaderGuess = 512;

Status ReadError(Base &base) {
    base.error = FileName(base.jhr_path) + ": cannot read: " + std::strerror(errno);
    return Status::Error;
}

// Whether record i's header is that of a message handed out, as a walk checks it (signature,
// number, not deleted, subfields inside .JHR). `direction` != 0 reads through the headers'
// window in that direction (a scan over neighbouring records), 0 alone (a record here and there).
Status Probe(Scan &scan, uint64_t i, int direction, jam::MessageHeader *h, bool *visible) {
    Base &base = scan.base;
    const uint32_t offset = scan.index[i].hdr_offset;
    *visible = false;
    if (direction != 0) {
        bool io_error = false;
        const uint8_t *at = Fetch(base.jhr, base.headers, offset, sizeof *h, kHeaderAhead,
                                  direction, &io_error);
        if (io_error) return ReadError(base);
        if (at == nullptr) return Status::Ok;
        std::memcpy(h, at, sizeof *h);
    } else {
        const long long got = ReadAt(base.jhr, h, sizeof *h, offset);
        if (got < 0) return ReadError(base);
        if (got < static_cast<long long>(sizeof *h)) return Status::Ok;
    }
    *visible = std::memcmp(h->signature, jam::kSignature, 4) == 0 &&
               h->message_number == base.info.base_msg_num + i &&
               (h->attribute & jam::kDeleted) == 0 &&
               uint64_t(offset) + sizeof *h + h->subfield_len <= scan.jhr_size;
    return Status::Ok;
}

// Record i's header with its subfields into *bytes (one read for the usual header), checked as
// Probe checks it.
Status ReadHeader(Scan &scan, uint64_t i, std::vector<uint8_t> *bytes, jam::MessageHeader *h,
                  bool *visible) {
    const uint64_t offset = scan.index[i].hdr_offset;
    bytes->resize(kHeaderGuess);
    long long got = ReadAt(scan.base.jhr, bytes->data(), bytes->size(), offset);
    if (got < 0) return ReadError(scan.base);
    *visible = false;
    if (got < static_cast<long long>(sizeof *h)) return Status::Ok;
    std::memcpy(h, bytes->data(), sizeof *h);
    const uint64_t number = scan.base.info.base_msg_num + i;
    if (std::memcmp(h->signature, jam::kSignature, 4) != 0 || h->message_number != number ||
        (h->attribute & jam::kDeleted) != 0 ||
        offset + sizeof *h + h->subfield_len > scan.jhr_size)
        return Status::Ok;
    const size_t whole = sizeof *h + h->subfield_len;
    if (whole > static_cast<size_t>(got)) {
        bytes->resize(whole);
        got = ReadAt(scan.base.jhr, bytes->data(), whole, offset);
        if (got < 0) return ReadError(scan.base);
        if (got < static_cast<long long>(whole)) return Status::Ok;
    }
    *visible = true;
    return Status::Ok;
}

// The messages past the lastread (from `start`) that are to the reader: all of them, and those
// not yet marked READ. The index's CRC finds them; the header's RECEIVERNAME confirms them.
Status ToReader(Scan &scan, uint64_t start, const Reader &reader, uint32_t *to_reader,
                uint32_t *unread) {
    const uint32_t name_crc = jam::Crc(reader.name);
    const uint32_t alias_crc = reader.alias.empty() ? name_crc : jam::Crc(reader.alias);
    std::vector<uint8_t> header;
    for (uint64_t i = start; i < scan.index.size(); ++i) {
        const uint32_t crc = scan.index[i].user_crc;
        if ((crc != name_crc && crc != alias_crc) || !scan.IsMessage(i)) continue;
        jam::MessageHeader h;
        bool visible = false;
        if (Status s = ReadHeader(scan, i, &header, &h, &visible); s != Status::Ok) return s;
        Message m;
        if (!visible || !ParseSubfields(header.data() + sizeof h, h.subfield_len, &m) ||
            !(SameNameAscii(m.to, reader.name) || SameNameAscii(m.to, reader.alias)))
            continue;
        m.attributes = h.attribute;
        if ((h.attribute & jam::kPrivate) != 0 && reader.sees_private && !reader.sees_private(m))
            continue;
        ++*to_reader;
        if ((h.attribute & jam::kRead) == 0) ++*unread;
    }
    return Status::Ok;
}

// The private messages past the lastread (from `start`) that the reader may not see: each
// header's fixed part read in order, the whole header of a private one.
Status UnseenPrivate(Scan &scan, uint64_t start, const Reader &reader, uint32_t *unseen) {
    *unseen = 0;
    std::vector<uint8_t> header;
    for (uint64_t i = start; i < scan.index.size(); ++i) {
        if (!scan.IsMessage(i)) continue;
        jam::MessageHeader h;
        bool visible = false;
        if (Status s = Probe(scan, i, 1, &h, &visible); s != Status::Ok) return s;
        if (!visible || (h.attribute & jam::kPrivate) == 0) continue;
        if (Status s = ReadHeader(scan, i, &header, &h, &visible); s != Status::Ok) return s;
        Message m;
        if (!visible || !ParseSubfields(header.data() + sizeof h, h.subfield_len, &m)) continue;
        m.attributes = h.attribute;
        if (!reader.sees_private(m)) ++*unseen;
    }
    return Status::Ok;
}

// Hidden (deleted, damaged) messages among records [from, to), read in order.
Status Hidden(Scan &scan, uint64_t from, uint64_t to, uint64_t *hidden) {
    *hidden = 0;
    for (uint64_t i = from; i < to; ++i) {
        if (!scan.IsMessage(i)) continue;
        jam::MessageHeader h;
        bool visible = false;
        if (Status s = Probe(scan, i, 1, &h, &visible); s != Status::Ok) return s;
        if (!visible) ++*hidden;
    }
    return Status::Ok;
}

// Of `hidden` hidden messages, those past the lastread (from `start`). Both sides are read a
// block at a time, the older from its oldest message and the newer from its newest (where
// tossers and callers delete), until every hidden message is found or one side is read whole.
Status HiddenPast(Scan &scan, uint64_t start, uint64_t hidden, uint64_t *hidden_past) {
    uint64_t low = 0, high = scan.index.size(), found_low = 0, found_high = 0;
    for (;;) {
        if (found_low + found_high == hidden || high == start) {
            *hidden_past = found_high;
            return Status::Ok;
        }
        if (low == start) {
            *hidden_past = hidden - found_low;
            return Status::Ok;
        }
        for (uint64_t n = 0; n < kScanBlock && low < start; ++n, ++low) {
            if (!scan.IsMessage(low)) continue;
            jam::MessageHeader h;
            bool visible = false;
            if (Status s = Probe(scan, low, 1, &h, &visible); s != Status::Ok) return s;
            if (!visible) ++found_low;
        }
        for (uint64_t n = 0; n < kScanBlock && high > start; ++n) {
            --high;
            if (!scan.IsMessage(high)) continue;
            jam::MessageHeader h;
            bool visible = false;
            if (Status s = Probe(scan, high, -1, &h, &visible); s != Status::Ok) return s;
            if (!visible) ++found_high;
        }
    }
}

// Total and new when the index does not say it alone.
Status CountWithHeaders(Scan &scan, uint64_t start, uint64_t active, Tally *out) {
    const uint64_t end = scan.index.size();
    const uint64_t messages = scan.Messages(0, end), past = scan.Messages(start, end);
    uint64_t hidden_past = 0;
    if (active > messages) { // counters not to be trusted: read every header the counts need
        uint64_t hidden_before = 0;
        if (Status s = Hidden(scan, 0, start, &hidden_before); s != Status::Ok) return s;
        if (Status s = Hidden(scan, start, end, &hidden_past); s != Status::Ok) return s;
        out->total = static_cast<uint32_t>(messages - hidden_before - hidden_past);
    } else {
        out->total = static_cast<uint32_t>(active);
        if (messages > active) {
            if (Status s = HiddenPast(scan, start, messages - active, &hidden_past);
                s != Status::Ok)
                return s;
        }
    }
    out->fresh = static_cast<uint32_t>(past > hidden_past ? past - hidden_past : 0);
    return Status::Ok;
}

} // namespace

Status TallyFor(Base &base, const Reader &reader, Counting counting, Tally *out,
                std::string *problem) {
    *out = Tally{};
    if (Status s = ReadLastRead(base, reader.name, &out->lastread, problem); s != Status::Ok)
        return s;
    const uint64_t first = base.info.base_msg_num;
    const uint64_t after = out->lastread.last_read;
    uint64_t start = after >= first ? after - first + 1 : 0;
    if (start > base.records) start = base.records;
    Scan scan{base, {}, 0};
    // Every record a message not deleted: the index past the lastread is all the counts need.
    const bool all_active = base.info.active_msgs == base.records;
    const bool personal_only = counting == Counting::PersonalOnly;
    if (Status s = LoadIndex(base, personal_only || all_active ? start : 0, &scan);
        s != Status::Ok)
        return s;
    if (start > scan.index.size()) start = scan.index.size();

    uint32_t to_reader = 0;
    if (Status s = ToReader(scan, start, reader, &to_reader, &out->personal); s != Status::Ok)
        return s;
    if (personal_only) return Status::Ok;

    if (all_active) {
        out->total = base.info.active_msgs;
        out->fresh = static_cast<uint32_t>(scan.index.size() - start);
    } else if (Status s = CountWithHeaders(scan, start, base.info.active_msgs, out);
               s != Status::Ok) {
        return s;
    }
    if (reader.own_mail_only) {
        out->fresh = to_reader;
    } else if (reader.sees_private) {
        uint32_t unseen = 0;
        if (Status s = UnseenPrivate(scan, start, reader, &unseen); s != Status::Ok) return s;
        out->fresh = out->fresh > unseen ? out->fresh - unseen : 0;
    }
    Message last;
    const Status s = First(base, int64_t(first) + int64_t(base.records) - 1, -1, &last);
    if (s == Status::Ok) out->last_date = last.date_written;
    return s == Status::Error ? Status::Error : Status::Ok;
}

Status CountMessages(Base &base, uint32_t *total) {
    *total = 0;
    base.error.clear();
    if (base.jhr < 0) {
        base.error = base.path + ": the message base is not open";
        return Status::Error;
    }
    if (Status s = Refresh(base, true); s != Status::Ok) return s;
    if (base.info.active_msgs == base.records) {
        *total = base.info.active_msgs;
        return Status::Ok;
    }
    Scan scan{base, {}, 0};
    if (Status s = LoadIndex(base, 0, &scan); s != Status::Ok) return s;
    Tally counted;
    if (Status s = CountWithHeaders(scan, 0, base.info.active_msgs, &counted); s != Status::Ok)
        return s;
    *total = counted.total;
    return Status::Ok;
}

} // namespace msgbase
