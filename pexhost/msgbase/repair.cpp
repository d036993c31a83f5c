// repair.cpp - mending a damaged base in place: index and counters rebuilt from the headers,
// every readable message kept, the text no header refers to reclaimed.
//
// Under the writer's lock (a tosser waits, then re-reads the header info block, whose ModCounter
// has moved) the headers are found by walking .JHR from the end of the header info block; bytes
// that hold no sound header (its signature, its subfields inside the file) are passed over to the
// next signature. Each message number keeps one header: the one its index record points at when
// that is among those found, else the last one not deleted, else the last one. Numbers never
// change; BaseMsgNum goes down to the lowest number found, and the index keeps at least the length
// it had, so that no number is ever given out again (the records of lost headers point at no
// header). A text running past the end of .JDT is cut to what is there. The base is then
// written anew: the header info block (ActiveMsgs counted, ModCounter + 1), the headers in number
// order with their texts' new places and the CRCs of their MSGID and REPLYID, the texts in that
// order (which leaves out what no kept header refers to), the index with the CRCs of the
// addressees.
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
#include <map>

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

// A header found in .JHR.
struct Found {
    uint64_t offset;
    uint32_t number;
    uint32_t subfield_len;
    uint32_t txt_offset, txt_len;
    bool deleted;
};

