// resolve.cpp - DOS paths to host paths.
//
// A path is split into its drive and its components (backslash and slash both separate).
// Without a drive letter it is on the current directory's drive; without a leading separator
// it continues the current directory's components (on the current directory's drive only: any
// other drive's current directory is its root, as on a DOS that never changed it). The walk
// keeps the host path reached so far and how deep it is below the drive's directory, so ".."
// is one step back and a step above the drive's directory refuses the path. Each component is
// tried with its exact spelling first (one lstat) and only then looked up in a scan of its
// directory ignoring ASCII letter case. Names are bytes: nothing is converted.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pexhost/dosfs/internal.h"

namespace dosfs {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// A DOS path taken apart: the drive letter (0 when none), whether it starts at the root, its
// components without empty ones and ".", and whether it can only name a directory (it ends in
// a separator, ".", "..", or names nothing at all).
struct DosPath {
    char drive = 0;
    bool rooted = false;
    std::vector<std::string_view> parts;
    bool names_directory = false;
};

DosPath Split(std::string_view text) {
    DosPath path;
    if (text.size() >= 2 && text[1] == ':') {
        path.drive = UpperAscii(text[0]);
        text.remove_prefix(2);
    }
    path.rooted = !text.empty() && IsSeparator(text.front());
    const bool trailing_separator = !text.empty() && IsSeparator(text.back());
    std::string_view last;
    while (!text.empty()) {
        size_t end = 0;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        last = text.substr(0, end);
        if (!last.empty() && last != ".") path.parts.push_back(last);
        text.remove_prefix(end < text.size() ? end + 1 : end);
    }
    path.names_directory = path.parts.empty() || trailing_separator || last == "." || last == "..";
    return path;
}

bool IsInside(const fs::path &target, const fs::path &root) {
    const std::string &t = target.native();
    const std::string &r = root.native();
    if (t.compare(0, r.size(), r) != 0) return false;
    return t.size() == r.size() || r.back() == '/' || t[r.size()] == '/';
}

// The walk through one drive's directory.
struct Walk {
    fs::path root;
    fs::path here;
    size_t depth = 0;
    fs::path canonical_root; // computed at the first symbolic link met
};

// An entry of a directory as the walk met it: its name and what lstat said of it.
struct Entry {
    std::string name;
    mode_t type = 0;
};

// The entry of `directory` that `name` means: itself when it exists, else the one equal
// ignoring case, the first in byte order when several are.
std::optional<Entry> Match(const fs::path &directory, std::string_view name) {
    struct stat info;
    std::string chosen(name);
    if (lstat((directory / chosen).c_str(), &info) == 0) return Entry{chosen, info.st_mode};
    std::error_code error;
    fs::directory_iterator it(directory, error);
    bool found = false;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string entry = it->path().filename().native();
        if (SameIgnoringCase(entry, name) && (!found || entry < chosen)) {
            chosen = entry;
            found = true;
        }
    }
    if (!found || lstat((directory / chosen).c_str(), &info) != 0) return std::nullopt;
    return Entry{chosen, info.st_mode};
}

// A symbolic link is followed only when what it leads to exists inside the drive's directory;
// a dangling one is refused, as it could lead a created file anywhere.
bool LinkStaysInside(Walk &walk, const fs::path &link) {
    std::error_code error;
    if (walk.canonical_root.empty()) {
        walk.canonical_root = fs::weakly_canonical(walk.root, error);
        if (error) return false;
    }
    const fs::path target = fs::canonical(link, error);
    return !error && IsInside(target, walk.canonical_root);
}

enum class Found { Directory, Other, Refused };

Found Kind(Walk &walk, const fs::path &path, mode_t type) {
    if (S_ISDIR(type)) return Found::Directory;
    if (!S_ISLNK(type)) return Found::Other;
    if (!LinkStaysInside(walk, path)) return Found::Refused;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? Found::Directory
                                                                  : Found::Other;
}

// One component; the last one of a Need::Create path may be new.
bool Step(Walk &walk, std::string_view part, bool last, Need need) {
    if (part == "..") {
        if (walk.depth == 0) return false;
        walk.here = walk.here.parent_path();
        --walk.depth;
        return true;
    }
    const std::optional<Entry> entry = Match(walk.here, part);
    if (!entry) {
        if (!last || need != Need::Create) return false;
        walk.here /= std::string(part);
        ++walk.depth;
        return true;
    }
    fs::path next = walk.here / entry->name;
    const Found kind = Kind(walk, next, entry->type);
    if (kind == Found::Refused || (!last && kind != Found::Directory)) return false;
    walk.here = std::move(next);
    ++walk.depth;
    return true;
}

bool WalkParts(Walk &walk, const std::vector<std::string_view> &parts, bool names_directory,
               Need need) {
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size() && !names_directory;
        if (!Step(walk, parts[i], last, need)) return false;
    }
    if (!names_directory) return true;
    std::error_code error;
    return fs::is_directory(walk.here, error);
}

}  // namespace

std::optional<Resolved> Resolve(const DriveMap &map, std::string_view dos_path, Need need) {
    // A host path is a C string: a NUL would cut it short behind the walk's back.
    if (dos_path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string device = detail::DeviceName(dos_path);
    if (!device.empty()) return Resolved{{}, device, 0};

    const DosPath path = Split(dos_path);
    const DosPath current = Split(map.current_dir);
    if (current.drive == 0 || !current.rooted) return std::nullopt;
    const char drive = path.drive != 0 ? path.drive : current.drive;
    const auto mapped = map.drives.find(drive);
    if (mapped == map.drives.end()) return std::nullopt;

    Walk walk;
    walk.root = mapped->second;
    walk.here = mapped->second;
    if (!path.rooted && drive == current.drive &&
        !WalkParts(walk, current.parts, true, Need::Existing)) {
        return std::nullopt;
    }
    if (!WalkParts(walk, path.parts, path.names_directory, need)) return std::nullopt;
    return Resolved{walk.here, {}, drive};
}

}  // namespace dosfs
