// area_bases.cpp - area lookup, the cache of open bases and the once-only problem log.
//
// Data model: up to kCachedBases entries, each an area number, the base open for reading with
// what the services keep with it, the identity (device, inode) of its .JHR and when that was
// last checked; the least recently used entry makes room for a new one. The problems already
// logged are kept per base path for the whole process.
#include "pexhost/services/area_bases.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>

namespace services {
namespace {

constexpr size_t kCachedBases = 8;
// How long a walk's steps trust the last look at a base: its file's identity, its header info.
constexpr int64_t kWalkCheckStandsMs = 50;

struct CachedBase {
    int area = 0;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t checked_ms = 0;  // msgbase::CoarseMilliseconds
    uint64_t last_use = 0;
    std::unique_ptr<OpenBase> open;
};

struct Cache {
    std::array<CachedBase, kCachedBases> entries;
    uint64_t uses = 0;
    std::map<std::string, std::set<std::string>> logged;  // base path -> problems logged
};

Cache &TheCache() {
    static Cache cache;
    return cache;
}

bool Identity(const std::string &path, dev_t *device, ino_t *inode) {
    struct stat info{};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

// The identity of an open file.
bool OpenIdentity(int fd, dev_t *device, ino_t *inode) {
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0) return false;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

bool StillTheSame(CachedBase &entry, Freshness freshness) {
    const int64_t now = msgbase::CoarseMilliseconds();
    if (freshness == Freshness::Walk && now - entry.checked_ms < kWalkCheckStandsMs) return true;
    dev_t device = 0;
    ino_t inode = 0;
    if (!Identity(entry.open->base.jhr_path, &device, &inode) || device != entry.device ||
        inode != entry.inode) {
        return false;
    }
    entry.checked_ms = now;
    return true;
}

}  // namespace

void ReportBaseProblem(Host &host, const config::Area &area, const std::string &problem) {
    if (!TheCache().logged[area.jam_base.string()].insert(problem).second) return;
    LogLine(host, 0,
            "Message base " + area.jam_base.string() + " of area " + std::to_string(area.number) +
                ": " + problem);
}

void ReportBase(Host &host, const config::Area &area, msgbase::Base &base,
                msgbase::Status status) {
    if (status == msgbase::Status::Error) ReportBaseProblem(host, area, base.error);
    for (const std::string &skipped : base.skipped) {
        ReportBaseProblem(host, area, "passed over a damaged message: " + skipped);
    }
}

void BaseChanged(const config::Area &area) {
    for (CachedBase &entry : TheCache().entries) {
        if (entry.open == nullptr || entry.area != area.number) continue;
        msgbase::RefreshAtNextCall(entry.open->base);
        entry.open->memory.has_last = false;
    }
}

msgbase::Base *AreaWriter(const config::Area &area, OpenBase &open, std::string *error) {
    if (open.writer.jhr >= 0) return &open.writer;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &open.writer) !=
        msgbase::Status::Ok) {
        *error = open.writer.error;
        return nullptr;
    }
    dev_t device = 0, reading_device = 0;
    ino_t inode = 0, reading_inode = 0;
    if (!OpenIdentity(open.writer.jhr, &device, &inode) ||
        !OpenIdentity(open.base.jhr, &reading_device, &reading_inode) ||
        device != reading_device || inode != reading_inode) {
        msgbase::Close(&open.writer);
        *error = area.jam_base.string() + ": the message base was replaced; try again";
        return nullptr;
    }
    return &open.writer;
}

OpenBase *AreaBase(Host &host, const config::Area &area, Freshness freshness) {
    Cache &cache = TheCache();
    ++cache.uses;
    for (CachedBase &entry : cache.entries) {
        if (entry.open == nullptr || entry.area != area.number) continue;
        if (StillTheSame(entry, freshness)) {
            entry.last_use = cache.uses;
            return entry.open.get();
        }
        entry = CachedBase{};  // replaced or gone: open it again below
    }
    auto open = std::make_unique<OpenBase>();
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &open->base) !=
        msgbase::Status::Ok) {
        ReportBaseProblem(host, area, open->base.error);
        return nullptr;
    }
    open->base.walk_trust_ms = static_cast<int>(kWalkCheckStandsMs);
    CachedBase fresh;
    fresh.area = area.number;
    fresh.last_use = cache.uses;
    fresh.checked_ms = msgbase::CoarseMilliseconds();
    if (!Identity(open->base.jhr_path, &fresh.device, &fresh.inode)) {
        ReportBaseProblem(host, area, open->base.jhr_path + ": cannot be examined");
        return nullptr;
    }
    fresh.open = std::move(open);
    CachedBase *slot = std::min_element(
        cache.entries.begin(), cache.entries.end(),
        [](const CachedBase &a, const CachedBase &b) { return a.last_use < b.last_use; });
    *slot = std::move(fresh);
    return slot->open.get();
}

}  // namespace services
