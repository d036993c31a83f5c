// check.cpp - the consistency check of a base, and its printable report.
//
// Streams through the index and reads every header it points to, without a lock and without
// changing anything; a damaged base gives findings, never a failure. Checked: the signature of
// the header info block, the index's size, each header's place (inside .JHR, its signature, its
// MessageNumber against the index position), its subfields against SubfieldLen, its text range
// against .JDT, the CRCs (index UserCRC of RECEIVERNAME, MsgIdCRC, ReplyCRC), and ActiveMsgs
// against the headers that are not deleted. Then what a writer relies on beyond that: headers
// after the index's last one that the index does not reach (integrity.cpp), the bytes of .JDT
// that the text of no header in .JHR takes in (what an interrupted post leaves, or a header
// destroyed; the headers are walked once more for it, their ranges kept at 8 bytes a message),
// the journal of an interrupted repair, and the reply links walked both ways (reply_links.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

namespace {

// How many message numbers FormatReport lists for one kind of finding; the count printed beside
// them still covers the whole list.
constexpr size_t kNumbersShown = 8;

// The parts of a file that ranges take in, merged as the ranges come: as many parts as there
// are gaps between them, whatever the number of ranges (texts one after the other, as appends
// leave them, make one part).
struct Taken {
    std::vector<std::pair<uint64_t, uint64_t>> parts;  // [start, end), in order, apart
};

// Adds the range [start, end).
void Take(Taken &taken, uint64_t start, uint64_t end) {
    auto &parts = taken.parts;
    if (end <= start) return;
    if (!parts.empty() && start >= parts.back().first) {  // the order appends leave
        if (start <= parts.back().second) {
            parts.back().second = std::max(parts.back().second, end);
            return;
        }
        parts.emplace_back(start, end);
        return;
    }
    auto from = std::lower_bound(parts.begin(), parts.end(), start,
                                 [](const auto &part, uint64_t at) { return part.second < at; });
    auto to = from;
    for (; to != parts.end() && to->first <= end; ++to) {
        start = std::min(start, to->first);
        end = std::max(end, to->second);
    }
    parts.insert(parts.erase(from, to), {start, end});
}

// Bytes of a file of `size` that none of the ranges takes in.
uint64_t Untaken(const Taken &taken, uint64_t size) {
    uint64_t bytes = 0;
    for (const auto &[start, end] : taken.parts) bytes += end - start;
    return size - bytes;
}

// Owns the descriptors of one check and closes them on every return path of Check; -1 marks a file
// that was not opened. A copy would close the same descriptors a second time. BaseFiles only
// borrows them.
struct Files {
    int jhr = -1, jdx = -1, jdt = -1;
    ~Files() {
        for (int fd : {jhr, jdx, jdt})
            if (fd >= 0) ::close(fd);
    }
};

// Opens one file of the base read-only. A missing or unopenable one becomes a finding and -1, and
// *name is set either way, so that later messages can name the file.
int OpenFile(CheckReport *report, std::string_view path, const char *ext, std::string *name) {
    std::string file = FindFile(path, ext);
    int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::string why =
            file.empty() ? "missing" : std::string("cannot open: ") + std::strerror(errno);
        // Number 0 marks a finding about the base as a whole; FormatReport prints such entries in
        // full instead of grouping them by message.
        report->entries.push_back(
            {Finding::MissingFile, 0, std::string(path) + "." + ext + ": " + why});
    }
    *name = file.empty() ? std::string(path) + "." + ext : FileName(file);
    return fd;
}

// The value a stored CRC field must have for `s`: an absent or empty field is expected as
// jam::kNone, not as the CRC of no bytes.
uint32_t CrcOrNone(const std::string &s) { return s.empty() ? jam::kNone : jam::Crc(s); }

