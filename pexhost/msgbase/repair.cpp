// repair.cpp - mending a damaged base in place: index and counters rebuilt from the headers,
// every readable message kept, the text no header refers to reclaimed.
//
// Under the writer's lock (a tosser waits, then re-reads the header info block, whose ModCounter
// has moved) the headers are found by walking .JHR from the end of the header info block; bytes
// that hold no sound header (its signature, its subfields inside the file) are passed over to the
// next signature. Each message number keeps one header: the one its index record points at when
// that is among those found, else the last one not deleted, else the last one. Numbers never
// change; BaseMsgNum goes down to the lowest number found (a lost header info block, or a
// BaseMsgNum no header's number comes near, is not believed), and the index keeps at least the
// length it had, so that no number is ever given out again (the records of lost headers point at
// no header). A text running past the end of .JDT is cut to what is there. The base is then
// written anew: the header info block (ActiveMsgs counted, ModCounter + 1), the headers in number
// order with their texts' new places and the CRCs of their MSGID and REPLYID, the texts in that
// order (which leaves out what no kept header refers to), the index with the CRCs of the
// addressees.
// No header is held in memory for it, whatever the base's size: a first walk over the headers
// counts them and finds the lowest number, a second writes each number's choice (the chosen
// header's offset and two marks) into the index journal, a third copies in number order what
// was chosen and writes each number's index record over its choice.
//
// The files are rewritten in place, never replaced: a tosser that holds them open and waits for
// the lock writes into the mended files afterwards. So that a repair that stops half-way loses
// nothing, the new contents are first written completely beside the base as a journal
// (NAME.jdt.repair, NAME.jdx.repair, then NAME.jhr.repair, whose presence says the journal is
// complete) and synced; only then are they copied over the base's files, and the journal
// removed. A repair that finds a journal finishes copying it; appends refuse the base until then.
// Last, still under the lock, the reply chains that the links walked both ways find wrong are
// written anew (reply_links.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

