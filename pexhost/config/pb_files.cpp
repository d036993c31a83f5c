// pb_files.cpp - builds MESSAGES.PB / MGROUPS.PB from the system and writes them atomically.
#include "pexhost/config/pb_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pexhost/config/atomic_file.h"
#include "pexhost/config/records_fill.h"

namespace config {
namespace {

// Records at position number - 1, from 1 to the highest number; gaps stay zero.
template <typename Record, typename Item, typename Fill>
std::string RecordFile(const std::vector<Item> &items, Fill fill) {
    // Starting at 0 makes an empty list give an empty file, and keeps a negative number from
    // reaching the size below.
    int highest = 0;
    for (const Item &item : items) highest = std::max(highest, item.number);
    // Zeroed as a whole before filling, which is what leaves the gaps blank: groups 1 and 4 at 100
    // bytes each give 400 bytes, with bytes 100 to 299 still zero.
    std::string bytes(static_cast<size_t>(highest) * sizeof(Record), '\0');
    for (const Item &item : items) {
        // Position number - 1 would fall before the buffer. Of two items with the same number, the
        // later one overwrites the earlier.
        if (item.number < 1) continue;
        Record record;
        fill(item, &record);
        std::memcpy(bytes.data() + (item.number - 1) * sizeof(Record), &record, sizeof record);
    }
    return bytes;
}

// A file that is missing or cannot be read counts as different, so the caller goes on to write it;
// the read error itself is dropped.
bool SameContent(const std::filesystem::path &path, const std::string &bytes) {
    std::string old;
    return ReadWholeFile(path, &old, nullptr) && old == bytes;
}

}  // namespace

std::string AreaFileBytes(const System &system) {
    return RecordFile<PexAreaRecord>(system.areas, FillAreaRecord);
}

std::string GroupFileBytes(const System &system) {
    return RecordFile<PexGroupRecord>(system.groups, FillGroupRecord);
}

FileWrite WriteFileIfChanged(const std::filesystem::path &path, const std::string &bytes,
                             std::string *error) {
    if (SameContent(path, bytes)) return FileWrite::Unchanged;
    // A name of its own, so that two nodes starting at once never write into one temporary file.
    std::filesystem::path temp = path;
    // Appended to the full path, as in MESSAGES.PB.4711.tmp for process 4711, so the temporary
    // file lies in the target's own directory, as the rename over it needs.
    temp += ".";
    temp += std::to_string(::getpid());
    temp += ".tmp";
    if (!ReplaceFile(path, temp, bytes, kNewFileMode, error)) return FileWrite::Failed;
    return FileWrite::Written;
}

namespace {

void NoteBrokenRecords(const std::filesystem::path &path, size_t record_size,
                       std::vector<std::string> *notes) {
    std::error_code failure;
    const auto size = std::filesystem::file_size(path, failure);
    // A missing file sets `failure` and so earns no note, and neither does an empty one. 1250
    // bytes against records of 500 leave 250 over and are noted.
    if (failure || notes == nullptr || size % record_size == 0) return;
    notes->push_back(path.filename().string() + " held " + std::to_string(size) +
                     " bytes, not whole records of " + std::to_string(record_size) +
                     "; written again from the system description");
}

}  // namespace

bool WritePbFiles(const System &system, const std::filesystem::path &host_dir, std::string *error,
                  std::vector<std::string> *notes) {
    // Both sizes are looked at before either write, because a rewrite replaces the file with whole
    // records and the damage could no longer be seen.
    NoteBrokenRecords(host_dir / kAreaFile, sizeof(PexAreaRecord), notes);
    NoteBrokenRecords(host_dir / kGroupFile, sizeof(PexGroupRecord), notes);
    // An unchanged file counts as success. If the area file fails, the group file is not tried, so
    // `error` keeps the message of the first failure.
    return WriteFileIfChanged(host_dir / kAreaFile, AreaFileBytes(system), error) !=
               FileWrite::Failed &&
           WriteFileIfChanged(host_dir / kGroupFile, GroupFileBytes(system), error) !=
               FileWrite::Failed;
}

}  // namespace config