std::string Hex(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// Checks the header that index record `index` points to.
void CheckHeader(CheckReport *r, Base::Window &window, int jhr, uint64_t jhr_size,
                 uint64_t jdt_size, const std::string &jhr_name, uint64_t index,
                 const jam::IndexRecord &rec) {
    // The number follows from the position alone: with BaseMsgNum 1, index record 4 belongs to
    // message 5. The header's own number is compared with it below.
    uint64_t number = uint64_t(r->info.base_msg_num) + index;
    auto add = [&](Finding f, const std::string &detail) {
        r->entries.push_back({f, static_cast<uint32_t>(number),
                              "message " + std::to_string(number) + ": " + detail});
    };
    // Checked in 64 bits, so that an offset near the 32-bit limit cannot wrap and pass. A header
    // ending exactly at the end of the file is accepted.
    if (uint64_t(rec.hdr_offset) + sizeof(jam::MessageHeader) > jhr_size) {
        add(Finding::HeaderOffset, "index points past the end of " + jhr_name + " (offset " +
                                       std::to_string(rec.hdr_offset) + ")");
        return;
    }
    bool io_error = false;
    const uint8_t *hp =
        Fetch(jhr, window, rec.hdr_offset, sizeof(jam::MessageHeader), kHeaderAhead, 1, &io_error);
    if (hp == nullptr) {
        add(Finding::HeaderOffset, "header unreadable at offset " + std::to_string(rec.hdr_offset));
        return;
    }
    // Copied out because the subfields are fetched through the same window, which may then hold
    // other bytes than those `hp` points to.
    jam::MessageHeader h;
    std::memcpy(&h, hp, sizeof h);
    if (std::memcmp(h.signature, jam::kSignature, 4) != 0) {
        add(Finding::HeaderSignature,
            "no header signature at offset " + std::to_string(rec.hdr_offset));
        // Without the signature the remaining fields mean nothing, so none of them is judged.
        return;
    }
    // A wrong number does not end the check: one message can give several findings.
    if (h.message_number != number)
        add(Finding::MessageNumber, "header says message " + std::to_string(h.message_number));
    // Counted before the text and subfields are looked at, so a header with damage there still
    // counts towards ActiveMsgs, while one out of reach or without a signature does not.
    if ((h.attribute & jam::kDeleted) == 0) ++r->not_deleted;
    // With a .JDT of 1000 bytes, a text at 900 + 200 ends at 1100 and is reported; one at 900 +
    // 100 is not.
    if (uint64_t(h.txt_offset) + h.txt_len > jdt_size)
        add(Finding::TextRange, "text at " + std::to_string(h.txt_offset) + " + " +
                                    std::to_string(h.txt_len) + " past the end of .JDT (" +
                                    std::to_string(jdt_size) + " bytes)");
    uint64_t sub_at = uint64_t(rec.hdr_offset) + sizeof h;
    if (sub_at + h.subfield_len > jhr_size) {
        add(Finding::SubfieldLen,
            "SubfieldLen " + std::to_string(h.subfield_len) + " runs past the end of " + jhr_name);
        return;
    }
    const uint8_t *sp = Fetch(jhr, window, sub_at, h.subfield_len, kHeaderAhead, 1, &io_error);
    Message m;
    // The CRC comparisons need the parsed fields, so subfields that cannot be read or parsed end
    // the check of this message.
    if (sp == nullptr || !ParseSubfields(sp, h.subfield_len, &m)) {
        add(Finding::SubfieldLen,
            "subfields overrun SubfieldLen " + std::to_string(h.subfield_len));
        return;
    }
    // This CRC is kept in the index record, the two below in the header. Deleted messages are
    // compared as well.
    if (rec.user_crc != CrcOrNone(m.to))
        add(Finding::UserCrc, "index UserCRC " + Hex(rec.user_crc) + ", CRC of \"" + m.to +
                                  "\" is " + Hex(CrcOrNone(m.to)));
    if (h.msgid_crc != CrcOrNone(m.msgid))
        add(Finding::MsgIdCrc,
            "MsgIdCRC " + Hex(h.msgid_crc) + ", CRC of the MSGID is " + Hex(CrcOrNone(m.msgid)));
    if (h.reply_crc != CrcOrNone(m.replyid))
        add(Finding::ReplyCrc, "ReplyCRC " + Hex(h.reply_crc) + ", CRC of the REPLYID is " +
                                   Hex(CrcOrNone(m.replyid)));
}

// The reply links walked both ways (reply_links.cpp).
void CheckReplyLinks(int jhr, int jdx, uint64_t records, CheckReport *r) {
    for (const ReplyFault &fault :
         ReplyLinkFaults(ReplyLinks{jhr, jdx, records, r->info.base_msg_num}))
        r->entries.push_back(fault.entry);
}

} // namespace