namespace {

constexpr size_t kPiece = 65536;               // bytes copied at a time
constexpr size_t kNumbersShown = 8;
constexpr const char *kUnfinished = ".repair-new";

struct Files {
    std::string jhr_path, jdt_path, jdx_path;
    int jhr = -1, jdt = -1, jdx = -1;
    bool locked = false;
    ~Files() {
        if (locked) UnlockBase(jhr);
        for (int fd : {jhr, jdt, jdx})
            if (fd >= 0) ::close(fd);
    }
};

// "1 header", "3 headers".
std::string Count(size_t n, const std::string &thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string Numbers(const std::vector<uint32_t> &numbers) {
    std::string out;
    for (size_t i = 0; i < numbers.size() && i < kNumbersShown; ++i)
        out += (i ? ", " : "") + std::to_string(numbers[i]);
    return out + (numbers.size() > kNumbersShown ? ", ..." : "");
}

Status Fail(std::string *error, const std::string &what) {
    *error = what + ": " + std::strerror(errno);
    return Status::Error;
}

bool SyncDirectory(const std::string &file) {
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

Status OpenFiles(std::string_view path, Files *f, std::string *error) {
    f->jhr_path = FindFile(path, "jhr");
    if (f->jhr_path.empty()) {
        *error = std::string(path) + ": no such message base (no .JHR file)";
        return Status::Error;
    }
    f->jdt_path = FindFile(path, "jdt");
    f->jdx_path = FindFile(path, "jdx");
    if (f->jdt_path.empty()) f->jdt_path = std::string(path) + ".jdt";
    if (f->jdx_path.empty()) f->jdx_path = std::string(path) + ".jdx";
    for (auto [fd, file] : {std::pair{&f->jhr, &f->jhr_path}, std::pair{&f->jdt, &f->jdt_path},
                            std::pair{&f->jdx, &f->jdx_path}}) {
        *fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (*fd < 0) return Fail(error, *file + ": cannot open");
    }
    return Status::Ok;
}

// Copies `from` over the open file `to` in place (from offset `start` on), cuts `to` to its
// size and syncs it.
bool CopyOver(const std::string &from, int to, uint64_t start) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    long long size = FileSize(in);
    std::vector<uint8_t> piece(kPiece);
    bool ok = size >= 0;
    for (uint64_t at = start; ok && at < static_cast<uint64_t>(size);) {
        long long got = ReadAt(in, piece.data(), piece.size(), at);
        ok = got > 0 && WriteAt(to, piece.data(), static_cast<size_t>(got), at);
        at += got > 0 ? static_cast<uint64_t>(got) : 0;
    }
    ::close(in);
    return ok && ::ftruncate(to, static_cast<off_t>(std::max<long long>(size, start))) == 0 &&
           ::fsync(to) == 0;
}

// Copies a complete journal over the base and removes it (its .JHR journal, the mark of a
// complete one, first).
Status ApplyJournal(Files &f, std::string *error) {
    const std::string jdt = RepairJournal(f.jdt_path), jdx = RepairJournal(f.jdx_path),
                      jhr = RepairJournal(f.jhr_path);
    if (!CopyOver(jdt, f.jdt, 0)) return Fail(error, FileName(f.jdt_path) + ": cannot mend");
    if (!CopyOver(jdx, f.jdx, 0)) return Fail(error, FileName(f.jdx_path) + ": cannot mend");
    // The headers first, the header info block with its counters last.
    if (!CopyOver(jhr, f.jhr, sizeof(jam::HeaderInfo)))
        return Fail(error, FileName(f.jhr_path) + ": cannot mend");
    jam::HeaderInfo info{};
    int in = ::open(jhr.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && ReadAt(in, &info, sizeof info, 0) == static_cast<long long>(sizeof info);
    if (in >= 0) ::close(in);
    if (!ok || !WriteAt(f.jhr, &info, sizeof info, 0) || ::fsync(f.jhr) != 0)
        return Fail(error, FileName(f.jhr_path) + ": cannot mend");
    if (::unlink(jhr.c_str()) != 0) return Fail(error, jhr + ": cannot remove");
    ::unlink(jdt.c_str());
    ::unlink(jdx.c_str());
    SyncDirectory(f.jhr_path);
    return Status::Ok;
}

// Numbers met, the first few of them kept to be named.
struct Listed {
    size_t count = 0;
    std::vector<uint32_t> first;  // at most kNumbersShown + 1, so that Numbers shows "..."
    void Add(uint32_t number) {
        ++count;
        if (first.size() <= kNumbersShown) first.push_back(number);
    }
};

// Every sound header of .JHR counted, its lowest number, the bytes passed over: the first walk
// of the rewrite, which the choice of each number's header needs before it can begin.
struct Census {
    uint64_t headers = 0;
    uint32_t lowest = UINT32_MAX;
    uint64_t skipped = 0;
};

// The first walk of the rewrite.
Census CountHeaders(int jhr, uint64_t size) {
    Census c;
    c.skipped = ForEachHeader(jhr, size, [&c](uint64_t, const jam::MessageHeader &h) {
        ++c.headers;
        c.lowest = std::min(c.lowest, h.message_number);
    });
    return c;
}

// The number the old index began at. A lost header info block, or a BaseMsgNum farther from the
// lowest header than any base of this many headers and index records could put it, is not
// believed: the lowest header's number is taken, so that every message keeps its number and the
// index is no longer than they need (a BaseMsgNum of 4,000,000,000 over headers numbered from
// 100 made an index of 32 GB; a lost block, or a BaseMsgNum of 1, over headers from 100 dropped
// every message as numbered beyond any). `*distrusted` says when a sound block's number was set
// aside.
uint32_t OldFirstNumber(bool info_sound, const jam::HeaderInfo &info, const Census &census,
                        uint64_t index_records, bool *distrusted) {
    *distrusted = false;
    const bool any = census.headers > 0;
    if (!info_sound || info.base_msg_num == 0) return any ? census.lowest : 1;
    const uint64_t farthest = std::max(index_records, census.headers) + census.headers;
    const uint64_t apart = info.base_msg_num > census.lowest
                               ? info.base_msg_num - census.lowest
                               : census.lowest - info.base_msg_num;
    if (any && apart > farthest) {
        *distrusted = true;
        return census.lowest;
    }
    return info.base_msg_num;
}

uint32_t CrcOrNone(const std::string &s) { return s.empty() ? jam::kNone : jam::Crc(s); }

// Index records of a file read and written through one block held in memory. The rewrite
// keeps its choice of a header for each number in the index journal it fills afterwards, so
// that its memory does not grow with the base; records never written read as zeros.
struct RecordBlock {
    static constexpr uint64_t kRecords = kIndexAhead / sizeof(jam::IndexRecord);
    int fd = -1;
    uint64_t start = UINT64_MAX;  // the first record held
    std::vector<jam::IndexRecord> records = std::vector<jam::IndexRecord>(kRecords);
    bool dirty = false;
    bool ok = true;
};

// Writes the block held back to its file when it was changed.
void Store(RecordBlock &b) {
    if (b.dirty && !WriteAt(b.fd, b.records.data(), kIndexAhead, b.start * sizeof(jam::IndexRecord)))
        b.ok = false;
    b.dirty = false;
}

// Record `slot`, with its block held.
jam::IndexRecord &Hold(RecordBlock &b, uint64_t slot) {
    const uint64_t start = slot - slot % RecordBlock::kRecords;
    if (start != b.start) {
        Store(b);
        std::fill(b.records.begin(), b.records.end(), jam::IndexRecord{0, 0});
        if (ReadAt(b.fd, b.records.data(), kIndexAhead, start * sizeof(jam::IndexRecord)) < 0)
            b.ok = false;
        b.start = start;
    }
    return b.records[slot - start];
}

// Sets record `slot`.
void Put(RecordBlock &b, uint64_t slot, const jam::IndexRecord &record) {
    Hold(b, slot) = record;
    b.dirty = true;
}

// A number's chosen header while the choice is made: its offset in .JHR (0: none yet, a header
// never lies there) and, in the record's first field, these marks.
constexpr uint32_t kChosenDeleted = 1, kChosenIndexed = 2;

// The index record of `slot`, read through the window; {kNone, kNone} past the file's end.
jam::IndexRecord IndexRecordAt(const Files &f, Base::Window &window, uint64_t slot,
                               uint64_t records) {
    jam::IndexRecord record{jam::kNone, jam::kNone};
    if (slot >= records) return record;
    bool io_error = false;
    const uint8_t *bytes = Fetch(f.jdx, window, slot * sizeof record, sizeof record,
                                 kIndexAhead, 1, &io_error);
    if (bytes != nullptr) std::memcpy(&record, bytes, sizeof record);
    return record;
}

// What the rewrite decided and did, for its report.
struct Rewrite {
    uint32_t old_first = 1;       // BaseMsgNum before, as far as it is believed
    bool first_distrusted = false;  // a sound block's BaseMsgNum set aside
    uint32_t first = 1;           // BaseMsgNum after
    uint64_t limit = 0;           // numbers from here on are no message's
    uint64_t index_records = 0;   // before
    uint64_t records = 0;         // after
    uint64_t kept = 0, active = 0, crcs = 0, user_crcs = 0;
    uint32_t highest = 0;
    Census census;
    Listed duplicates, implausible, reindexed, lost, cut;
};

// The old index record of `number`; {kNone, kNone} where the old index did not reach.
jam::IndexRecord OldRecord(const Files &f, const Rewrite &r, Base::Window &window,
                           uint64_t number) {
    if (number < r.old_first) return {jam::kNone, jam::kNone};
    return IndexRecordAt(f, window, number - r.old_first, r.index_records);
}

// The second walk: chooses the header of each number (see the top of this file) into `choices`.
void ChooseHeaders(const Files &f, uint64_t jhr_size, Rewrite &r, RecordBlock &choices) {
    Base::Window index_window;
    ForEachHeader(f.jhr, jhr_size, [&](uint64_t at, const jam::MessageHeader &h) {
        const uint32_t number = h.message_number;
        if (number >= r.limit) {
            r.implausible.Add(number);
            return;
        }
        const bool indexed = OldRecord(f, r, index_window, number).hdr_offset == at;
        const uint32_t marks = ((h.attribute & jam::kDeleted) != 0 ? kChosenDeleted : 0) |
                               (indexed ? kChosenIndexed : 0);
        const uint64_t slot = number - r.first;
        const jam::IndexRecord held = Hold(choices, slot);
        if (held.hdr_offset == 0) {
            ++r.kept;
            r.highest = std::max(r.highest, number);
        } else {
            r.duplicates.Add(number);
            // The copy the index points at stays; otherwise one not deleted, or any copy over
            // a deleted one, takes the place: the last such in file order.
            const bool held_indexed = (held.user_crc & kChosenIndexed) != 0,
                       held_deleted = (held.user_crc & kChosenDeleted) != 0,
                       deleted = (marks & kChosenDeleted) != 0;
            if (held_indexed || !(indexed || !deleted || held_deleted)) return;
        }
        Put(choices, slot, {marks, static_cast<uint32_t>(at)});
    });
}

// Writes a file from its start, a piece at a time; closes it at the end.
struct Out {
    int fd = -1;
    uint64_t at = 0;             // bytes put
    std::vector<uint8_t> held;   // put, not written yet
    ~Out() {
        if (fd >= 0) ::close(fd);
    }
    bool Drain() {
        const bool ok = WriteAt(fd, held.data(), held.size(), at - held.size());
        held.clear();
        return ok;
    }
    bool Put(const void *data, size_t len) {
        const auto *bytes = static_cast<const uint8_t *>(data);
        held.insert(held.end(), bytes, bytes + len);
        at += len;
        return held.size() < kPiece || Drain();
    }
};

// The journal's files while they are written: .JDT, .JDX (through `index`), .JHR.
struct Journal {
    Out jdt, jdx, jhr;
    RecordBlock index;
    Base::Window headers, texts, old_index;
};

// Copies the header chosen at `offset` and its text into the journal; its new index record.
bool CopyMessage(const Files &f, uint64_t jdt_size, uint64_t number, uint32_t offset,
                 Rewrite &r, Journal &j, jam::IndexRecord *record) {
    bool io_error = false;
    const uint8_t *raw =
        Fetch(f.jhr, j.headers, offset, sizeof(jam::MessageHeader), kHeaderAhead, 1, &io_error);
    if (raw == nullptr) return false;
    jam::MessageHeader header;
    std::memcpy(&header, raw, sizeof header);
    const uint8_t *sub = Fetch(f.jhr, j.headers, offset + sizeof header, header.subfield_len,
                               kHeaderAhead, 1, &io_error);
    Message m;
    if (sub == nullptr || !ParseSubfields(sub, header.subfield_len, &m)) return false;
    const uint32_t msgid_crc = CrcOrNone(m.msgid), reply_crc = CrcOrNone(m.replyid);
    r.crcs += header.msgid_crc != msgid_crc || header.reply_crc != reply_crc;
    header.msgid_crc = msgid_crc;
    header.reply_crc = reply_crc;
    const uint64_t there = header.txt_offset >= jdt_size ? 0 : jdt_size - header.txt_offset;
    const auto txt_len = static_cast<uint32_t>(std::min<uint64_t>(header.txt_len, there));
    if (txt_len != header.txt_len) r.cut.Add(static_cast<uint32_t>(number));
    const uint64_t txt_from = header.txt_offset;
    header.txt_offset = static_cast<uint32_t>(j.jdt.at);
    header.txt_len = txt_len;
    r.active += (header.attribute & jam::kDeleted) != 0 ? 0 : 1;
    *record = {CrcOrNone(m.to), static_cast<uint32_t>(j.jhr.at)};
    if (!j.jhr.Put(&header, sizeof header) || !j.jhr.Put(sub, header.subfield_len)) return false;
    for (uint64_t done = 0; done < txt_len;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kPiece, txt_len - done));
        const uint8_t *text =
            Fetch(f.jdt, j.texts, txt_from + done, piece, kTextAhead, 1, &io_error);
        if (text == nullptr || !j.jdt.Put(text, piece)) return false;
        done += piece;
    }
    return true;
}

// The third walk, in number order: each chosen header and its text copied into the journal,
// each number's choice replaced by its index record in the mended base.
bool CopyMessages(const Files &f, uint64_t jdt_size, Rewrite &r, Journal &j) {
    for (uint64_t slot = 0; slot < r.records; ++slot) {
        const uint64_t number = uint64_t(r.first) + slot;
        const jam::IndexRecord chosen = Hold(j.index, slot);
        const jam::IndexRecord old = OldRecord(f, r, j.old_index, number);
        jam::IndexRecord record{jam::kNone, jam::kNone};
        if (chosen.hdr_offset == 0) {
            if (old.hdr_offset != jam::kNone) r.lost.Add(static_cast<uint32_t>(number));
        } else {
            if (!CopyMessage(f, jdt_size, number, chosen.hdr_offset, r, j, &record)) return false;
            const bool indexed = (chosen.user_crc & kChosenIndexed) != 0;
            if (!indexed) r.reindexed.Add(static_cast<uint32_t>(number));
            if (indexed && old.user_crc != record.user_crc) ++r.user_crcs;
        }
        Put(j.index, slot, record);
        if (!j.index.ok) return false;
    }
    Store(j.index);
    return j.index.ok;
}

// The mended base's header info block.
jam::HeaderInfo MendedInfo(bool info_sound, const jam::HeaderInfo &info, const Rewrite &r) {
    jam::HeaderInfo mended = info_sound ? info : jam::HeaderInfo{};
    std::memcpy(mended.signature, jam::kSignature, 4);
    if (!info_sound) {
        mended.date_created = LocalNow();
        mended.password_crc = jam::kNone;
    }
    std::memset(mended.reserved, 0, sizeof mended.reserved);
    mended.base_msg_num = r.first;
    mended.mod_counter = info_sound ? info.mod_counter + 1 : 1;
    mended.active_msgs = static_cast<uint32_t>(r.active);
    return mended;
}

// Writes the mended base beside the old one (the journal), synced; the .JHR journal named last.
Status WriteJournal(const Files &f, bool info_sound, const jam::HeaderInfo &info,
                    uint64_t jhr_size, uint64_t jdt_size, Rewrite &r, std::string *error) {
    const std::string names[3] = {f.jdt_path, f.jdx_path, f.jhr_path};
    Journal j;
    Out *out[3] = {&j.jdt, &j.jdx, &j.jhr};
    for (int i = 0; i < 3; ++i) {
        const std::string temp = names[i] + kUnfinished;
        out[i]->fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
        if (out[i]->fd < 0) return Fail(error, temp + ": cannot create");
    }
    j.index.fd = j.jdx.fd;
    ChooseHeaders(f, jhr_size, r, j.index);
    r.records = std::max<uint64_t>(uint64_t(r.old_first) + r.index_records,
                                   r.kept == 0 ? 0 : uint64_t(r.highest) + 1) -
                r.first;
    const jam::HeaderInfo unknown{};
    bool ok = j.index.ok && j.jhr.Put(&unknown, sizeof unknown) &&
              CopyMessages(f, jdt_size, r, j) && j.jdt.Drain() && j.jhr.Drain();
    const jam::HeaderInfo mended = MendedInfo(info_sound, info, r);
    ok = ok && WriteAt(j.jhr.fd, &mended, sizeof mended, 0) &&
         ::ftruncate(j.jdx.fd, static_cast<off_t>(r.records * sizeof(jam::IndexRecord))) == 0;
    for (Out *o : out) ok = ok && ::fsync(o->fd) == 0;
    if (!ok) return Fail(error, FileName(f.jhr_path) + ": cannot write the repair's journal");
    // Complete once the .JHR journal has its name, which it gets only when the names of the
    // other two are on the disk.
    for (int i = 0; i < 3; ++i) {
        const std::string temp = names[i] + kUnfinished;
        if (::rename(temp.c_str(), RepairJournal(names[i]).c_str()) != 0)
            return Fail(error, temp + ": cannot rename");
        if (i == 1 && !SyncDirectory(f.jhr_path))
            return Fail(error, FileName(f.jhr_path) + ": cannot sync its folder");
    }
    if (!SyncDirectory(f.jhr_path))
        return Fail(error, FileName(f.jhr_path) + ": cannot sync its folder");
    return Status::Ok;
}

// What the rewrite says it did.
std::vector<std::string> RewriteReport(const Files &f, bool info_sound, const jam::HeaderInfo &info,
                                       const Rewrite &r) {
    std::vector<std::string> done;
    const std::string jhr = FileName(f.jhr_path), jdt = FileName(f.jdt_path);
    if (!info_sound) done.push_back(jhr + ": the header info block was unreadable; made anew");
    if (r.first_distrusted)
        done.push_back("BaseMsgNum " + std::to_string(info.base_msg_num) +
                       " lies far from every header's number: taken as damaged");
    done.push_back("kept " + Count(r.kept, "message") + " (" + std::to_string(r.active) +
                   " not deleted), numbers " + std::to_string(r.first) + " to " +
                   std::to_string(r.first + r.records - 1) + "; " +
                   Count(r.records, "index record") + " (were " +
                   std::to_string(r.index_records) + ")");
    if (r.reindexed.count > 0)
        done.push_back("indexed " + Count(r.reindexed.count, "header") +
                       " the index did not reach (" + Numbers(r.reindexed.first) + ")");
    if (r.lost.count > 0)
        done.push_back(Count(r.lost.count, "index record") + " pointed at no sound header (" +
                       Numbers(r.lost.first) + "): " +
                       (r.lost.count == 1 ? "its number stays" : "their numbers stay") +
                       " unused");
    if (r.cut.count > 0)
        done.push_back("cut " + Count(r.cut.count, "text") + " to what " + jdt + " holds (" +
                       Numbers(r.cut.first) + ")");
    if (r.duplicates.count > 0)
        done.push_back("left out " + std::to_string(r.duplicates.count) + " older or unused " +
                       (r.duplicates.count == 1 ? "copy of a header" : "copies of headers") +
                       " (" + Numbers(r.duplicates.first) + ")");
    if (r.implausible.count > 0)
        done.push_back("left out " + Count(r.implausible.count, "header") +
                       " numbered beyond any message (" + Numbers(r.implausible.first) + ")");
    if (info_sound && info.active_msgs != r.active)
        done.push_back("ActiveMsgs " + std::to_string(info.active_msgs) + " -> " +
                       std::to_string(r.active));
    if (info_sound && info.base_msg_num != r.first)
        done.push_back("BaseMsgNum " + std::to_string(info.base_msg_num) + " -> " +
                       std::to_string(r.first));
    if (r.census.skipped > 0)
        done.push_back("passed over " + std::to_string(r.census.skipped) + " bytes of " + jhr +
                       " that hold no sound header");
    if (r.crcs > 0) done.push_back("set MsgIdCRC and ReplyCRC of " + Count(r.crcs, "header"));
    if (r.user_crcs > 0)
        done.push_back("set the addressee's UserCRC of " + Count(r.user_crcs, "index record"));
    return done;
}

// The base rewritten through the journal: the headers kept in number order, their texts in that
// order. Memory: the windows and the journal's buffers, whatever the base's size.
Status RewriteBase(Files &f, bool info_sound, const jam::HeaderInfo &info, uint64_t jhr_size,
                   uint64_t jdt_size, uint64_t index_records, std::vector<std::string> *done,
                   std::string *error) {
    if (jhr_size > UINT32_MAX) {
        *error = FileName(f.jhr_path) + ": larger than an index record can address (4 GiB)";
        return Status::Error;
    }
    Rewrite r;
    r.census = CountHeaders(f.jhr, jhr_size);
    r.index_records = index_records;
    r.old_first =
        OldFirstNumber(info_sound, info, r.census, index_records, &r.first_distrusted);
    r.first = std::min(r.old_first, r.census.lowest);
    // A number beyond every index record and every header found is no message's: the bytes
    // only look like a header.
    r.limit = uint64_t(r.first) + std::max<uint64_t>(index_records, r.census.headers) +
              r.census.headers;
    if (Status s = WriteJournal(f, info_sound, info, jhr_size, jdt_size, r, error);
        s != Status::Ok)
        return s;
    *done = RewriteReport(f, info_sound, info, r);
    if (Status s = ApplyJournal(f, error); s != Status::Ok) return s;
    const long long after = FileSize(f.jdt);
    if (after >= 0 && static_cast<uint64_t>(after) < jdt_size)
        done->push_back("reclaimed " + std::to_string(jdt_size - static_cast<uint64_t>(after)) +
                        " bytes of " + FileName(f.jdt_path) + " that no kept message refers to");
    return Status::Ok;
}

// The reply links of the base as the repair left it, mended under its lock (reply_links.cpp).
Status MendLinks(const Files &f, RepairReport *report, std::string *error) {
    const long long jdx_size = FileSize(f.jdx);
    jam::HeaderInfo info{};
    if (jdx_size < 0 || ReadAt(f.jhr, &info, sizeof info, 0) != static_cast<long long>(sizeof info))
        return Fail(error, FileName(f.jhr_path) + ": cannot read the reply links");
    const uint64_t records = static_cast<uint64_t>(jdx_size) / sizeof(jam::IndexRecord);
    return MendReplyLinks(f.jhr, ReplyLinks{f.jhr, f.jdx, records, info.base_msg_num},
                          &report->done, error);
}

// What a mending in place found in its first walk over the headers.
struct InPlace {
    bool possible = true;
    uint64_t headers = 0;
    uint32_t highest = 0;
    uint64_t text_end = 0;       // where the last kept text ends in .JDT
    std::vector<bool> seen;      // by number - BaseMsgNum
};

// The first walk: whether every header can stay where it is (see MendInPlace).
InPlace CanMendInPlace(const Files &f, const jam::HeaderInfo &info, uint64_t jhr_size,
                       uint64_t jdt_size, uint64_t records) {
    InPlace in;
    const uint64_t first = info.base_msg_num;
    // No number can lie this far past BaseMsgNum in a sound base (see the limit below): a
    // header that says so goes to the rewrite, before it could make the bits a number huge.
    const uint64_t most_headers = jhr_size / sizeof(jam::MessageHeader);
    const uint64_t farthest = std::max(records, most_headers) + most_headers;
    const uint64_t skipped =
        ForEachHeader(f.jhr, jhr_size, [&](uint64_t, const jam::MessageHeader &h) {
            if (!in.possible) return;
            if (h.message_number < first) {
                in.possible = false;  // BaseMsgNum would go down: every index record moves
                return;
            }
            const uint64_t slot = h.message_number - first;
            if (slot >= farthest) {
                in.possible = false;
                return;
            }
            if (slot >= in.seen.size()) in.seen.resize(std::max<uint64_t>(slot + 1, records));
            if (in.seen[slot]) {
                in.possible = false;  // two copies of a header: one must go
                return;
            }
            in.seen[slot] = true;
            ++in.headers;
            in.highest = std::max(in.highest, h.message_number);
            // Texts one after the other, as appends leave them: none moves, and no text
            // between them is left that no header refers to.
            if (h.txt_len > 0 && h.txt_offset < jdt_size) {
                if (h.txt_offset != in.text_end) in.possible = false;
                in.text_end = std::min<uint64_t>(uint64_t(h.txt_offset) + h.txt_len, jdt_size);
            }
        });
    if (skipped > 0) in.possible = false;  // bytes of .JHR that hold no sound header
    const uint64_t limit = first + std::max<uint64_t>(records, in.headers) + in.headers;
    if (in.highest >= limit) in.possible = false;  // a number beyond any message
    return in;
}

// Mends a base whose headers and texts can all stay where they are: header CRCs and cut text
// lengths written into the headers, index records set (those the index did not reach added,
// those of no sound header cleared), the text past the last kept one cut off .JDT, the counters
// written last. Each write leaves a base no worse than before, so no journal is needed: a
// repair stopped half-way is finished by the next. Memory: the windows and a bit a number.
Status MendInPlace(const Files &f, const jam::HeaderInfo &info, uint64_t jhr_size,
                   uint64_t jdt_size, uint64_t index_records, InPlace &in,
                   std::vector<std::string> *done, std::string *error) {
    const uint64_t first = info.base_msg_num;
    const uint64_t records = std::max<uint64_t>(
        index_records, in.headers == 0 ? 0 : uint64_t(in.highest) + 1 - first);
    Base::Window index_window, header_window;
    Listed reindexed, cut;
    uint64_t crcs = 0, user_crcs = 0, active = 0;
    bool ok = true;
    ForEachHeader(f.jhr, jhr_size, [&](uint64_t at, const jam::MessageHeader &found) {
        if (!ok) return;
        jam::MessageHeader h = found;
        bool io_error = false;
        const uint8_t *sub = Fetch(f.jhr, header_window, at + sizeof h, h.subfield_len,
                                   kHeaderAhead, 1, &io_error);
        Message m;
        if (sub == nullptr || !ParseSubfields(sub, h.subfield_len, &m)) {
            ok = false;
            return;
        }
        const uint32_t number = h.message_number;
        const uint64_t there = h.txt_offset >= jdt_size ? 0 : jdt_size - h.txt_offset;
        const auto txt_len = static_cast<uint32_t>(std::min<uint64_t>(h.txt_len, there));
        const uint32_t msgid_crc = CrcOrNone(m.msgid), reply_crc = CrcOrNone(m.replyid);
        const bool crc_wrong = h.msgid_crc != msgid_crc || h.reply_crc != reply_crc;
        // An empty text lies where .JDT will end, never past it.
        const uint32_t txt_offset =
            txt_len == 0 && h.txt_offset > in.text_end ? static_cast<uint32_t>(in.text_end)
                                                       : h.txt_offset;
        if (txt_len != h.txt_len) cut.Add(number);
        if (crc_wrong || txt_len != h.txt_len || txt_offset != h.txt_offset) {
            crcs += crc_wrong ? 1 : 0;
            h.msgid_crc = msgid_crc;
            h.reply_crc = reply_crc;
            h.txt_offset = txt_offset;
            h.txt_len = txt_len;
            ok = WriteAt(f.jhr, &h, sizeof h, at);
        }
        active += (h.attribute & jam::kDeleted) != 0 ? 0 : 1;
        const uint64_t slot = number - first;
        const jam::IndexRecord old = IndexRecordAt(f, index_window, slot, index_records);
        const jam::IndexRecord wanted{CrcOrNone(m.to), static_cast<uint32_t>(at)};
        if (old.hdr_offset != wanted.hdr_offset) reindexed.Add(number);
        if (old.hdr_offset == wanted.hdr_offset && old.user_crc != wanted.user_crc) ++user_crcs;
        if (ok && (old.hdr_offset != wanted.hdr_offset || old.user_crc != wanted.user_crc)) {
            ok = WriteAt(f.jdx, &wanted, sizeof wanted, slot * sizeof wanted);
            index_window = {};
        }
    });
    if (!ok) return Fail(error, FileName(f.jhr_path) + ": cannot mend in place");
    Listed lost;
    const jam::IndexRecord none{jam::kNone, jam::kNone};
    for (uint64_t slot = 0; slot < records; ++slot) {
        const bool kept = slot < in.seen.size() && in.seen[slot];
        if (kept) continue;
        const jam::IndexRecord old = IndexRecordAt(f, index_window, slot, index_records);
        if (slot < index_records && old.hdr_offset != jam::kNone) lost.Add(uint32_t(first + slot));
        if ((slot >= index_records || old.hdr_offset != jam::kNone || old.user_crc != jam::kNone) &&
            !WriteAt(f.jdx, &none, sizeof none, slot * sizeof none)) {
            return Fail(error, FileName(f.jdx_path) + ": cannot mend in place");
        }
    }
    if (jdt_size > in.text_end && ::ftruncate(f.jdt, static_cast<off_t>(in.text_end)) != 0)
        return Fail(error, FileName(f.jdt_path) + ": cannot cut");
    jam::HeaderInfo mended = info;
    std::memset(mended.reserved, 0, sizeof mended.reserved);
    mended.mod_counter = info.mod_counter + 1;
    mended.active_msgs = static_cast<uint32_t>(active);
    for (int fd : {f.jdt, f.jdx}) {
        if (::fsync(fd) != 0) return Fail(error, FileName(f.jhr_path) + ": cannot mend in place");
    }
    if (!WriteAt(f.jhr, &mended, sizeof mended, 0) || ::fsync(f.jhr) != 0)
        return Fail(error, FileName(f.jhr_path) + ": cannot mend in place");

    const std::string jdt = FileName(f.jdt_path);
    done->push_back("kept " + Count(in.headers, "message") + " (" + std::to_string(active) +
                    " not deleted), numbers " + std::to_string(first) + " to " +
                    std::to_string(first + records - 1) + "; " + Count(records, "index record") +
                    " (were " + std::to_string(index_records) + ")");
    if (reindexed.count > 0)
        done->push_back("indexed " + Count(reindexed.count, "header") +
                        " the index did not reach (" + Numbers(reindexed.first) + ")");
    if (lost.count > 0)
        done->push_back(Count(lost.count, "index record") + " pointed at no sound header (" +
                        Numbers(lost.first) + "): " +
                        (lost.count == 1 ? "its number stays" : "their numbers stay") + " unused");
    if (cut.count > 0)
        done->push_back("cut " + Count(cut.count, "text") + " to what " + jdt + " holds (" +
                        Numbers(cut.first) + ")");
    if (info.active_msgs != active)
        done->push_back("ActiveMsgs " + std::to_string(info.active_msgs) + " -> " +
                        std::to_string(active));
    if (crcs > 0) done->push_back("set MsgIdCRC and ReplyCRC of " + Count(crcs, "header"));
    if (user_crcs > 0)
        done->push_back("set the addressee's UserCRC of " + Count(user_crcs, "index record"));
    if (jdt_size > in.text_end)
        done->push_back("reclaimed " + std::to_string(jdt_size - in.text_end) + " bytes of " +
                        jdt + " that no kept message refers to");
    done->push_back("mended in place: no header or text moved");
    return Status::Ok;
}

} // namespace

