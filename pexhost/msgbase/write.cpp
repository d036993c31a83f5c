// write.cpp - changing a base: create, append, delete, under the writer's lock.
//
// Every change takes the lock on byte 0 of .JHR, re-reads the header info block under it, writes
// in the order text (.JDT), header (.JHR), index record (.JDX), links of the parent, header info
// block (counters last), and gives the lock back. A writer that stops half-way therefore leaves
// at most unreferenced bytes; a reader sees a message only once its index record is written. A
// write that fails (a full disk) leaves not even those: the append takes back what it wrote,
// and a create removes the files it made. An
// append first checks what it relies on (WriteSafety) and writes nothing into a damaged base,
// nor into one whose repair was interrupted: appending there would give out a number twice or
// put a text where an old header points, and make the damage worse.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include "pexhost/common/local_time.h"
#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

namespace {

constexpr size_t kInfoWritten = offsetof(jam::HeaderInfo, reserved);
// Bases hold callers' private mail: no world access; the group may hold the tosser.
constexpr mode_t kBaseMode = 0660;

// Holds the writer's lock on byte 0 of .JHR (internal.h) while it lives.
class Lock {
public:
    explicit Lock(Base &base) : base_(base) {}
    ~Lock() {
        if (held_) UnlockBase(base_.jhr);
    }
    Status Take() {
        const Status s =
            LockBase(base_.jhr, FileName(base_.jhr_path), base_.lock_timeout_ms, &base_.error);
        held_ = s == Status::Ok;
        return s;
    }

private:
    Base &base_;
    bool held_ = false;
};

// Starts a change: the base must be open for writing; takes the lock and re-reads the counters.
Status BeginChange(Base &base, Lock &lock) {
    base.error.clear();
    base.skipped.clear();
    if (base.jhr < 0) {
        base.error = base.path + ": the message base is not open";
        return Status::Error;
    }
    if (!base.writable) {
        base.error = base.path + ": the message base is open for reading only";
        return Status::Error;
    }
    if (Status s = lock.Take(); s != Status::Ok) return s;
    DropWindows(base);
    return Refresh(base, true);
}

Status WriteError(Base &base, const std::string &file) {
    base.error = FileName(file) + ": cannot write: " + std::strerror(errno);
    return Status::Error;
}

Status WriteInfo(Base &base) {
    if (!WriteAt(base.jhr, &base.info, kInfoWritten, 0)) return WriteError(base, base.jhr_path);
    DropWindows(base);
    return Status::Ok;
}

void AddSubfield(std::string *out, uint16_t id, std::string_view data) {
    jam::SubfieldHeader sf{id, 0, static_cast<uint32_t>(data.size())};
    out->append(reinterpret_cast<const char *>(&sf), sizeof sf);
    out->append(data);
}

// The text as stored: every line ending in CR, with the tear and origin lines when asked for.
std::string StoredText(const NewMessage &m) {
    std::string text;
    text.reserve(m.text.size() + 80);
    for (size_t i = 0; i < m.text.size(); ++i) {
        char c = m.text[i];
        if (c == '\n') {
            text += '\r';
        } else {
            text += c;
            if (c == '\r' && i + 1 < m.text.size() && m.text[i + 1] == '\n') ++i;
        }
    }
    if (!text.empty() && text.back() != '\r') text += '\r';
    if (!m.origin.empty()) {
        text += "--- " + m.pid + "\r";
        text += " * Origin: " + m.origin + " (" + FormatAddress(m.orig) + ")\r";
    }
    return text;
}

// Adds `number` at the end of the reply chain of the parent (read as *parent); *written is the
// offset of the field it set (0: none).
Status LinkReply(Base &base, const Message &parent, uint32_t number, uint64_t *written) {
    uint64_t field_at = uint64_t(parent.header_offset) + offsetof(jam::MessageHeader, reply_1st);
    uint32_t next = parent.reply_first;
    for (uint64_t steps = 0; next != 0; ++steps) {
        if (next == number || steps > base.records) return Status::Ok; // linked already, or a loop
        if (next < base.info.base_msg_num) return Status::Ok;          // chain broken: leave it
        Message m;
        std::string why;
        Slot slot = ReadSlot(base, next - base.info.base_msg_num, 1, &m, &why);
        if (slot != Slot::Ok && slot != Slot::Deleted) return Status::Ok;
        field_at = uint64_t(m.header_offset) + offsetof(jam::MessageHeader, reply_next);
        next = m.reply_next;
    }
    if (!WriteAt(base.jhr, &number, sizeof number, field_at))
        return WriteError(base, base.jhr_path);
    *written = field_at;
    return Status::Ok;
}

// Where an append found the base, so that one failing part way can be taken back.
struct Before {
    long long jdt_size = 0, jhr_size = 0;
    uint64_t records = 0;
    uint64_t link_at = 0;  // the reply chain field the append set; 0: none
};

// Takes back an append that failed part way (a full disk): the files cut to their sizes before
// it and a reply link it set cleared again, so that no text, header or index record of a
// message that is not there is left behind. base.error (the failure) stays as it is.
Status TakeBack(Base &base, const Before &before) {
    const uint32_t none = 0;
    if (before.link_at != 0) WriteAt(base.jhr, &none, sizeof none, before.link_at);
    [[maybe_unused]] const int jdx = ::ftruncate(base.jdx, static_cast<off_t>(
                                                               before.records *
                                                               sizeof(jam::IndexRecord)));
    [[maybe_unused]] const int jhr = ::ftruncate(base.jhr, before.jhr_size);
    [[maybe_unused]] const int jdt = ::ftruncate(base.jdt, before.jdt_size);
    base.records = before.records;
    DropWindows(base);
    return Status::Error;
}

} // namespace

