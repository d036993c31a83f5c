// open.cpp - opening, renaming and removing files through the DOS file view.
//
// Open parses the mode, resolves the path (an existing file for "r", a possibly new last
// component for "w" and "a"), hands devices to the device table and opens anything else as a
// binary host FILE that the stream translates. Only regular files open: a directory, a pipe
// or a socket in a drive is refused before it is opened (so opening cannot hang on a pipe)
// and checked again after. Rename refuses an existing target atomically where the file system
// can (renameat2 with RENAME_NOREPLACE), as DOS refused it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pexhost/dosfs/internal.h"

namespace dosfs {
namespace detail {

std::optional<Mode> ParseMode(std::string_view text) {
    if (text.empty() || (text[0] != 'r' && text[0] != 'w' && text[0] != 'a')) return std::nullopt;
    Mode mode;
    mode.kind = text[0];
    bool text_mode = false;
    for (char c : text.substr(1)) {
        bool &flag = c == '+' ? mode.update : c == 'b' ? mode.binary : text_mode;
        if ((c != '+' && c != 'b' && c != 't') || flag) return std::nullopt;
        flag = true;
    }
    if (text_mode && mode.binary) return std::nullopt;
    return mode;
}

}  // namespace detail

namespace {

const char *HostMode(const detail::Mode &mode) {
    switch (mode.kind) {
    case 'r': return mode.update ? "r+be" : "rbe";
    case 'w': return mode.update ? "w+be" : "wbe";
    default: return mode.update ? "a+be" : "abe";
    }
}

bool IsRegular(const std::filesystem::path &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::filesystem::path &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void Say(std::string *error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::unique_ptr<File> Open(const DriveMap &map, std::string_view dos_path, std::string_view mode,
                           std::string *error) {
    const std::optional<detail::Mode> parsed = detail::ParseMode(mode);
    if (!parsed) {
        Say(error, "bad file mode '" + std::string(mode) + "'");
        return nullptr;
    }
    const Need need = parsed->kind == 'r' ? Need::Existing : Need::Create;
    const std::optional<Resolved> resolved = Resolve(map, dos_path, need);
    if (!resolved) {
        Say(error, "no such file: " + std::string(dos_path));
        return nullptr;
    }
    if (!resolved->device.empty()) {
        std::string reason;
        auto device = detail::OpenDevice(map, resolved->device, *parsed, &reason);
        if (device == nullptr) Say(error, reason);
        return device;
    }
    const std::filesystem::path &host = resolved->host_path;
    if (Exists(host) && !IsRegular(host)) {
        Say(error, "not a file: " + std::string(dos_path));
        return nullptr;
    }
    FILE *file = fopen(host.c_str(), HostMode(*parsed));
    if (file == nullptr) {
        Say(error, "cannot open " + std::string(dos_path) + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(file);
        Say(error, "not a file: " + std::string(dos_path));
        return nullptr;
    }
    return detail::MakeStream(file, *parsed, detail::Carrier::File);
}

int Rename(const DriveMap &map, std::string_view from, std::string_view to) {
    const std::optional<Resolved> source = Resolve(map, from, Need::Existing);
    const std::optional<Resolved> target = Resolve(map, to, Need::Create);
    if (!source || !target || !source->device.empty() || !target->device.empty()) return -1;
    if (source->drive != target->drive || Exists(target->host_path)) return -1;
    const char *old_name = source->host_path.c_str();
    const char *new_name = target->host_path.c_str();
    if (renameat2(AT_FDCWD, old_name, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without RENAME_NOREPLACE: the check above is all there is.
    return rename(old_name, new_name) == 0 ? 0 : -1;
}

int Remove(const DriveMap &map, std::string_view dos_path) {
    const std::optional<Resolved> resolved = Resolve(map, dos_path, Need::Existing);
    if (!resolved || !resolved->device.empty()) return -1;
    struct stat info;
    if (stat(resolved->host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return -1;
    return unlink(resolved->host_path.c_str()) == 0 ? 0 : -1;
}

}  // namespace dosfs
