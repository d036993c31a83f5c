// atomic_file.h - replacing a file so that readers see the old or the new content, never a mix,
// and the lock that makes a read-modify-write of one file the only one at a time.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace config {

// The mode of a file the host creates, before the umask: the umask the host runs with (the
// shell's, and 007) takes other users' access away, the group keeps what the umask gives it.
inline constexpr mode_t kNewFileMode = 0666;

// How ReplaceFile's mode is meant: less the process's umask, as a new file gets it, or exactly
// (the mode of the file replaced, kept).
enum class ModeIs { LessUmask, Exact };

// Writes bytes into temp (made anew with `mode`), flushes it to disk, renames it over path and
// flushes the directory. On failure temp is removed, path is untouched, and *error names the
// file and the reason.
bool ReplaceFile(const std::filesystem::path &path, const std::filesystem::path &temp,
                 const std::string &bytes, mode_t mode, std::string *error,
                 ModeIs mode_is = ModeIs::LessUmask);

// The whole content of a file into *bytes; false when it cannot be read, and then *missing
// (when given) tells whether it does not exist at all.
bool ReadWholeFile(const std::filesystem::path &path, std::string *bytes, bool *missing);

// The exclusive lock of a file's read-modify-write: flock on "FILE.lock" beside it (created
// when missing, mode 0600), taken when made (waiting for another holder), released when it goes
// or its process ends. Every process that changes the file takes it, so none loses another's
// change; readers need none, since the file is only ever replaced whole.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path &file);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    // Whether the lock is held; when not, *error says why.
    bool held(std::string *error) const;

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace config