const char *FindingName(Finding f) {
    switch (f) {
    case Finding::MissingFile: return "file missing";
    case Finding::BaseSignature: return "header info block";
    case Finding::IndexSize: return "index size";
    case Finding::ActiveMsgs: return "ActiveMsgs";
    case Finding::HeaderOffset: return "index points past .JHR";
    case Finding::HeaderSignature: return "header signature";
    case Finding::MessageNumber: return "MessageNumber differs from index position";
    case Finding::SubfieldLen: return "subfields";
    case Finding::TextRange: return "text past .JDT";
    case Finding::UserCrc: return "index UserCRC differs from RECEIVERNAME";
    case Finding::MsgIdCrc: return "MsgIdCRC differs from MSGID";
    case Finding::ReplyCrc: return "ReplyCRC differs from REPLYID";
    case Finding::Unindexed: return "headers the index does not reach";
    case Finding::UnreferencedText: return "text no header refers to";
    case Finding::RepairPending: return "interrupted repair";
    case Finding::ReplyLink: return "reply links";
    }
    return "?";
}

CheckReport Check(std::string_view path) {
    CheckReport r;
    r.path = std::string(path);
    Files f;
    std::string jhr_name, jdx_name, jdt_name;
    f.jhr = OpenFile(&r, path, "jhr", &jhr_name);
    f.jdx = OpenFile(&r, path, "jdx", &jdx_name);
    f.jdt = OpenFile(&r, path, "jdt", &jdt_name);
    if (f.jhr < 0) return r;
    long long jhr_size = FileSize(f.jhr);
    long long jdt_size = f.jdt < 0 ? 0 : FileSize(f.jdt);
    long long jdx_size = f.jdx < 0 ? 0 : FileSize(f.jdx);
    if (jhr_size < static_cast<long long>(sizeof(jam::HeaderInfo)) ||
        ReadAt(f.jhr, &r.info, sizeof r.info, 0) != static_cast<long long>(sizeof r.info)) {
        r.entries.push_back({Finding::BaseSignature, 0,
                             jhr_name + ": shorter than the 1024-byte header info block"});
        return r;
    }
    if (std::memcmp(r.info.signature, jam::kSignature, 4) != 0)
        r.entries.push_back({Finding::BaseSignature, 0, jhr_name + ": no JAM signature"});
    if (jdx_size % sizeof(jam::IndexRecord) != 0)
        r.entries.push_back({Finding::IndexSize, 0,
                             jdx_name + ": " + std::to_string(jdx_size) +
                                 " bytes, not a whole number of index records"});
    r.records = static_cast<uint64_t>(jdx_size) / sizeof(jam::IndexRecord);
    Base::Window index, headers;
    for (uint64_t i = 0; i < r.records; ++i) {
        bool io_error = false;
        const uint8_t *raw = Fetch(f.jdx, index, i * sizeof(jam::IndexRecord),
                                   sizeof(jam::IndexRecord), kIndexAhead * 16, 1, &io_error);
        if (raw == nullptr) break;
        jam::IndexRecord rec;
        std::memcpy(&rec, raw, sizeof rec);
        if (rec.hdr_offset == jam::kNone) continue;
        CheckHeader(&r, headers, f.jhr, static_cast<uint64_t>(jhr_size),
                    static_cast<uint64_t>(jdt_size), jhr_name, i, rec);
    }
    if (f.jdx >= 0) CheckReplyLinks(f.jhr, f.jdx, r.records, &r);
    // The index's last header is checked above already; past it, what no index record reaches.
    const BaseFiles files{f.jhr, f.jdx, static_cast<uint64_t>(jhr_size),
                          static_cast<uint64_t>(jdt_size), jhr_name, jdx_name, jdt_name};
    uint64_t tail = 0;
    std::string why;
    if (f.jdx >= 0 && IndexEnd(files, r.records, r.info.base_msg_num, &tail, &why)) {
        const std::string lost = Unindexed(files, tail, uint64_t(r.info.base_msg_num) + r.records);
        if (!lost.empty()) r.entries.push_back({Finding::Unindexed, 0, lost});
    }
    if (f.jdt >= 0) {
        Taken texts;
        const uint64_t jdt_bytes = static_cast<uint64_t>(jdt_size);
        ForEachHeader(f.jhr, static_cast<uint64_t>(jhr_size),
                      [&texts, jdt_bytes](uint64_t, const jam::MessageHeader &h) {
                          if (h.txt_offset >= jdt_bytes) return;
                          Take(texts, h.txt_offset,
                               std::min<uint64_t>(uint64_t(h.txt_offset) + h.txt_len, jdt_bytes));
                      });
        r.unreferenced_text = Untaken(texts, jdt_bytes);
        if (r.unreferenced_text > 0)
            r.entries.push_back({Finding::UnreferencedText, 0,
                                 jdt_name + ": " + std::to_string(r.unreferenced_text) +
                                     " bytes of text that no header refers to"});
    }
    std::error_code ec;
    const std::string jhr_file = FindFile(path, "jhr");
    if (std::filesystem::exists(RepairJournal(jhr_file), ec))
        r.entries.push_back({Finding::RepairPending, 0,
                             jhr_name + ": a repair was interrupted; --repair finishes it"});
    if (r.info.active_msgs != r.not_deleted)
        r.entries.push_back({Finding::ActiveMsgs, 0,
                             "ActiveMsgs says " + std::to_string(r.info.active_msgs) + ", " +
                                 std::to_string(r.not_deleted) + " headers are not deleted"});
    return r;
}

