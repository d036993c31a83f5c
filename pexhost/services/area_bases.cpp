// area_bases.cpp - area lookup, the cache of open bases and the once-only problem log.
//
// Data model: up to kCachedBases entries, each an area number, the base open for reading and
// the identity (device, inode) of its .JHR; the least recently used entry makes room for a new
// one. The problems already logged are kept per base path for the whole process.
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

struct CachedBase {
    int area = 0;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t last_use = 0;
    std::unique_ptr<msgbase::Base> base;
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

bool StillTheSame(const CachedBase &entry) {
    dev_t device = 0;
    ino_t inode = 0;
    return Identity(entry.base->jhr_path, &device, &inode) && device == entry.device &&
           inode == entry.inode;
}

}  // namespace

const config::Area *FindArea(const config::System &system, int number) {
    const auto found =
        std::lower_bound(system.areas.begin(), system.areas.end(), number,
                         [](const config::Area &area, int n) { return area.number < n; });
    if (found == system.areas.end() || found->number != number) return nullptr;
    return &*found;
}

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

msgbase::Base *AreaBase(Host &host, const config::Area &area) {
    Cache &cache = TheCache();
    ++cache.uses;
    for (CachedBase &entry : cache.entries) {
        if (entry.base == nullptr || entry.area != area.number) continue;
        if (StillTheSame(entry)) {
            entry.last_use = cache.uses;
            return entry.base.get();
        }
        entry = CachedBase{};  // replaced or gone: open it again below
    }
    auto base = std::make_unique<msgbase::Base>();
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, base.get()) !=
        msgbase::Status::Ok) {
        ReportBaseProblem(host, area, base->error);
        return nullptr;
    }
    CachedBase fresh;
    fresh.area = area.number;
    fresh.last_use = cache.uses;
    if (!Identity(base->jhr_path, &fresh.device, &fresh.inode)) {
        ReportBaseProblem(host, area, base->jhr_path + ": cannot be examined");
        return nullptr;
    }
    fresh.base = std::move(base);
    CachedBase *slot = std::min_element(
        cache.entries.begin(), cache.entries.end(),
        [](const CachedBase &a, const CachedBase &b) { return a.last_use < b.last_use; });
    *slot = std::move(fresh);
    return slot->base.get();
}

}  // namespace services
