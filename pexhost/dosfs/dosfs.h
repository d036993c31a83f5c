// dosfs.h - files as a DOS program sees them.
//
// Plug-ins name files with DOS paths ("C:\TAGMAILS.TXT", "D:\PB\PEX\PELLIX\ORDER.INI", "MSGTMP").
// A DriveMap turns such a path into a host path: the drive letter picks a host directory (a
// relative path starts at the node's current directory), backslashes and slashes separate
// components, and each component is matched against what exists ignoring letter case; a new
// file is created with the name as given. ".." never leaves a drive's directory: a path that
// would is refused like a missing file. DOS device names (PRN, LPT1..LPT3, AUX) open what the
// system maps them to, and nothing when it maps nothing.
//
// Text mode ("rt", "wt", "at", and modes without "b") reads CR LF and LF alike as one line feed
// and ends at Ctrl-Z; it writes each line feed as CR LF. Binary mode is raw.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dosfs {

struct DriveMap {
    std::map<char, std::filesystem::path> drives; // 'C' -> existing host directory (absolute)
    std::string current_dir = "C:\\";             // DOS path of the current directory
    std::map<std::string, std::string> devices;   // "PRN" -> host file, or "|command"
};

enum class Need { Existing, Create };

struct Resolved {
    std::filesystem::path host_path; // empty for a device
    std::string device;              // "PRN" when the path names a device
    char drive = 0;                  // the drive letter the path is on ('C'); 0 for a device
};

// Resolves a DOS path; nullopt when it is refused, or (Need::Existing) when nothing is there.
// With Need::Create every directory must exist and the last component may be new.
std::optional<Resolved> Resolve(const DriveMap &map, std::string_view dos_path, Need need);

class File {
public:
    virtual ~File() = default;
    // fgets: at most size - 1 bytes up to and including a line feed, then a terminator;
    // nullptr at the end of the file (or at Ctrl-Z in text mode) when nothing was read.
    // As the C library's: size 1 gives an empty string, size <= 0 nullptr.
    virtual char *Gets(char *buffer, int size) = 0;
    virtual size_t Read(void *buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void *buffer, size_t size, size_t count) = 0;
    virtual void Rewind() = 0;
    // Flushes and closes; 0 on success.
    virtual int Close() = 0;
};

// Opens a file with a C mode string ("r", "rt", "rb", "w", "wt", "wb", "a", "at", "r+", ...).
// nullptr and a reason in *error when it cannot be opened.
std::unique_ptr<File> Open(const DriveMap &map, std::string_view dos_path, std::string_view mode,
                           std::string *error);

// 0 on success, as the C library's rename and remove.
int Rename(const DriveMap &map, std::string_view from, std::string_view to);
int Remove(const DriveMap &map, std::string_view dos_path);

}  // namespace dosfs
