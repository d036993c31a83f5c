// members.cpp - the rules every unpacked member meets, whoever unpacked it (archive.h): plain
// names, counts and sizes, and the kind of an archive by its first bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "pexhost/archive/internal.h"

namespace archive {

namespace {

// A row of the one table that KindOf, KindName and ExternalKinds each walk from the top. A kind
// may have several rows, as Zip and Lha do; they carry the same name and stand next to each other,
// which ExternalKinds relies on.
struct KindRule {
    Kind kind;
    const char *name;
    size_t offset;         // where its mark stands
    std::string_view mark; // the bytes there
};
// Marks at the start of each kind's files. ARC's first byte is 0x1A and its second a method
// number of 1 to 20; it is checked apart below.
constexpr KindRule kKinds[] = {
    {Kind::Zip, "zip", 0, std::string_view("PK\x03\x04", 4)},
    {Kind::Zip, "zip", 0, std::string_view("PK\x05\x06", 4)},
    {Kind::Arj, "arj", 0, std::string_view("\x60\xEA", 2)},
    {Kind::Rar, "rar", 0, std::string_view("Rar!\x1A\x07", 6)},
    {Kind::SevenZip, "7z", 0, std::string_view("7z\xBC\xAF\x27\x1C", 6)},
    {Kind::Lha, "lha", 2, std::string_view("-lh", 3)},
    {Kind::Lha, "lha", 2, std::string_view("-lz", 3)},
    {Kind::Arc, "arc", 0, std::string_view("\x1A", 1)},
};
constexpr unsigned char kLastArcMethod = 20;

} // namespace

Kind KindOf(std::string_view first) {
    for (const KindRule &rule : kKinds) {
        // The length is tested first, so substr never starts past the end and a short file just
        // fails the row: "-lh" at offset 2 needs 5 bytes.
        if (first.size() < rule.offset + rule.mark.size() ||
            first.substr(rule.offset, rule.mark.size()) != rule.mark)
            continue;
        // One byte is a weak mark, so the method byte must fit too. The cast matters where char is
        // signed: 0x80 and above would be negative there and pass as small.
        if (rule.kind == Kind::Arc &&
            (first.size() < 2 || first[1] == 0 ||
             static_cast<unsigned char>(first[1]) > kLastArcMethod))
            continue;
        // A method such as "-lh5-" fills bytes 2 to 6, so the closing dash stands at index 6.
        if (rule.kind == Kind::Lha && (first.size() < 7 || first[6] != '-')) continue;
        return rule.kind;
    }
    return Kind::Unknown;
}

Kind KindOfFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    char first[8] = {};
    in.read(first, sizeof first);
    // gcount is what was really read: fewer than 8 for a short file, 0 for one that cannot be
    // opened, which gives Unknown.
    return KindOf(std::string_view(first, static_cast<size_t>(in.gcount())));
}

const char *KindName(Kind kind) {
    for (const KindRule &rule : kKinds)
        if (rule.kind == kind) return rule.name;
    return "unknown";
}

std::vector<Kind> ExternalKinds() {
    std::vector<Kind> kinds;
    // Comparing with the last kind taken drops only neighbouring repeats; the two Lha rows give
    // one entry.
    for (const KindRule &rule : kKinds)
        if (rule.kind != Kind::Zip && (kinds.empty() || kinds.back() != rule.kind))
            kinds.push_back(rule.kind);
    return kinds;
}

bool PlainName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (char c : name) {
        // Unsigned, so that bytes from 0x80 up are not negative and refused as control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

bool TakeName(const std::string &name, NameSet *seen, std::string *error) {
    if (!PlainName(name)) {
        *error = "member '" + name.substr(0, 80) +
                 "' is no plain file name (a folder, a drive or a control character)";
        return false;
    }
    std::string folded = name;
    // Only A to Z are folded, so "README" and "Readme" clash while bytes beyond ASCII are compared
    // as they are.
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!seen->insert(folded).second) {
        *error = "member '" + name + "' is there twice";
        return false;
    }
    return true;
}

std::string BoundText(const std::string &name, uint64_t bytes, uint64_t total,
                      const Limits &limits) {
    // The member's own bound is named first. Otherwise the total is blamed without a test: under
    // the default limits, 10 MiB after 250 MiB makes 260, over 256.
    if (bytes > limits.member_bytes)
        return "member '" + name + "' unpacks to " + std::to_string(bytes) +
               " bytes, more than " + std::to_string(limits.member_bytes);
    return "its members unpack to more than " + std::to_string(limits.total_bytes) +
           " bytes (" + std::to_string(total + bytes) + " with '" + name + "')";
}

int OpenMemberFile(const std::filesystem::path &dir, const std::string &name,
                   std::string *error) {
    const std::filesystem::path file = dir / name;
    // O_EXCL makes an existing name an error instead of overwriting it. The caller must close the
    // descriptor.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) *error = "cannot write '" + name + "': " + std::strerror(errno);
    return fd;
}

bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, or the loop might never end.
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace archive
