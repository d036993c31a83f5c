// login_failures.cpp - the shared record of failed logins (format in login_failures.h).
#include "pexhost/config/login_failures.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <sstream>

#include "pexhost/codepage/cp437.h"

namespace config {
namespace {

constexpr size_t kHashBytes = 16;
constexpr size_t kLargestFile = 1 << 20;  // a record grown past this is started anew
// The byte of the record file whose lock a read-modify-write of the record takes, and where
// the bytes of the names' own locks begin (ten hex digits of a name's key past it).
constexpr off_t kRecordByte = 0;
constexpr off_t kFirstNameByte = 1;
constexpr size_t kNameByteDigits = 10;

struct Entry {
    int failures = 0;
    int64_t since = 0;
    int64_t until = 0;
};

using Entries = std::map<std::string, Entry>;

// The hex hash of the name as the user store compares it: made normal, in upper case.
std::string NameKey(const std::string &name) {
    std::string upper;
    for (const char c : NormalName(name)) {
        upper += static_cast<char>(codepage::Cp437Upper(static_cast<uint8_t>(c)));
    }
    unsigned char hash[kHashBytes];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(upper.data()),
                       upper.size(), nullptr, 0);
    char hex[kHashBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

Entries Parse(const std::string &text) {
    Entries entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string key;
        Entry entry;
        if (fields >> key >> entry.failures >> entry.since >> entry.until &&
            key.size() == kHashBytes * 2) {
            entries[key] = entry;
        }
    }
    return entries;
}

std::string Format(const Entries &entries, int64_t now, int64_t window) {
    std::string text;
    for (const auto &[key, entry] : entries) {
        if (entry.until <= now && entry.since + window <= now) continue;
        text += key + ' ' + std::to_string(entry.failures) + ' ' + std::to_string(entry.since) +
                ' ' + std::to_string(entry.until) + '\n';
    }
    return text;
}

// Waits for the write lock of one byte of the record file (an open-file-description lock: it
// goes with the descriptor, and two descriptors of one process exclude each other too).
bool LockByte(int fd, off_t byte) {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// The byte whose lock one name's tries take: past the record's own byte, from the name's key.
off_t NameByte(const std::string &key) {
    const std::string digits = key.substr(0, kNameByteDigits);
    return kFirstNameByte + static_cast<off_t>(std::stoull(digits, nullptr, 16));
}

// Runs `use` on the record under its lock, and writes it back when `use` says it changed it.
// False when the record cannot be used.
bool WithRecord(const std::filesystem::path &path, int64_t now, int64_t window,
                const std::function<bool(Entries &)> &use) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (!LockByte(fd, kRecordByte)) {
        ::close(fd);
        return false;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t got;
         text.size() < kLargestFile && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    Entries entries = text.size() < kLargestFile ? Parse(text) : Entries{};
    if (use(entries)) {
        const std::string out = Format(entries, now, window);
        bool written = ::ftruncate(fd, 0) == 0;
        for (size_t done = 0; written && done < out.size();) {
            const ssize_t put = ::pwrite(fd, out.data() + done, out.size() - done,
                                         static_cast<off_t>(done));
            if (put < 0 && errno == EINTR) continue;
            written = put > 0;
            done += written ? static_cast<size_t>(put) : 0;
        }
    }
    ::close(fd);  // the lock goes with the descriptor
    return true;
}

}  // namespace

LoginFailures::LoginFailures(const System &system)
    : path_(system.root / kLoginFailuresFile),
      failures_(system.login_lock_failures),
      window_seconds_(int64_t{system.login_lock_minutes} * 60) {}

int64_t LoginFailures::LockedFor(const std::string &name, int64_t now) const {
    if (failures_ == 0 || sodium_init() < 0) return 0;
    const std::string key = NameKey(name);
    int64_t left = 0;
    WithRecord(path_, now, window_seconds_, [&](Entries &entries) {
        const auto found = entries.find(key);
        if (found != entries.end() && found->second.until > now) left = found->second.until - now;
        return false;
    });
    return left;
}

bool LoginFailures::Fail(const std::string &name, int64_t now) {
    if (failures_ == 0 || sodium_init() < 0) return false;
    const std::string key = NameKey(name);
    bool locked = false;
    WithRecord(path_, now, window_seconds_, [&](Entries &entries) {
        Entry &entry = entries[key];
        if (entry.until > now) return false;  // locked already: the lock is not made longer
        if (entry.since + window_seconds_ <= now || entry.until != 0) entry = Entry{0, now, 0};
        if (++entry.failures >= failures_) {
            entry.until = now + window_seconds_;
            locked = true;
        }
        return true;
    });
    return locked;
}

LoginFailures::Try LoginFailures::Attempt(const std::string &name, int64_t now,
                                          const std::function<bool()> &check) {
    if (failures_ == 0 || sodium_init() < 0) return check() ? Try::Accepted : Try::Refused;
    const std::string key = NameKey(name);
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A record that cannot be used counts nothing, as LockedFor and Fail do then.
    if (fd < 0 || !LockByte(fd, NameByte(key))) {
        if (fd >= 0) ::close(fd);
        return check() ? Try::Accepted : Try::Refused;
    }
    Try outcome = Try::Locked;
    if (LockedFor(name, now) == 0) {
        if (check()) {
            Clear(name, now);
            outcome = Try::Accepted;
        } else {
            outcome = Fail(name, now) ? Try::RefusedAndLocked : Try::Refused;
        }
    }
    ::close(fd);  // the name's turn goes with the descriptor
    return outcome;
}

void LoginFailures::Clear(const std::string &name, int64_t now) {
    if (failures_ == 0 || sodium_init() < 0) return;
    const std::string key = NameKey(name);
    WithRecord(path_, now, window_seconds_,
               [&](Entries &entries) { return entries.erase(key) > 0; });
}

}  // namespace config
