// login_failures.cpp - the shared record of failed logins (see login_failures.h).
#include "pexhost/config/login_failures.h"

#include <sodium.h>

#include "pexhost/config/user_rules.h"

namespace config {
namespace {

constexpr size_t kHashBytes = 16;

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

}  // namespace

LoginFailures::LoginFailures(const System &system, UserDb &db)
    : db_(db),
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

}  // namespace config
