// lastread.cpp - the readers' records in .JLR: finding one, and moving it on when its reader has
// read a message (with READ and TimesRead for the addressee).
//
// Data model: .JLR is an array of jam::LastReadRecord, one per reader, in no order; a file
// whose size is not a multiple of 16 has a broken end that is passed over and written over. The
// file is read in blocks, so a large one costs no large buffer; only a rewrite (a reader
// forgotten or renamed) holds all records at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "pexhost/msgbase/internal.h"
#include "pexhost/msgbase/lastread.h"

namespace msgbase {

using namespace detail;

namespace {

constexpr size_t kRecord = sizeof(jam::LastReadRecord);
constexpr size_t kRecordsPerBlock = 4096;

// A descriptor closed when it goes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Where a reader stands in .JLR.
struct Place {
    uint64_t records = 0;  // whole records in the file
    uint64_t tail = 0;     // bytes of a broken record at its end
    int64_t index = -1;    // the reader's first record, -1 when none
    bool sound = false;    // that record fits the base
    jam::LastReadRecord record{};
};

void AddProblem(std::string *problem, const std::string &text) {
    if (!problem->empty()) *problem += "; ";
    *problem += text;
}

// The highest message number the base holds now (BaseMsgNum - 1 when it is empty).
int64_t LastNumber(const Base &base) {
    return int64_t(base.info.base_msg_num) + int64_t(base.records) - 1;
}

// Finds the reader's record (crc) in the open .JLR; false with base.error when it cannot be read.
bool Locate(Base &base, int fd, const std::string &file, std::string_view name, uint32_t crc,
            Place *place, std::string *problem) {
    const long long size = FileSize(fd);
    if (size < 0) {
        base.error = FileName(file) + ": cannot read: " + std::strerror(errno);
        return false;
    }
    place->records = static_cast<uint64_t>(size) / kRecord;
    place->tail = static_cast<uint64_t>(size) % kRecord;
    if (place->tail != 0)
        AddProblem(problem, FileName(file) + ": " + std::to_string(size) +
                                " bytes, not whole 16-byte lastread records; the last " +
                                std::to_string(place->tail) + " bytes are passed over");
    std::vector<jam::LastReadRecord> block;
    for (uint64_t at = 0; at < place->records && place->index < 0; at += kRecordsPerBlock) {
        const uint64_t count = std::min<uint64_t>(kRecordsPerBlock, place->records - at);
        block.resize(count);
        if (ReadAt(fd, block.data(), count * kRecord, at * kRecord) !=
            static_cast<long long>(count * kRecord)) {
            base.error = FileName(file) + ": cannot read: " + std::strerror(errno);
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (block[i].user_crc != crc) continue;
            place->index = static_cast<int64_t>(at + i);
            place->record = block[i];
            break;
        }
    }
    if (place->index < 0) return true;
    const int64_t last = LastNumber(base);
    place->sound = int64_t(place->record.last_read_msg) <= last &&
                   int64_t(place->record.high_read_msg) <= last;
    if (!place->sound)
        AddProblem(problem, FileName(file) + ": the lastread record of " + std::string(name) +
                                " points past the last message (lastread " +
                                std::to_string(place->record.last_read_msg) + ", highest read " +
                                std::to_string(place->record.high_read_msg) +
                                ", last message " + std::to_string(std::max<int64_t>(last, 0)) +
                                "); it starts afresh");
    return true;
}

Status NotOpen(Base &base) {
    base.error = base.path + ": the message base is not open";
    return Status::Error;
}

// The reader's record after reading `number`, and whether it differs from what is stored.
jam::LastReadRecord Moved(const Place &place, uint32_t crc, uint32_t number, bool *changed) {
    if (place.index < 0 || !place.sound) {
        *changed = true;
        return {crc, crc, number, number};
    }
    jam::LastReadRecord r = place.record;
    r.last_read_msg = std::max(r.last_read_msg, number);
    r.high_read_msg = std::max({r.high_read_msg, r.last_read_msg, number});
    *changed = std::memcmp(&r, &place.record, kRecord) != 0;
    return r;
}

// Opens the base's .JLR by the name found before (the letter case of its extension is looked
// up once per open base), looking it up again when that name has gone; -1 with errno ENOENT
// when the base has none.
int OpenJlr(Base &base, int flags, std::string *file) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (base.jlr_path.empty()) base.jlr_path = FindFile(base.path, "jlr");
        if (base.jlr_path.empty()) break;
        *file = base.jlr_path;
        const int fd = ::open(file->c_str(), flags | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        base.jlr_path.clear();
    }
    errno = ENOENT;
    return -1;
}

// Writes the reader's moved record (under the lock), creating .JLR with the mode of .JHR when the
// base has none.
Status StoreLastRead(Base &base, std::string_view name, uint32_t number, std::string *problem) {
    std::string file;
    Fd jlr{OpenJlr(base, O_RDWR, &file)};
    const bool created = jlr.fd < 0 && errno == ENOENT;
    struct stat jhr_info {};
    const mode_t mode = fstat(base.jhr, &jhr_info) == 0 ? (jhr_info.st_mode & 0666) : 0644;
    if (created) {
        file = base.path + ".jlr";
        jlr.fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    }
    if (jlr.fd < 0) {
        base.error = FileName(file) + ": cannot open for writing: " + std::strerror(errno);
        return Status::Error;
    }
    if (created) (void)fchmod(jlr.fd, mode);
    const uint32_t crc = jam::Crc(name);
    Place place;
    if (!Locate(base, jlr.fd, file, name, crc, &place, problem)) return Status::Error;
    bool changed = false;
    const jam::LastReadRecord record = Moved(place, crc, number, &changed);
    if (!changed) return Status::Ok;
    const uint64_t at = place.index >= 0 ? uint64_t(place.index) : place.records;
    if (!WriteAt(jlr.fd, &record, kRecord, at * kRecord)) {
        base.error = FileName(file) + ": cannot write: " + std::strerror(errno);
        return Status::Error;
    }
    return Status::Ok;
}

// READ and TimesRead + 1 in the header at `offset`, ModCounter + 1 (under the lock).
Status MarkReceived(Base &base, uint32_t offset) {
    jam::MessageHeader h;
    if (ReadAt(base.jhr, &h, sizeof h, offset) != static_cast<long long>(sizeof h)) {
        base.error = FileName(base.jhr_path) + ": cannot read the header at offset " +
                     std::to_string(offset);
        return Status::Error;
    }
    if (h.times_read != 0xFFFFFFFFu) h.times_read += 1;
    h.attribute |= jam::kRead;
    if (!WriteAt(base.jhr, &h.times_read, sizeof h.times_read,
                 uint64_t(offset) + offsetof(jam::MessageHeader, times_read)) ||
        !WriteAt(base.jhr, &h.attribute, sizeof h.attribute,
                 uint64_t(offset) + offsetof(jam::MessageHeader, attribute))) {
        base.error = FileName(base.jhr_path) + ": cannot write: " + std::strerror(errno);
        return Status::Error;
    }
    base.info.mod_counter += 1;
    return WriteHeaderInfo(base);
}

using Records = std::vector<jam::LastReadRecord>;

// Under the writer's lock: the whole records of .JLR through `change` (true when it changed
// them), and the file replaced by what it leaves when it did.
Status Rewrite(Base &base, const std::function<bool(Records &)> &change) {
    if (base.jhr < 0) return NotOpen(base);
    if (!base.writable) {
        base.error = base.path + ": the message base is open for reading only";
        return Status::Error;
    }
    return UnderLock(base, [&] {
        const std::string file = FindFile(base.path, "jlr");
        if (file.empty()) return Status::Ok;
        Fd old{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
        struct stat info {};
        const long long size = old.fd < 0 ? -1 : FileSize(old.fd);
        if (size < 0 || fstat(old.fd, &info) != 0) {
            base.error = FileName(file) + ": cannot read: " + std::strerror(errno);
            return Status::Error;
        }
        Records records(static_cast<size_t>(size) / kRecord);
        const long long bytes = static_cast<long long>(records.size() * kRecord);
        if (ReadAt(old.fd, records.data(), records.size() * kRecord, 0) != bytes) {
            base.error = FileName(file) + ": cannot read: " + std::strerror(errno);
            return Status::Error;
        }
        if (!change(records)) return Status::Ok;
        const std::string temp = file + ".tmp";
        Fd fresh{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
        const bool written = fresh.fd >= 0 && fchmod(fresh.fd, info.st_mode & 07777) == 0 &&
                             WriteAt(fresh.fd, records.data(), records.size() * kRecord, 0) &&
                             ::fsync(fresh.fd) == 0;
        if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
            base.error = FileName(file) + ": cannot be rewritten: " + std::strerror(errno);
            ::unlink(temp.c_str());
            return Status::Error;
        }
        const std::string dir = file.find('/') == std::string::npos
                                    ? std::string(".")
                                    : file.substr(0, file.rfind('/') + 1);
        Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (folder.fd >= 0) ::fsync(folder.fd);  // the rename itself made durable
        return Status::Ok;
    });
}

} // namespace

Status ForgetReader(Base &base, std::string_view name, int *removed) {
    *removed = 0;
    const uint32_t crc = jam::Crc(name);
    return Rewrite(base, [&](Records &records) {
        const size_t before = records.size();
        std::erase_if(records, [&](const jam::LastReadRecord &r) { return r.user_crc == crc; });
        *removed = static_cast<int>(before - records.size());
        return *removed > 0;
    });
}

Status RenameReader(Base &base, std::string_view from, std::string_view to, int *moved) {
    *moved = 0;
    const uint32_t old_crc = jam::Crc(from);
    const uint32_t new_crc = jam::Crc(to);
    if (old_crc == new_crc) return Status::Ok;
    return Rewrite(base, [&](Records &records) {
        const size_t before = records.size();
        std::erase_if(records, [&](const jam::LastReadRecord &r) { return r.user_crc == new_crc; });
        bool changed = records.size() != before;
        for (jam::LastReadRecord &r : records) {
            if (r.user_crc != old_crc) continue;
            r.user_crc = new_crc;
            if (r.user_id == old_crc) r.user_id = new_crc;
            ++*moved;
            changed = true;
        }
        return changed;
    });
}

Status ReadLastRead(Base &base, std::string_view name, LastRead *out, std::string *problem) {
    *out = LastRead{};
    problem->clear();
    base.error.clear();
    if (base.jhr < 0) return NotOpen(base);
    if (Status s = Refresh(base, true); s != Status::Ok) return s;
    std::string file;
    Fd jlr{OpenJlr(base, O_RDONLY, &file)};
    if (jlr.fd < 0 && errno == ENOENT) return Status::Ok;
    if (jlr.fd < 0) {
        base.error = FileName(file) + ": cannot open: " + std::strerror(errno);
        return Status::Error;
    }
    Place place;
    if (!Locate(base, jlr.fd, file, name, jam::Crc(name), &place, problem)) return Status::Error;
    if (place.index < 0 || !place.sound) return Status::Ok;
    out->found = true;
    out->user_id = place.record.user_id;
    out->last_read = place.record.last_read_msg;
    out->high_read = place.record.high_read_msg;
    return Status::Ok;
}

Status NoteRead(Base &base, std::string_view name, uint32_t number, bool addressee,
                std::string *problem) {
    problem->clear();
    if (base.jhr < 0) return NotOpen(base);
    if (!base.writable) {
        base.error = base.path + ": the message base is open for reading only";
        return Status::Error;
    }
    if (!addressee) {
        LastRead now;
        if (ReadLastRead(base, name, &now, problem) == Status::Ok && now.found &&
            now.last_read >= number && now.high_read >= number)
            return Status::Ok;
        problem->clear(); // said again below, under the lock
    }
    return UnderLock(base, [&] {
        const uint64_t first = base.info.base_msg_num;
        if (number < first || number - first >= base.records) return Status::NotFound;
        Message m;
        std::string why;
        switch (ReadSlot(base, number - first, 1, &m, &why)) {
        case Slot::Ok: break;
        case Slot::Empty:
        case Slot::Deleted: return Status::NotFound;
        case Slot::Damaged:
        case Slot::IoError: base.error = why; return Status::Error;
        }
        if (Status s = StoreLastRead(base, name, number, problem); s != Status::Ok) return s;
        return addressee ? MarkReceived(base, m.header_offset) : Status::Ok;
    });
}

} // namespace msgbase
