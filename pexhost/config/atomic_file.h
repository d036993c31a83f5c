// atomic_file.h - replacing a file so that readers see the old or the new content, never a mix.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace config {

// Writes bytes into temp (created with mode, or truncated), flushes it to disk, renames it over
// path and flushes the directory. On failure temp is removed, path is untouched, and *error
// names the file and the reason.
bool ReplaceFile(const std::filesystem::path &path, const std::filesystem::path &temp,
                 const std::string &bytes, mode_t mode, std::string *error);

// The whole content of a file into *bytes; false when it cannot be read, and then *missing
// (when given) tells whether it does not exist at all.
bool ReadWholeFile(const std::filesystem::path &path, std::string *bytes, bool *missing);

}  // namespace config
