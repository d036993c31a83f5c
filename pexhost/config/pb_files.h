// pb_files.h - MESSAGES.PB and MGROUPS.PB, the area and group files the selectors read.
//
// MESSAGES.PB holds one 500-byte PexAreaRecord per area number from 1 to the highest number
// defined, at position number - 1; a number without an area is an all-zero record (its empty
// name marks it unused). MGROUPS.PB holds one 100-byte PexGroupRecord per group number the same
// way. No header, no trailer. The host writes both at every start into the system directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pexhost/config/system.h"

namespace config {

inline constexpr const char *kAreaFile = "MESSAGES.PB";
inline constexpr const char *kGroupFile = "MGROUPS.PB";

// The bytes of each file for a system.
std::string AreaFileBytes(const System &system);
std::string GroupFileBytes(const System &system);

enum class FileWrite { Unchanged, Written, Failed };

// Replaces path by bytes atomically (a temporary file in the same directory, flushed to disk,
// then renamed over it); a file that already holds exactly these bytes is left alone.
FileWrite WriteFileIfChanged(const std::filesystem::path &path, const std::string &bytes,
                             std::string *error);

// Writes MESSAGES.PB and MGROUPS.PB into host_dir, the host directory of the system directory.
// False and a message naming the file when either cannot be written. When a file found there is
// not a whole number of records (damaged or written by something else), a line saying so is
// added to *notes before it is written again.
bool WritePbFiles(const System &system, const std::filesystem::path &host_dir, std::string *error,
                  std::vector<std::string> *notes = nullptr);

}  // namespace config
