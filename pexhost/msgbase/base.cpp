// base.cpp - opening and closing a base, finding its files, and the positioned reads every call
// goes through.
//
// A Base keeps one descriptor per file and two windows of read-ahead (index and headers), so that
// a walk through an area reads each block once and needs one small read of the header info block
// per call. The windows are dropped whenever ModCounter or BaseMsgNum moved: what they hold may
// be used only while the base is unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "pexhost/common/text.h"
#include "pexhost/msgbase/internal.h"

namespace msgbase {

namespace detail {

namespace {

// Refresh reads the header info only up to its reserved bytes, which keeps the read done on every
// call small.
constexpr size_t kInfoRead = offsetof(jam::HeaderInfo, reserved);

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string FindFile(std::string_view path, std::string_view ext) {
    std::string base(path);
    std::error_code ec;
    // The two usual spellings are tried first, which saves a walk through the directory when
    // either exists.
    for (const std::string &candidate : {base + "." + Upper(ext), base + "." + std::string(ext)})
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    std::filesystem::path p(base);
    std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    std::string stem = p.filename().string();
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Only the extension may differ in case; the stem must match exactly. For "area" and "jhr"
        // the name must have 4 + 1 + 3 = 8 characters, so "area.Jhr" is found and "AREA.Jhr" is
        // not.
        if (name.size() == stem.size() + 1 + ext.size() &&
            name.compare(0, stem.size(), stem) == 0 && name[stem.size()] == '.' &&
            common::EqualNoCase(name.substr(stem.size() + 1), ext) && it->is_regular_file(ec))
            return (p.has_parent_path() ? (dir / name).string() : name);
    }
    return {};
}

std::string FileName(const std::string &path) {
    return std::filesystem::path(path).filename().string();
}

// Returns the bytes read, fewer than len only when the file ends first, or -1 with errno set.
// Callers must compare the count with what they asked for.
long long ReadAt(int fd, void *buffer, size_t len, uint64_t offset) {
    size_t done = 0;
    auto *out = static_cast<uint8_t *>(buffer);
    while (done < len) {
        ssize_t got = pread(fd, out + done, len - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long long>(done);
}

bool WriteAt(int fd, const void *buffer, size_t len, uint64_t offset) {
    size_t done = 0;
    const auto *in = static_cast<const uint8_t *>(buffer);
    while (done < len) {
        ssize_t put = pwrite(fd, in + done, len - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, since going on could loop forever. Bytes written
        // before a failure stay in the file.
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

long long FileSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// Gives a pointer into the window itself, valid only until the next Fetch through that window or
// until it is dropped; callers copy out what they need to keep.
const uint8_t *Fetch(int fd, Base::Window &w, uint64_t offset, size_t len, size_t ahead,
                     int direction, bool *io_error) {
    // The bounds are compared by subtraction so that a large len cannot overflow. With a window of
    // 500 bytes from 1000, offset 1400 and len 100 are served from memory, since 500 - 400 leaves
    // exactly 100.
    if (offset >= w.start && offset - w.start <= w.bytes.size() &&
        len <= w.bytes.size() - (offset - w.start))
        return w.bytes.data() + (offset - w.start);
    size_t want = std::max(len, ahead);
    uint64_t start = offset;
    // Walking backwards, the block is placed to end with the wanted bytes, so the records before
    // them come along. Offset 5000, len 8 and ahead 1024 read from 3984; nearer the front of the
    // file the block starts at 0.
    if (direction < 0 && len < ahead) start = offset + len > ahead ? offset + len - ahead : 0;
    w.bytes.resize(want);
    long long got = ReadAt(fd, w.bytes.data(), want, start);
    if (got < 0) {
        w.bytes.clear();
        *io_error = true;
        return nullptr;
    }
    w.bytes.resize(static_cast<size_t>(got));
    w.start = start;
    // The file ends before the wanted bytes do. *io_error stays as it was, which lets the caller
    // tell this from a failed read.
    if (offset - start + len > w.bytes.size()) return nullptr;
    return w.bytes.data() + (offset - start);
}

namespace {

// An open file description lock belongs to the open file, not to the process, so two separate
// opens in one process exclude each other too. The call requires l_pid to be 0, which the empty
// initializer provides. Only byte 0 of .JHR is locked.
bool SetLock(int jhr, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fcntl(jhr, F_OFD_SETLK, &fl) == 0;
}

} // namespace

// Tries at least once, even with a timeout of 0, then every 10 ms until the deadline. The steady
// clock keeps a change of the system time from stretching or cutting the wait.
Status LockBase(int jhr, const std::string &jhr_name, int timeout_ms, std::string *error) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (SetLock(jhr, F_WRLCK)) return Status::Ok;
        // EAGAIN and EACCES mean that another holder has the lock, and EINTR that the call was
        // interrupted; these are tried again, anything else ends the wait at once.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            *error = jhr_name + ": cannot lock: " + std::strerror(errno);
            return Status::Error;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            char waited[32];
            std::snprintf(waited, sizeof waited, "%.1f", timeout_ms / 1000.0);
            *error = jhr_name + ": another writer has held the base locked for " + waited +
                     " s; nothing was changed";
            return Status::Error;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void UnlockBase(int jhr) { SetLock(jhr, F_UNLCK); }

std::string RepairJournal(const std::string &file) { return file + ".repair"; }

// An emptied window cannot satisfy a read of one byte or more, so the next Fetch goes to the file.
void DropWindows(Base &base) {
    base.index.bytes.clear();
    base.headers.bytes.clear();
    base.texts.bytes.clear();
}

Status Refresh(Base &base, bool recount) {
    jam::HeaderInfo fresh{};
    long long got = ReadAt(base.jhr, &fresh, kInfoRead, 0);
    if (got < 0) {
        base.error = FileName(base.jhr_path) + ": cannot read: " + std::strerror(errno);
        return Status::Error;
    }
    if (got < static_cast<long long>(kInfoRead) ||
        std::memcmp(fresh.signature, jam::kSignature, 4) != 0) {
        base.error = FileName(base.jhr_path) + ": the header info block has no JAM signature";
        return Status::Error;
    }
    // Compared before the copy below overwrites the old counters. Until then base.info is as it
    // was, so a failed read or a bad signature leaves the last good values in place.
    bool changed =
        fresh.mod_counter != base.info.mod_counter || fresh.base_msg_num != base.info.base_msg_num;
    std::memcpy(&base.info, &fresh, kInfoRead);
    base.refreshed_ms = CoarseMilliseconds();
    if (changed) DropWindows(base);
    if (changed || recount) {
        long long size = FileSize(base.jdx);
        if (size < 0) {
            base.error = FileName(base.jdx_path) + ": cannot read: " + std::strerror(errno);
            return Status::Error;
        }
        // The division drops an incomplete record at the end of the index, so records counts whole
        // ones only.
        base.records = static_cast<uint64_t>(size) / sizeof(jam::IndexRecord);
    }
    return Status::Ok;
}

} // namespace detail

using namespace detail;

Base::~Base() { Close(this); }

// May be called on a base that is closed or only partly opened, as Open does, because descriptors
// of -1 are skipped. The path and the error text are kept.
void Close(Base *base) {
    for (int *fd : {&base->jhr, &base->jdt, &base->jdx}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    DropWindows(*base);
    base->jlr_path.clear();
    base->records = 0;
    base->info = {};
}

// CoarseMilliseconds gives no negative time, so -1 cannot be mistaken for the time of a real
// refresh.
void RefreshAtNextCall(Base &base) { base.refreshed_ms = -1; }

// The coarse clock advances only with the kernel's tick, some milliseconds at a time, but is cheap
// to read. It is monotonic, so its values serve for differences, not as a time of day.
int64_t CoarseMilliseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whatever the base had open is closed first, even if the new path then fails. After an error no
// descriptor is left open and base->error tells why.
Status Open(std::string_view path, Mode mode, Base *base) {
    Close(base);
    base->path = std::string(path);
    base->writable = mode == Mode::Write;
    base->error.clear();
    base->skipped.clear();
    base->jhr_path = FindFile(path, "jhr");
    if (base->jhr_path.empty()) {
        base->error = base->path + ": no such message base (no .JHR file)";
        return Status::Error;
    }
    base->jdt_path = FindFile(path, "jdt");
    base->jdx_path = FindFile(path, "jdx");
    for (auto [file, ext] :
         {std::pair{&base->jdt_path, ".JDT"}, std::pair{&base->jdx_path, ".JDX"}})
        if (file->empty()) {
            base->error = base->path + ": the message base has no " + ext + " file";
            return Status::Error;
        }
    // LockBase needs a descriptor open for writing, because fcntl refuses a write lock on a
    // read-only one; a base opened for reading cannot be locked through its jhr.
    int flags = (base->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    for (auto [fd, file] :
         {std::pair{&base->jhr, &base->jhr_path}, std::pair{&base->jdt, &base->jdt_path},
          std::pair{&base->jdx, &base->jdx_path}}) {
        *fd = ::open(file->c_str(), flags);
        if (*fd < 0) {
            base->error = *file + ": cannot open: " + std::strerror(errno);
            Close(base);
            return Status::Error;
        }
    }
    long long size = FileSize(base->jhr);
    if (size >= 0 && size < static_cast<long long>(sizeof(jam::HeaderInfo))) {
        base->error = FileName(base->jhr_path) + ": " + std::to_string(size) +
                      " bytes, shorter than the 1024-byte header info block";
        Close(base);
        return Status::Error;
    }
    base->info.mod_counter = ~0u; // so that the first refresh counts the index
    if (Refresh(*base, true) != Status::Ok) {
        std::string why = base->error;
        Close(base);
        base->error = why;
        return Status::Error;
    }
    return Status::Ok;
}

} // namespace msgbase
