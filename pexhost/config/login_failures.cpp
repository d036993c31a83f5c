// login_failures.cpp - the shared record of failed logins (see login_failures.h).
#include "pexhost/config/login_failures.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pexhost/config/user_rules.h"

namespace config {
namespace {

constexpr size_t kHashBytes = 16;
constexpr size_t kTurnByteDigits = 10;  // of a name's key: the place of its turn's byte

constexpr const char *kRead =
    "SELECT failures, since, until FROM login_failures WHERE name_hash = ?";
constexpr const char *kPut =
    "INSERT OR REPLACE INTO login_failures (name_hash, failures, since, until) VALUES (?, ?, ?, ?)";
constexpr const char *kForget = "DELETE FROM login_failures WHERE name_hash = ?";
constexpr const char *kSweep = "DELETE FROM login_failures WHERE until <= ?1 AND since + ?2 <= ?1";

struct Entry {
    int64_t failures = 0;
    int64_t since = 0;
    int64_t until = 0;
};

std::string NameKey(const std::string &name) {
    const std::string folded = FoldedName(name);
    unsigned char hash[kHashBytes];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(folded.data()),
                       folded.size(), nullptr, 0);
    char hex[kHashBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

Entry Read(UserDb &db, const std::string &key) {
    Query query(db, kRead);
    query.Bind(key);
    Entry entry;
    if (query.Next()) entry = {query.Int(0), query.Int(1), query.Int(2)};
    return entry;
}

// Waits for the write lock of one byte of a file (an open-file-description lock: it goes with
// the descriptor, and two descriptors of one process exclude each other too). A file system
// without such locks leaves the try unguarded, as tries were before turns were kept.
void LockByte(int fd, off_t byte) {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
}

// The byte of the turns file whose lock is the turn of the name of `key` (its first hex digits).
off_t TurnByte(const std::string &key) {
    return static_cast<off_t>(std::stoull(key.substr(0, kTurnByteDigits), nullptr, 16));
}

}  // namespace

LoginFailures::LoginFailures(const System &system, UserDb &db)
    : db_(db),
      turns_(UserDbPath(system).parent_path() / kLoginTurnsFile),
      failures_(system.login_lock_failures),
      window_seconds_(int64_t{system.login_lock_minutes} * 60) {}

int64_t LoginFailures::LockedFor(const std::string &name, int64_t now) const {
    if (failures_ == 0 || sodium_init() < 0) return 0;
    const Entry entry = Read(db_, NameKey(name));
    return entry.until > now ? entry.until - now : 0;
}

bool LoginFailures::Fail(const std::string &name, int64_t now) {
    if (failures_ == 0 || sodium_init() < 0) return false;
    const std::string key = NameKey(name);
    bool locked = false;
    db_.Write(
        [&](std::string *) {
            Entry entry = Read(db_, key);
            if (entry.until > now) return true;  // locked already: the lock is not made longer
            if (entry.since + window_seconds_ <= now || entry.until != 0) entry = Entry{0, now, 0};
            if (++entry.failures >= failures_) {
                entry.until = now + window_seconds_;
                locked = true;
            }
            return Query(db_, kSweep).Bind(now).Bind(window_seconds_).Run() &&
                   Query(db_, kPut).Bind(key).Bind(entry.failures).Bind(entry.since)
                       .Bind(entry.until).Run();
        },
        nullptr);
    return locked;
}

void LoginFailures::Clear(const std::string &name) {
    if (failures_ == 0 || sodium_init() < 0) return;
    const std::string key = NameKey(name);
    {
        Query counted(db_, kRead);
        if (!counted.Bind(key).Next()) return;  // nothing to forget: no transaction
    }
    db_.Write([&](std::string *) { return Query(db_, kForget).Bind(key).Run(); }, nullptr);
}

LoginFailures::Try LoginFailures::Attempt(const std::string &name, int64_t now,
                                          const std::function<std::optional<bool>()> &check) {
    if (failures_ == 0 || sodium_init() < 0) {
        const std::optional<bool> right = check();
        return !right ? Try::NotChecked : *right ? Try::Accepted : Try::Refused;
    }
    const int fd = ::open(turns_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) LockByte(fd, TurnByte(NameKey(name)));
    Try outcome = Try::Locked;
    if (LockedFor(name, now) == 0) {
        const std::optional<bool> right = check();
        if (!right) {
            outcome = Try::NotChecked;
        } else if (*right) {
            Clear(name);
            outcome = Try::Accepted;
        } else {
            outcome = Fail(name, now) ? Try::RefusedAndLocked : Try::Refused;
        }
    }
    if (fd >= 0) ::close(fd);  // the turn goes with the descriptor
    return outcome;
}

}  // namespace config
