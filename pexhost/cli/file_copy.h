// file_copy.h - files and folders copied into a new system (`init`): with the host's modes and
// with the reason of a failure kept.
//
// Whatever the host creates is the owner's and his group's, never other users' (the umask the
// host runs with adds 007 to the shell's): a copied file is created 0666 and a plug-in or a
// folder 0777, less that umask, never with the mode of its source (the demo's files in a source
// tree or an installation are 0644 and 0755, readable by all). A copy that fails says why as
// the system said it ("No space left on device"); the file it was making is removed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace cli {

inline constexpr mode_t kCopiedFileMode = 0666;  // less the umask
inline constexpr mode_t kProgramMode = 0777;     // plug-ins and folders, less the umask

// Copies the file `from` to `to` (replaced when there), created with `mode` less the umask.
// False with the reason in *error ("No space left on device").
bool CopyFile(const std::filesystem::path &from, const std::filesystem::path &to, mode_t mode,
              std::string *error);

// Copies the folder `from` into `to` (made when missing) with every folder and regular file in
// it; other kinds of entries (links, devices) are left out. False with one line in *error
// ("cannot copy FILE: REASON").
bool CopyTree(const std::filesystem::path &from, const std::filesystem::path &to,
              std::string *error);

}  // namespace cli
