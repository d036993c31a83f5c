// work_folder.cpp - a packet's work folder made fresh and removed whole (work_folder.h).
#include "pexhost/qwk/work_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace qwk {

namespace fs = std::filesystem;

namespace {

// The constructor names folders with this prefix and RemoveWorkFolders finds them by it, so both
// must go on using the same one.
constexpr std::string_view kPrefix = "offline-";

}  // namespace

WorkFolder::WorkFolder(const fs::path &parent) {
    std::error_code failure;
    fs::create_directories(parent, failure);
    std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X's in place, so the pattern must be a writable
    // string and is the finished path afterwards. A parent that could not be made shows up here
    // too, as errno.
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a work folder in " + parent.string() + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

WorkFolder::~WorkFolder() {
    if (path_.empty()) return;
    std::error_code failure;
    fs::remove_all(path_, failure);
}

fs::path WorkFolder::Sub(const std::string &name) const {
    const fs::path sub = path_ / name;
    std::error_code failure;
    fs::create_directory(sub, failure);
    return sub;
}

void RemoveWorkFolders(const fs::path &parent) {
    std::error_code failure;
    // A parent that cannot be opened sets failure, and the loop does not run. Folders are told by
    // name alone, so no WorkFolder under this parent may still be in use.
    for (fs::directory_iterator it(parent, failure), end; !failure && it != end;
         it.increment(failure)) {
        std::error_code ignored;
        if (it->path().filename().string().starts_with(kPrefix) && it->is_directory(ignored)) {
            fs::remove_all(it->path(), ignored);
        }
    }
}

}  // namespace qwk