namespace detail {

Status UnderLock(Base &base, const std::function<Status()> &change) {
    Lock lock(base);
    if (Status s = BeginChange(base, lock); s != Status::Ok) return s;
    return change();
}

Status WriteHeaderInfo(Base &base) { return WriteInfo(base); }

} // namespace detail

uint32_t JamTime(int64_t unix_seconds) {
    return static_cast<uint32_t>(unix_seconds + common::LocalOffset(unix_seconds));
}

uint32_t LocalNow() { return JamTime(static_cast<int64_t>(std::time(nullptr))); }

std::string TzUtc() {
    const int minutes =
        static_cast<int>(common::LocalOffset(static_cast<int64_t>(std::time(nullptr))) / 60);
    int magnitude = minutes < 0 ? -minutes : minutes;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d%02d", minutes < 0 ? "-" : "", (magnitude / 60) % 100,
                  magnitude % 60);
    return buf;
}

Status Create(std::string_view path, Base *base) {
    Close(base);
    base->error.clear();
    std::string p(path);
    // Empty files of the base without its .JHR are what a Create that was stopped leaves: they
    // are taken up, so that the base can still be made.
    const bool has_jhr = !FindFile(path, "jhr").empty();
    for (const char *ext : {"jdt", "jdx", "jlr"}) {
        const std::string found = FindFile(path, ext);
        std::error_code ec;
        if (has_jhr || (!found.empty() && std::filesystem::file_size(found, ec) != 0)) {
            base->error = p + ": a message base of that name exists already";
            return Status::Error;
        }
    }
    // A create that fails (a full disk) removes what it made. A file that another process
    // creating the same base made meanwhile is that one's: taken up here, never removed.
    std::vector<std::string> made;
    auto fail = [&](const std::string &file, int err) {
        base->error = file + ": cannot create: " + std::strerror(err);
        for (const std::string &done : made) ::unlink(done.c_str());
        return Status::Error;
    };
    for (const char *ext : {"jdt", "jdx", "jlr"}) {
        if (!FindFile(path, ext).empty()) continue;
        std::string file = p + "." + ext;
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kBaseMode);
        // Another process's Create made it a moment ago: its .JHR link decides which one made
        // the base.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail(file, errno);
        made.push_back(file);
        ::close(fd);
    }
    // The .JHR appears complete or not at all: written under another name, then linked.
    jam::HeaderInfo info{};
    std::memcpy(info.signature, jam::kSignature, 4);
    info.date_created = LocalNow();
    info.password_crc = jam::kNone;
    info.base_msg_num = 1;
    std::string jhr = p + ".jhr", temp = p + ".jhr.new" + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kBaseMode);
    bool ok = fd >= 0 && WriteAt(fd, &info, sizeof info, 0);
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::link(temp.c_str(), jhr.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    ::unlink(temp.c_str());
    // Another process made the base a moment ago: it is there, whole.
    if (!ok && err == EEXIST) return Open(path, Mode::Write, base);
    if (!ok) return fail(jhr, err);
    return Open(path, Mode::Write, base);
}

