// integrity.cpp - what a writer relies on in a base: the check an append makes under the lock
// before it writes anything (internal.h: WriteSafety), the walk over the headers that no index
// record reaches, which the checker reports as well, and the walk over every sound header of
// .JHR that the checker and the repair make.
//
// An append takes the next number from the size of .JDX and puts its header and text at the
// ends of .JHR and .JDT. That is sound only when the index ends where the headers end: an index
// that lost records (an emptied .JDX beside its headers) would give out numbers again, a
// truncated .JHR or .JDT would have the new header or text land where old index records or
// headers point.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pexhost/msgbase/internal.h"

namespace msgbase::detail {

namespace {

constexpr size_t kRecordsRead = 512;         // index records read at a time, walking back
constexpr size_t kSignatureSearch = 65536;   // bytes searched at a time for the next header
constexpr uint32_t kLargestSubfields = 1 << 24; // a header with more is taken for damage

std::string Number(uint64_t n) { return std::to_string(n); }

// The header of the last index record with one: sound (its end in *end), else what is wrong
// in *why.
bool SoundLastHeader(const BaseFiles &files, const jam::IndexRecord &rec, uint64_t number,
                     uint64_t *end, std::string *why) {
    const int jhr = files.jhr;
    const uint64_t jhr_size = files.jhr_size, jdt_size = files.jdt_size;
    const std::string &jhr_name = files.jhr_name, &jdt_name = files.jdt_name;
    const std::string which = "the last index record (message " + Number(number) + ")";
    jam::MessageHeader h;
    if (uint64_t(rec.hdr_offset) + sizeof h > jhr_size) {
        *why = which + " points past the end of " + jhr_name;
        return false;
    }
    if (ReadAt(jhr, &h, sizeof h, rec.hdr_offset) != static_cast<long long>(sizeof h)) {
        *why = jhr_name + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (std::memcmp(h.signature, jam::kSignature, 4) != 0) {
        *why = which + " points at no header (offset " + Number(rec.hdr_offset) + " of " +
               jhr_name + ")";
        return false;
    }
    if (h.message_number != number && (h.attribute & jam::kDeleted) == 0) {
        *why = which + " points at the header of message " + Number(h.message_number);
        return false;
    }
    *end = uint64_t(rec.hdr_offset) + sizeof h + h.subfield_len;
    if (*end > jhr_size) {
        *why = "the header of message " + Number(number) + " runs past the end of " + jhr_name;
        return false;
    }
    if (uint64_t(h.txt_offset) + h.txt_len > jdt_size) {
        *why = "the text of message " + Number(number) + " runs past the end of " + jdt_name;
        return false;
    }
    return true;
}

// The next offset from `from` on where "JAM\0" stands, or `size`.
uint64_t NextSignature(int jhr, uint64_t from, uint64_t size) {
    std::vector<char> piece(kSignatureSearch + 3);
    for (uint64_t at = from; at < size; at += kSignatureSearch) {
        const long long got = ReadAt(jhr, piece.data(), piece.size(), at);
        if (got < 4) break;
        const char *begin = piece.data(), *end = begin + got;
        const char *hit = std::search(begin, end, jam::kSignature, jam::kSignature + 4);
        if (hit != end) return at + static_cast<uint64_t>(hit - begin);
    }
    return size;
}

} // namespace

uint64_t ForEachHeader(int jhr, uint64_t size, const HeaderVisit &each) {
    Base::Window window;
    uint64_t skipped = 0, at = sizeof(jam::HeaderInfo);
    bool io_error = false;
    while (at + sizeof(jam::MessageHeader) <= size) {
        jam::MessageHeader h;
        const uint8_t *hp = Fetch(jhr, window, at, sizeof h, kHeaderAhead, 1, &io_error);
        bool sound = hp != nullptr;
        if (sound) std::memcpy(&h, hp, sizeof h);
        sound = sound && std::memcmp(h.signature, jam::kSignature, 4) == 0 &&
                h.message_number != 0 && h.subfield_len <= kLargestSubfields &&
                at + sizeof h + h.subfield_len <= size;
        const uint8_t *sp =
            sound ? Fetch(jhr, window, at + sizeof h, h.subfield_len, kHeaderAhead, 1, &io_error)
                  : nullptr;
        Message m;
        if (sp == nullptr || !ParseSubfields(sp, h.subfield_len, &m)) {
            const uint64_t next = NextSignature(jhr, at + 1, size);
            skipped += next - at;
            at = next;
            continue;
        }
        each(at, h);
        at += sizeof h + h.subfield_len;
    }
    return skipped + (at < size ? size - at : 0);
}

UnindexedHeaders FindUnindexedHeaders(int jhr, uint64_t jhr_size, uint64_t from, uint64_t next) {
    UnindexedHeaders found;
    uint64_t at = from;
    jam::MessageHeader h;
    while (at + sizeof h <= jhr_size &&
           ReadAt(jhr, &h, sizeof h, at) == static_cast<long long>(sizeof h) &&
           std::memcmp(h.signature, jam::kSignature, 4) == 0) {
        const uint64_t end = at + sizeof h + h.subfield_len;
        if (end > jhr_size) break;
        if (h.message_number >= next) {
            found.lowest = found.count == 0 ? h.message_number
                                            : std::min(found.lowest, h.message_number);
            found.highest = std::max(found.highest, h.message_number);
            ++found.count;
        }
        at = end;
    }
    return found;
}

std::string WriteSafety(const Base &base) {
    const long long jhr_size = FileSize(base.jhr), jdt_size = FileSize(base.jdt),
                    jdx_size = FileSize(base.jdx);
    if (jhr_size < 0 || jdt_size < 0 || jdx_size < 0)
        return base.path + ": cannot read the size of its files: " + std::strerror(errno);
    const std::string jhr_name = FileName(base.jhr_path), jdx_name = FileName(base.jdx_path),
                      jdt_name = FileName(base.jdt_path);
    if (jdx_size % sizeof(jam::IndexRecord) != 0)
        return jdx_name + " has " + Number(static_cast<uint64_t>(jdx_size)) +
               " bytes, not a whole number of index records";
    const uint64_t records = static_cast<uint64_t>(jdx_size) / sizeof(jam::IndexRecord);
    const BaseFiles files{base.jhr, base.jdx, static_cast<uint64_t>(jhr_size),
                          static_cast<uint64_t>(jdt_size), jhr_name, jdx_name, jdt_name};
    uint64_t tail = 0;
    std::string why;
    if (!IndexEnd(files, records, base.info.base_msg_num, &tail, &why)) return why;
    return Unindexed(files, tail, uint64_t(base.info.base_msg_num) + records);
}

bool IndexEnd(const BaseFiles &files, uint64_t records, uint32_t base_msg_num, uint64_t *end,
              std::string *why) {
    *end = sizeof(jam::HeaderInfo);
    jam::IndexRecord recs[kRecordsRead];
    for (uint64_t upto = records; upto > 0;) {
        const uint64_t count = std::min<uint64_t>(upto, kRecordsRead), first = upto - count;
        const size_t bytes = count * sizeof(jam::IndexRecord);
        if (ReadAt(files.jdx, recs, bytes, first * sizeof(jam::IndexRecord)) !=
            static_cast<long long>(bytes)) {
            *why = files.jdx_name + ": cannot read: " + std::strerror(errno);
            return false;
        }
        uint64_t i = count;
        while (i > 0 && recs[i - 1].hdr_offset == jam::kNone) --i;
        if (i > 0)
            return SoundLastHeader(files, recs[i - 1], uint64_t(base_msg_num) + first + i - 1, end,
                                   why);
        upto = first;
    }
    return true;
}

std::string Unindexed(const BaseFiles &files, uint64_t from, uint64_t next) {
    const UnindexedHeaders lost = FindUnindexedHeaders(files.jhr, files.jhr_size, from, next);
    if (lost.count == 0) return {};
    if (lost.count == 1)
        return files.jhr_name + " holds a header of message " + Number(lost.lowest) +
               " that the index does not reach";
    return files.jhr_name + " holds " + Number(lost.count) + " headers (messages " +
           Number(lost.lowest) + " to " + Number(lost.highest) + ") that the index does not reach";
}

} // namespace msgbase::detail
