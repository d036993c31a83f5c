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
#include <cctype>
#include <cstring>
#include <vector>

#include "pexhost/msgbase/internal.h"
#include "pexhost/msgbase/lastread.h"

namespace msgbase {

using namespace detail;

namespace {

bool SameNameAscii(std::string_view a, std::string_view b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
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

// Whether record i is a message handed out (not deleted, not damaged); Error on a read error.
Status Visible(Scan &scan, uint64_t i, Message *m, bool *visible) {
    std::string why;
    switch (ReadSlot(scan.base, i, 1, m, &why)) {
    case Slot::Ok: *visible = true; return Status::Ok;
    case Slot::Empty:
    case Slot::Deleted:
    case Slot::Damaged: *visible = false; return Status::Ok;
    case Slot::IoError: break;
    }
    scan.base.error = why;
    return Status::Error;
}

// The messages past the lastread (from `start`) that are to the reader: all of them, and those
// not yet marked READ.
Status ToReader(Scan &scan, uint64_t start, const Reader &reader, uint32_t *to_reader,
                uint32_t *unread) {
    const uint32_t name_crc = jam::Crc(reader.name);
    const uint32_t alias_crc = reader.alias.empty() ? name_crc : jam::Crc(reader.alias);
    for (uint64_t i = start; i < scan.index.size(); ++i) {
        const uint32_t crc = scan.index[i].user_crc;
        if ((crc != name_crc && crc != alias_crc) || !scan.IsMessage(i)) continue;
        Message m;
        bool visible = false;
        if (Status s = Visible(scan, i, &m, &visible); s != Status::Ok) return s;
        if (!visible || !(SameNameAscii(m.to, reader.name) || SameNameAscii(m.to, reader.alias)))
            continue;
        ++*to_reader;
        if ((m.attributes & jam::kRead) == 0) ++*unread;
    }
    return Status::Ok;
}

// Hidden (deleted, damaged) messages among records [from, to), stopping once `enough` are found.
Status Hidden(Scan &scan, uint64_t from, uint64_t to, uint64_t enough, uint64_t *hidden) {
    *hidden = 0;
    for (uint64_t i = from; i < to && *hidden < enough; ++i) {
        if (!scan.IsMessage(i)) continue;
        Message m;
        bool visible = false;
        if (Status s = Visible(scan, i, &m, &visible); s != Status::Ok) return s;
        if (!visible) ++*hidden;
    }
    return Status::Ok;
}

// Total and new when the index does not say it alone.
Status CountWithHeaders(Scan &scan, uint64_t start, uint64_t active, Tally *out) {
    const uint64_t end = scan.index.size();
    const uint64_t messages = scan.Messages(0, end), past = scan.Messages(start, end);
    if (active > messages) { // counters not to be trusted: read every header the counts need
        uint64_t hidden_before = 0, hidden_past = 0;
        if (Status s = Hidden(scan, 0, start, messages, &hidden_before); s != Status::Ok) return s;
        if (Status s = Hidden(scan, start, end, messages, &hidden_past); s != Status::Ok) return s;
        out->total = static_cast<uint32_t>(messages - hidden_before - hidden_past);
        out->fresh = static_cast<uint32_t>(past - hidden_past);
        return Status::Ok;
    }
    const uint64_t hidden = messages - active;
    out->total = static_cast<uint32_t>(active);
    if (hidden == 0) {
        out->fresh = static_cast<uint32_t>(past);
        return Status::Ok;
    }
    uint64_t found = 0;
    if (past <= messages - past) {
        if (Status s = Hidden(scan, start, end, hidden, &found); s != Status::Ok) return s;
        out->fresh = static_cast<uint32_t>(past - found);
    } else {
        if (Status s = Hidden(scan, 0, start, hidden, &found); s != Status::Ok) return s;
        const uint64_t hidden_past = hidden - found;
        out->fresh = static_cast<uint32_t>(past > hidden_past ? past - hidden_past : 0);
    }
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
    const bool personal_only = counting == Counting::PersonalOnly;
    if (Status s = LoadIndex(base, personal_only ? start : 0, &scan); s != Status::Ok) return s;
    if (start > scan.index.size()) start = scan.index.size();

    uint32_t to_reader = 0;
    if (Status s = ToReader(scan, start, reader, &to_reader, &out->personal); s != Status::Ok)
        return s;
    if (personal_only) return Status::Ok;

    if (Status s = CountWithHeaders(scan, start, base.info.active_msgs, out); s != Status::Ok)
        return s;
    if (reader.own_mail_only) out->fresh = to_reader;
    Message last;
    const Status s = First(base, int64_t(first) + int64_t(base.records) - 1, -1, &last);
    if (s == Status::Ok) out->last_date = last.date_written;
    return s == Status::Error ? Status::Error : Status::Ok;
}

} // namespace msgbase