Status Append(Base &base, const NewMessage &m, uint32_t *number) {
    Lock lock(base);
    if (Status s = BeginChange(base, lock); s != Status::Ok) return s;
    std::error_code ec;
    std::string damage = std::filesystem::exists(RepairJournal(base.jhr_path), ec)
                             ? "a repair of it was interrupted"
                             : WriteSafety(base);
    if (!damage.empty()) {
        base.error = base.path + ": the message base is damaged (" + damage +
                     "); nothing was written. `pexhost jam check --repair` mends it";
        return Status::Error;
    }
    uint64_t next = uint64_t(base.info.base_msg_num) + base.records;
    if (next > 0xFFFFFFFFu) {
        base.error = FileName(base.jhr_path) + ": no message number is left";
        return Status::Error;
    }
    long long jdt_size = FileSize(base.jdt), jhr_size = FileSize(base.jhr);
    if (jdt_size < 0 || jhr_size < 0) {
        base.error = base.path + ": cannot read the size of its files: " + std::strerror(errno);
        return Status::Error;
    }
    Message parent;
    bool have_parent = false;
    if (m.reply_to >= base.info.base_msg_num && m.reply_to < next) {
        std::string why;
        Slot slot = ReadSlot(base, m.reply_to - base.info.base_msg_num, 1, &parent, &why);
        have_parent = slot == Slot::Ok || slot == Slot::Deleted;
    }
    std::string replyid = m.replyid.empty() && have_parent ? parent.msgid : m.replyid;
    std::string msgid = m.msgid;
    if (!m.foreign && !m.orig.Empty() && m.msgid_serial != 0) {
        char serial[16];
        std::snprintf(serial, sizeof serial, " %08x", m.msgid_serial);
        msgid = FormatAddress(m.orig);
        msgid += serial;
    }

    std::string subfields;
    if (!m.orig.Empty()) AddSubfield(&subfields, jam::kOAddress, FormatAddress(m.orig));
    if (!m.dest.Empty()) AddSubfield(&subfields, jam::kDAddress, FormatAddress(m.dest));
    AddSubfield(&subfields, jam::kSenderName, m.from);
    AddSubfield(&subfields, jam::kReceiverName, m.to);
    AddSubfield(&subfields, jam::kSubject, m.subject);
    if (!msgid.empty()) AddSubfield(&subfields, jam::kMsgId, msgid);
    if (!replyid.empty()) AddSubfield(&subfields, jam::kReplyId, replyid);
    if (!m.pid.empty()) AddSubfield(&subfields, jam::kPid, m.pid);
    if (!m.foreign) {
        AddSubfield(&subfields, jam::kFtsKludge, "CHRS: CP437 2");
        // TZUTC as the tosser keeps an imported one, so that it travels on when the message is
        // exported.
        AddSubfield(&subfields, jam::kFtsKludge, "TZUTC: " + TzUtc());
    }
    for (const Subfield &kept : m.subfields) AddSubfield(&subfields, kept.id, kept.data);
    std::string text = StoredText(m);

    jam::MessageHeader h{};
    std::memcpy(h.signature, jam::kSignature, 4);
    h.revision = 1;
    h.subfield_len = static_cast<uint32_t>(subfields.size());
    h.msgid_crc = msgid.empty() ? jam::kNone : jam::Crc(msgid);
    h.reply_crc = replyid.empty() ? jam::kNone : jam::Crc(replyid);
    h.reply_to = have_parent ? m.reply_to : 0;
    h.date_written = m.date_written;
    h.date_processed = LocalNow();
    h.message_number = static_cast<uint32_t>(next);
    h.attribute = m.attributes & ~uint32_t(jam::kDeleted);
    h.txt_offset = static_cast<uint32_t>(jdt_size);
    h.txt_len = static_cast<uint32_t>(text.size());
    h.password_crc = jam::kNone;
    if (uint64_t(jdt_size) + text.size() > 0xFFFFFFFFu ||
        uint64_t(jhr_size) + sizeof h + subfields.size() > 0xFFFFFFFFu) {
        base.error = base.path + ": the message base has reached the 4 GiB its offsets can address";
        return Status::Error;
    }
    std::string header(reinterpret_cast<const char *>(&h), sizeof h);
    header += subfields;
    jam::IndexRecord rec{jam::Crc(m.to), static_cast<uint32_t>(jhr_size)};

    Before before{jdt_size, jhr_size, base.records};
    if (!WriteAt(base.jdt, text.data(), text.size(), static_cast<uint64_t>(jdt_size))) {
        WriteError(base, base.jdt_path);
        return TakeBack(base, before);
    }
    if (!WriteAt(base.jhr, header.data(), header.size(), static_cast<uint64_t>(jhr_size))) {
        WriteError(base, base.jhr_path);
        return TakeBack(base, before);
    }
    if (!WriteAt(base.jdx, &rec, sizeof rec, base.records * sizeof rec)) {
        WriteError(base, base.jdx_path);
        return TakeBack(base, before);
    }
    ++base.records;
    if (have_parent && LinkReply(base, parent, h.message_number, &before.link_at) != Status::Ok)
        return TakeBack(base, before);
    base.info.active_msgs += 1;
    base.info.mod_counter += 1;
    if (WriteInfo(base) != Status::Ok) {
        base.info.active_msgs -= 1;
        base.info.mod_counter -= 1;
        return TakeBack(base, before);
    }
    *number = h.message_number;
    return Status::Ok;
}

Status Delete(Base &base, uint32_t number) {
    Lock lock(base);
    if (Status s = BeginChange(base, lock); s != Status::Ok) return s;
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
    uint32_t attribute = m.attributes | jam::kDeleted;
    if (!WriteAt(base.jhr, &attribute, sizeof attribute,
                 uint64_t(m.header_offset) + offsetof(jam::MessageHeader, attribute)))
        return WriteError(base, base.jhr_path);
    if (base.info.active_msgs > 0) base.info.active_msgs -= 1;
    base.info.mod_counter += 1;
    return WriteInfo(base);
}

} // namespace msgbase