Status Repair(std::string_view path, RepairReport *report, std::string *error,
              int lock_timeout_ms) {
    report->done.clear();
    Files f;
    if (Status s = OpenFiles(path, &f, error); s != Status::Ok) return s;
    if (Status s = LockBase(f.jhr, FileName(f.jhr_path), lock_timeout_ms, error);
        s != Status::Ok)
        return s;
    f.locked = true;
    std::error_code ec;
    if (std::filesystem::exists(RepairJournal(f.jhr_path), ec)) {
        if (Status s = ApplyJournal(f, error); s != Status::Ok) return s;
        report->done.push_back("finished the repair that was interrupted");
        return MendLinks(f, report, error);
    }
    for (const std::string *file : {&f.jdt_path, &f.jdx_path, &f.jhr_path}) {
        ::unlink((*file + kUnfinished).c_str());  // a journal never completed: the base is whole
        ::unlink(RepairJournal(*file).c_str());
    }

    const long long jhr_size = FileSize(f.jhr), jdt_size = FileSize(f.jdt),
                    jdx_size = FileSize(f.jdx);
    if (jhr_size < 0 || jdt_size < 0 || jdx_size < 0)
        return Fail(error, std::string(path) + ": cannot read the size of its files");
    jam::HeaderInfo info{};
    const bool info_sound =
        jhr_size >= static_cast<long long>(sizeof info) &&
        ReadAt(f.jhr, &info, sizeof info, 0) == static_cast<long long>(sizeof info) &&
        std::memcmp(info.signature, jam::kSignature, 4) == 0;
    const uint64_t index_records = static_cast<uint64_t>(jdx_size) / sizeof(jam::IndexRecord);
    if (info_sound && info.base_msg_num != 0 &&
        static_cast<uint64_t>(jdx_size) % sizeof(jam::IndexRecord) == 0) {
        InPlace in = CanMendInPlace(f, info, static_cast<uint64_t>(jhr_size),
                                    static_cast<uint64_t>(jdt_size), index_records);
        if (in.possible) {
            if (Status s = MendInPlace(f, info, static_cast<uint64_t>(jhr_size),
                                       static_cast<uint64_t>(jdt_size), index_records, in,
                                       &report->done, error);
                s != Status::Ok)
                return s;
            return MendLinks(f, report, error);
        }
    }
    if (Status s = RewriteBase(f, info_sound, info, static_cast<uint64_t>(jhr_size),
                               static_cast<uint64_t>(jdt_size), index_records, &report->done,
                               error);
        s != Status::Ok)
        return s;
    return MendLinks(f, report, error);
}

} // namespace msgbase