std::string FormatReport(const CheckReport &r) {
    std::string out = r.path + ": " + std::to_string(r.records) + " index records, " +
                      std::to_string(r.not_deleted) + " not deleted; ActiveMsgs " +
                      std::to_string(r.info.active_msgs) + ", ModCounter " +
                      std::to_string(r.info.mod_counter) + ", BaseMsgNum " +
                      std::to_string(r.info.base_msg_num) + "\n";
    if (r.Ok()) return out + "  OK\n";
    // The map puts the kinds in the order of the enum; within a kind the entries stay in the order
    // they were found.
    std::map<Finding, std::vector<const CheckEntry *>> kinds;
    for (const CheckEntry &e : r.entries) kinds[e.finding].push_back(&e);
    for (const auto &[finding, list] : kinds) {
        // The first entry decides for the whole list: a kind comes either from Check, with number
        // 0, or from CheckHeader, with a message's number, never from both.
        if (list.front()->number == 0) {
            for (const CheckEntry *e : list) out += "  " + e->detail + "\n";
            continue;
        }
        out += "  " + std::string(FindingName(finding)) + ": " + std::to_string(list.size()) +
               " message(s) (";
        for (size_t i = 0; i < list.size() && i < kNumbersShown; ++i)
            out += (i ? ", " : "") + std::to_string(list[i]->number);
        // Ten findings for messages 3 to 12 give "10 message(s) (3, 4, 5, 6, 7, 8, 9, 10, ...);
        // first: " and the detail of message 3.
        out += list.size() > kNumbersShown ? ", ...); first: " : "); first: ";
        out += list.front()->detail + "\n";
    }
    return out;
}

} // namespace msgbase
