// internal.h - what the archive module's files share: the member rules (names, bounds) and
// writing a member's file into the folder being filled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "pexhost/archive/archive.h"

namespace archive {

// Names seen so far, folded to lower case (two members may not differ only by letter case).
using NameSet = std::set<std::string>;

// Takes a member's name: false with *error when it is no plain name or was seen before.
bool TakeName(const std::string &name, NameSet *seen, std::string *error);
// The one line that says which bound a member of `bytes` breaks after `total` bytes before it.
std::string BoundText(const std::string &name, uint64_t bytes, uint64_t total,
                      const Limits &limits);
// Creates dir/name for writing (never following a link, never over a file); -1 with *error.
int OpenMemberFile(const std::filesystem::path &dir, const std::string &name, std::string *error);
// write(2) of every byte, over short writes and interruptions.
bool WriteAll(int fd, const char *data, size_t size);

} // namespace archive
