// archive.h - archives that come from outside (mail bundles, offline mail packets): what kind a
// file is by its first bytes, unpacking within bounds into a folder, and writing zip files.
//
// Zip is read and written with libzip. Other kinds are unpacked by an external command the
// sysop names (its words, one of them "%a" for the archive), run without a shell in the empty
// folder it is to fill, on a link to the archive under a fixed name: nothing an archive holds
// or a peer named it becomes a word of a command. Whatever unpacks, the result is checked the
// same way: at most `members` members, each a plain file of at most `member_bytes`, together at
// most `total_bytes`, each named by a plain name (no folder, no drive, no control byte, not "."
// or "..", no two the same ignoring case); anything else refuses the archive whole, and the
// folder is then left to the caller to clear.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

enum class Kind { Unknown, Zip, Arc, Arj, Lha, Rar, SevenZip };

// The kind of an archive by its first bytes (at least the first 8, when the file has them).
Kind KindOf(std::string_view first_bytes);
Kind KindOfFile(const std::filesystem::path &file);
// "zip", "arc", "arj", "lha", "rar", "7z"; "unknown".
const char *KindName(Kind kind);
// The kinds an external command unpacks, in the order of KindName's table.
std::vector<Kind> ExternalKinds();

struct Limits {
    size_t members = 1000;
    uint64_t member_bytes = 64ull << 20;
    uint64_t total_bytes = 256ull << 20;
};

// Whether a member's name may be taken as a file name in a folder of ours (see above).
bool PlainName(std::string_view name);

// Unpacks a zip file into `dir` (existing and empty); *names gets the members' names in the
// archive's order. False with *error (one line) when it is no zip file, is damaged, or breaks
// a bound or the name rule; what was unpacked until then stays in dir.
bool UnpackZip(const std::filesystem::path &zip, const std::filesystem::path &dir,
               const Limits &limits, std::vector<std::string> *names, std::string *error);

// Runs `command` (its words; "%a" stands for the archive) with `dir` (existing and empty) as
// its working folder, waits at most timeout_seconds for it, then checks what it left in dir as
// UnpackZip checks members. `link` is where the archive is linked under its fixed name (a path
// outside dir the caller chose, say "work/bundle.arj"); it is removed again.
bool UnpackWith(const std::vector<std::string> &command, const std::filesystem::path &archive,
                const std::filesystem::path &link, const std::filesystem::path &dir,
                const Limits &limits, int timeout_seconds, std::vector<std::string> *names,
                std::string *error);
inline constexpr int kUnpackSeconds = 300;

struct ZipMember {
    std::string name;             // a plain name
    std::filesystem::path source; // the file whose bytes it holds
};
// Writes a new zip file (deflated members); false with *error when `path` exists or it cannot
// be written. The file appears whole or not at all (libzip writes it aside and renames it).
bool WriteZip(const std::filesystem::path &path, const std::vector<ZipMember> &members,
              std::string *error);

} // namespace archive
