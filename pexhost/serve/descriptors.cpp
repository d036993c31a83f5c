// descriptors.cpp - the open-file limit raised, and the line when it is too low (see
// descriptors.h).
#include "pexhost/serve/descriptors.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>

#include "pexhost/web/limits.h"

namespace serve {
namespace {

// A number of a /proc/sys file; -1 when it cannot be read.
int64_t ProcNumber(const char *path) {
    std::ifstream in(path);
    int64_t value = -1;
    // A failed parse stores 0 in value, which would read as a real limit, so -1 is returned
    // outright.
    if (!(in >> value)) return -1;
    return value;
}

// A limit as a number, "unlimited" as the largest.
int64_t AsNumber(rlim_t limit) {
    // RLIM_INFINITY is the largest unsigned value on Linux; a plain cast would make it -1, below
    // every need.
    return limit == RLIM_INFINITY ? INT64_MAX : static_cast<int64_t>(limit);
}

}  // namespace

DescriptorLimits RaiseDescriptorLimit() {
    struct rlimit limit {};
    DescriptorLimits limits;
    limits.system = ProcNumber("/proc/sys/fs/file-max");
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return limits;
    // A process may raise its soft limit as far as its hard one without privilege. The copy in
    // limit changes only when setrlimit succeeds, so the result tells the limit in force.
    if (limit.rlim_cur != limit.rlim_max) {
        const struct rlimit raised = {limit.rlim_max, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    limits.per_process = AsNumber(limit.rlim_cur);
    limits.hard = AsNumber(limit.rlim_max);
    return limits;
}

int64_t ServerDescriptors(bool web) {
    return kServerDescriptors + kMostLingering + (web ? web::kMostConnections : 0);
}

int64_t DescriptorsForNodes(int nodes, bool web) {
    // The nodes are widened before the multiplication, so the product is reckoned in 64 bits.
    return ServerDescriptors(web) + int64_t{nodes} * kCallDescriptors;
}

std::string DescriptorShortage(const DescriptorLimits &limits, int nodes, bool web) {
    // The server and each call are processes of their own, so the per-process limit has to cover
    // the larger of the two needs, not their sum.
    const int64_t process_needs = std::max(ServerDescriptors(web), kCallDescriptors);
    if (limits.per_process < process_needs) {
        return "Too few open files: a process may have " + std::to_string(limits.per_process) +
               " (ulimit -n, at most " + std::to_string(limits.hard) + "), the server needs " +
               std::to_string(ServerDescriptors(web)) + " and each call " +
               std::to_string(kCallDescriptors) +
               "; raise the limit (LimitNOFILE= in the server's systemd unit)";
    }
    const int64_t all_need = DescriptorsForNodes(nodes, web);
    // A negative system limit means file-max could not be read, and this check is then passed
    // over. An empty result means no shortage was found.
    if (limits.system >= 0 && limits.system < all_need) {
        return "Too few open files for " + std::to_string(nodes) + " nodes: the system allows " +
               std::to_string(limits.system) + " in all (fs.file-max), the server and " +
               std::to_string(nodes) + " calls may need " + std::to_string(all_need) +
               "; raise fs.file-max or serve fewer nodes";
    }
    return "";
}

}  // namespace serve