// A message of the mended base.
struct Kept {
    const Found *header;
    uint32_t txt_len; // cut to what .JDT holds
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

// Writes a file from its start, piece by piece; closes it at the end.
struct Out {
    int fd = -1;
    uint64_t at = 0;
    ~Out() {
        if (fd >= 0) ::close(fd);
    }
    bool Put(const void *data, size_t len) {
        if (!WriteAt(fd, data, len, at)) return false;
        at += len;
        return true;
    }
};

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

// Every sound header of .JHR in file order; *skipped = the bytes passed over.
std::vector<Found> FindHeaders(int jhr, uint64_t size, uint64_t *skipped) {
    std::vector<Found> found;
    *skipped = ForEachHeader(jhr, size, [&found](uint64_t at, const jam::MessageHeader &h) {
        found.push_back({at, h.message_number, h.subfield_len, h.txt_offset, h.txt_len,
                         (h.attribute & jam::kDeleted) != 0});
    });
    return found;
}

uint32_t CrcOrNone(const std::string &s) { return s.empty() ? jam::kNone : jam::Crc(s); }

// What the repair will write, and what it says about it.
struct Plan {
    jam::HeaderInfo info{};
    uint32_t first = 1;              // BaseMsgNum
    uint64_t records = 0;            // index records
    uint32_t old_first = 1;          // BaseMsgNum before
    const std::vector<jam::IndexRecord> *old_index = nullptr;
    std::map<uint32_t, Kept> kept;   // by number
    std::vector<std::string> done;
};

// Chooses the header of each number (see the top of this file) and the counters.
Plan MakePlan(const Files &f, const std::vector<Found> &found,
              const std::vector<jam::IndexRecord> &index, bool info_sound,
              const jam::HeaderInfo &info, uint64_t jdt_size) {
    Plan plan;
    const uint32_t old_first = info_sound && info.base_msg_num != 0 ? info.base_msg_num : 1;
    uint32_t first = old_first;
    for (const Found &h : found) first = std::min(first, h.number);
    // A number beyond every index record and every header found is no message's: the bytes
    // only look like a header.
    const uint64_t limit =
        uint64_t(first) + std::max<uint64_t>(index.size(), found.size()) + found.size();
    std::vector<uint32_t> implausible, duplicates, cut, lost, reindexed;
    for (const Found &h : found) {
        if (h.number >= limit) {
            implausible.push_back(h.number);
            continue;
        }
        const uint64_t slot = uint64_t(h.number) - old_first;
        const bool indexed =
            h.number >= old_first && slot < index.size() && index[slot].hdr_offset == h.offset;
        auto [it, fresh] = plan.kept.try_emplace(h.number, Kept{&h, 0});
        if (fresh) continue;
        duplicates.push_back(h.number);
        const Found &held = *it->second.header;
        const bool held_indexed = h.number >= old_first && slot < index.size() &&
                                  index[slot].hdr_offset == held.offset;
        if (!held_indexed && (indexed || !h.deleted || held.deleted)) it->second.header = &h;
    }
    uint32_t highest = 0;
    for (auto &[number, k] : plan.kept) {
        const Found &h = *k.header;
        highest = std::max(highest, number);
        const uint64_t there = h.txt_offset >= jdt_size ? 0 : jdt_size - h.txt_offset;
        k.txt_len = static_cast<uint32_t>(std::min<uint64_t>(h.txt_len, there));
        if (k.txt_len != h.txt_len) cut.push_back(number);
        const uint64_t slot = uint64_t(number) - old_first;
        if (number < old_first || slot >= index.size() || index[slot].hdr_offset != h.offset)
            reindexed.push_back(number);
    }
    for (uint64_t slot = 0; slot < index.size(); ++slot) {
        const uint64_t number = old_first + slot;
        if (index[slot].hdr_offset != jam::kNone && !plan.kept.count(static_cast<uint32_t>(number)))
            lost.push_back(static_cast<uint32_t>(number));
    }
    plan.first = first;
    plan.old_first = old_first;
    plan.old_index = &index;
    plan.records = std::max<uint64_t>(uint64_t(old_first) + index.size(),
                                      plan.kept.empty() ? 0 : uint64_t(highest) + 1) -
                   first;
    plan.info = info_sound ? info : jam::HeaderInfo{};
    std::memcpy(plan.info.signature, jam::kSignature, 4);
    if (!info_sound) {
        plan.info.date_created = LocalNow();
        plan.info.password_crc = jam::kNone;
    }
    std::memset(plan.info.reserved, 0, sizeof plan.info.reserved);
    plan.info.base_msg_num = first;
    plan.info.mod_counter = info_sound ? info.mod_counter + 1 : 1;
    uint32_t active = 0;
    for (const auto &[number, k] : plan.kept) active += k.header->deleted ? 0 : 1;
    plan.info.active_msgs = active;

    std::vector<std::string> &done = plan.done;
    const std::string jhr = FileName(f.jhr_path), jdt = FileName(f.jdt_path);
    if (!info_sound) done.push_back(jhr + ": the header info block was unreadable; made anew");
    done.push_back("kept " + Count(plan.kept.size(), "message") + " (" +
                   std::to_string(active) + " not deleted), numbers " + std::to_string(first) +
                   " to " + std::to_string(first + plan.records - 1) + "; " +
                   Count(plan.records, "index record") + " (were " +
                   std::to_string(index.size()) + ")");
    if (!reindexed.empty())
        done.push_back("indexed " + Count(reindexed.size(), "header") +
                       " the index did not reach (" + Numbers(reindexed) + ")");
    if (!lost.empty())
        done.push_back(Count(lost.size(), "index record") + " pointed at no sound header (" +
                       Numbers(lost) + "): " +
                       (lost.size() == 1 ? "its number stays" : "their numbers stay") + " unused");
    if (!cut.empty())
        done.push_back("cut " + Count(cut.size(), "text") + " to what " + jdt + " holds (" +
                       Numbers(cut) + ")");
    if (!duplicates.empty())
        done.push_back("left out " + std::to_string(duplicates.size()) + " older or unused " +
                       (duplicates.size() == 1 ? "copy of a header" : "copies of headers") +
                       " (" + Numbers(duplicates) + ")");
    if (!implausible.empty())
        done.push_back("left out " + Count(implausible.size(), "header") +
                       " numbered beyond any message (" + Numbers(implausible) + ")");
    if (info_sound && info.active_msgs != active)
        done.push_back("ActiveMsgs " + std::to_string(info.active_msgs) + " -> " +
                       std::to_string(active));
    if (info_sound && info.base_msg_num != first)
        done.push_back("BaseMsgNum " + std::to_string(info.base_msg_num) + " -> " +
                       std::to_string(first));
    return plan;
}

// Writes the mended base beside the old one (the journal), synced; the .JHR journal last.
Status WriteJournal(const Files &f, Plan &plan, std::string *error) {
    const std::string names[3] = {f.jdt_path, f.jdx_path, f.jhr_path};
    Out out[3]; // .JDT, .JDX, .JHR
    for (int i = 0; i < 3; ++i) {
        const std::string temp = names[i] + kUnfinished;
        out[i].fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
        if (out[i].fd < 0) return Fail(error, temp + ": cannot create");
    }
    Out &jdt = out[0], &jdx = out[1], &jhr = out[2];
    bool ok = jhr.Put(&plan.info, sizeof plan.info);
    std::vector<uint8_t> bytes;
    uint64_t crcs = 0, user_crcs = 0;
    auto kept = plan.kept.begin();
    for (uint64_t slot = 0; ok && slot < plan.records; ++slot) {
        const uint64_t number = uint64_t(plan.first) + slot;
        jam::IndexRecord rec{jam::kNone, jam::kNone};
        if (kept != plan.kept.end() && kept->first == number) {
            const Found &h = *kept->second.header;
            bytes.resize(sizeof(jam::MessageHeader) + h.subfield_len);
            ok = ReadAt(f.jhr, bytes.data(), bytes.size(), h.offset) ==
                 static_cast<long long>(bytes.size());
            jam::MessageHeader header;
            std::memcpy(&header, bytes.data(), sizeof header);
            Message m;
            ok = ok && ParseSubfields(bytes.data() + sizeof header, h.subfield_len, &m);
            const uint32_t msgid_crc = CrcOrNone(m.msgid), reply_crc = CrcOrNone(m.replyid);
            crcs += header.msgid_crc != msgid_crc || header.reply_crc != reply_crc;
            header.msgid_crc = msgid_crc;
            header.reply_crc = reply_crc;
            header.txt_offset = static_cast<uint32_t>(jdt.at);
            header.txt_len = kept->second.txt_len;
            std::memcpy(bytes.data(), &header, sizeof header);
            rec = {CrcOrNone(m.to), static_cast<uint32_t>(jhr.at)};
            const uint64_t old_slot = number - plan.old_first;
            user_crcs += number >= plan.old_first && old_slot < plan.old_index->size() &&
                         (*plan.old_index)[old_slot].hdr_offset == h.offset &&
                         (*plan.old_index)[old_slot].user_crc != rec.user_crc;
            ok = ok && jhr.Put(bytes.data(), bytes.size());
            for (uint64_t done = 0; ok && done < header.txt_len;) {
                std::vector<uint8_t> &piece = bytes;
                piece.resize(std::min<uint64_t>(kPiece, header.txt_len - done));
                ok = ReadAt(f.jdt, piece.data(), piece.size(), h.txt_offset + done) ==
                         static_cast<long long>(piece.size()) &&
                     jdt.Put(piece.data(), piece.size());
                done += piece.size();
            }
            ++kept;
        }
        ok = ok && jdx.Put(&rec, sizeof rec);
    }
    for (Out &o : out) ok = ok && ::fsync(o.fd) == 0;
    if (!ok) return Fail(error, FileName(f.jhr_path) + ": cannot write the repair's journal");
    if (crcs > 0)
        plan.done.push_back("set MsgIdCRC and ReplyCRC of " + Count(crcs, "header"));
    if (user_crcs > 0)
        plan.done.push_back("set the addressee's UserCRC of " + Count(user_crcs, "index record"));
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

// The reply links of the base as the repair left it, mended under its lock (reply_links.cpp).
Status MendLinks(const Files &f, RepairReport *report, std::string *error) {
    const long long jdx_size = FileSize(f.jdx);
    jam::HeaderInfo info{};
    if (jdx_size < 0 || ReadAt(f.jhr, &info, sizeof info, 0) != static_cast<long long>(sizeof info))
        return Fail(error, FileName(f.jhr_path) + ": cannot read the reply links");
    const uint64_t records = static_cast<uint64_t>(jdx_size) / sizeof(jam::IndexRecord);
    return MendReplyLinks(f.jhr, ReadReplyLinks(f.jhr, f.jdx, records, info.base_msg_num),
                          &report->done, error);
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

// The index record of `number`, read through the window; {kNone, kNone} past the file's end.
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
    std::vector<jam::IndexRecord> index(static_cast<size_t>(jdx_size) / sizeof(jam::IndexRecord));
    const size_t index_bytes = index.size() * sizeof(jam::IndexRecord);
    if (ReadAt(f.jdx, index.data(), index_bytes, 0) != static_cast<long long>(index_bytes))
        return Fail(error, FileName(f.jdx_path) + ": cannot read");
    uint64_t skipped = 0;
    const std::vector<Found> found = FindHeaders(f.jhr, static_cast<uint64_t>(jhr_size), &skipped);
    Plan plan = MakePlan(f, found, index, info_sound, info, static_cast<uint64_t>(jdt_size));
    if (skipped > 0)
        plan.done.push_back("passed over " + std::to_string(skipped) + " bytes of " +
                            FileName(f.jhr_path) + " that hold no sound header");
    if (Status s = WriteJournal(f, plan, error); s != Status::Ok) return s;
    const long long before = jdt_size;
    if (Status s = ApplyJournal(f, error); s != Status::Ok) return s;
    const long long after = FileSize(f.jdt);
    if (after >= 0 && after < before)
        plan.done.push_back("reclaimed " + std::to_string(before - after) + " bytes of " +
                            FileName(f.jdt_path) + " that no kept message refers to");
    report->done = std::move(plan.done);
    return MendLinks(f, report, error);
}

} // namespace msgbase
