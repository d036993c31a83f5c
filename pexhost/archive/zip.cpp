// zip.cpp - zip files through libzip: unpacked within bounds, written whole (archive.h).
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "pexhost/archive/internal.h"

namespace archive {

namespace {

// Unpacks a zip into a directory within limits on the member count, the bytes of a member and the
// bytes of all members, and writes a new zip from files on disk. Unpacking takes the members in
// index order: first the name, then the declared size, then a copy in chunks held to the room
// still left, so the limits hold even when the declared size is wrong. An unpacking that fails
// halfway leaves the files made so far in place.
constexpr size_t kChunk = 65536;

// libzip's message for an error code of zip_open.
std::string OpenError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Discarding drops the handle without writing, so an early return from WriteZip leaves no
// half-made zip behind.
struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// Copies member `index` into the open file `fd`, at most `room` bytes; false with *error.
bool CopyMember(zip_t *z, zip_uint64_t index, const std::string &name, int fd, uint64_t room,
                uint64_t *copied, std::string *error) {
    zip_file_t *member = zip_fopen_index(z, index, 0);
    if (member == nullptr) {
        *error = "member '" + name + "' cannot be read: " + zip_strerror(z);
        return false;
    }
    std::vector<char> chunk(kChunk);
    bool ok = true;
    for (;;) {
        // libzip reports a checksum mismatch at the end of the data, so a member is known to be
        // whole when 0 comes back, not before.
        const zip_int64_t got = zip_fread(member, chunk.data(), chunk.size());
        if (got < 0) {
            *error = "member '" + name + "' is damaged: " + zip_file_strerror(member);
            ok = false;
            break;
        }
        if (got == 0) break;
        // The test comes before the write, so the file never outgrows `room`: with room for 100000
        // bytes, a first chunk of 65536 is written and a second of the same size is refused.
        if (*copied + static_cast<uint64_t>(got) > room) {
            *error = "member '" + name + "' unpacks to more than its size allows";
            ok = false;
            break;
        }
        if (!WriteAll(fd, chunk.data(), static_cast<size_t>(got))) {
            *error = "cannot write '" + name + "': " + std::strerror(errno);
            ok = false;
            break;
        }
        *copied += static_cast<uint64_t>(got);
    }
    zip_fclose(member);
    return ok;
}

} // namespace

bool UnpackZip(const std::filesystem::path &path, const std::filesystem::path &dir,
               const Limits &limits, std::vector<std::string> *names, std::string *error) {
    names->clear();
    int code = 0;
    ZipHandle z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!z) {
        *error = "not a sound zip file: " + OpenError(code);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count < 0 || static_cast<uint64_t>(count) > limits.members) {
        *error = "it holds " + std::to_string(count) + " members, more than " +
                 std::to_string(limits.members);
        return false;
    }
    NameSet seen;
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME)) {
            *error = "member " + std::to_string(i + 1) + " cannot be read: " + zip_strerror(z.get());
            return false;
        }
        const std::string name = st.name;
        if (!TakeName(name, &seen, error)) return false;
        // A member without a declared size counts as 0 here and is bounded by `room` alone.
        const uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (declared > limits.member_bytes || total + declared > limits.total_bytes) {
            *error = BoundText(name, declared, total, limits);
            return false;
        }
        const int fd = OpenMemberFile(dir, name, error);
        if (fd < 0) return false;
        uint64_t copied = 0;
        // `total` cannot pass total_bytes, as no member copies more than its room, so the
        // subtraction never wraps. With 500 a member, 1000 in total and 700 used, the room is 300.
        const uint64_t room = std::min(limits.member_bytes, limits.total_bytes - total);
        const bool ok = CopyMember(z.get(), static_cast<zip_uint64_t>(i), name, fd, room, &copied,
                                   error);
        // Closing before either result is looked at keeps the descriptor from leaking when the
        // copy failed.
        const bool closed = ::close(fd) == 0;
        if (!ok) return false;
        if (!closed) {
            *error = "cannot write '" + name + "': " + std::strerror(errno);
            return false;
        }
        total += copied;
        names->push_back(name);
    }
    return true;
}

bool WriteZip(const std::filesystem::path &path, const std::vector<ZipMember> &members,
              std::string *error) {
    int code = 0;
    ZipHandle z(zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!z) {
        *error = path.string() + ": cannot be made: " + OpenError(code);
        return false;
    }
    for (const ZipMember &member : members) {
        // libzip reads the file at zip_close, not here, so the sources must stay in place until
        // then.
        zip_source_t *source = zip_source_file(z.get(), member.source.c_str(), 0, -1);
        if (source == nullptr) {
            *error = member.source.string() + ": " + zip_strerror(z.get());
            return false;
        }
        const zip_int64_t index =
            zip_file_add(z.get(), member.name.c_str(), source, ZIP_FL_ENC_CP437);
        if (index < 0) {
            // zip_file_add takes over the source when it succeeds; after a failure it is still
            // ours to free.
            zip_source_free(source);
            *error = path.string() + ": cannot add " + member.name + ": " + zip_strerror(z.get());
            return false;
        }
        zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(z.get()) != 0) {
        *error = path.string() + ": cannot be written: " + zip_strerror(z.get());
        return false;
    }
    // A successful zip_close has freed the archive, so the closer must not discard it again.
    z.release();
    return true;
}

} // namespace archive
