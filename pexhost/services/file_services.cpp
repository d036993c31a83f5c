// file_services.cpp - the C library's file functions over the DOS file view.
//
// A file a plug-in opens is recorded with its run and closed when the run ends. A file pointer
// the host did not hand out (or has closed) is refused like a failed call, never used. A file
// that cannot be created, written or closed because the disk takes nothing more (full,
// read-only) is told to the caller (cannot_write.h), whom the plug-in would leave guessing.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "abi/pex_slots.h"
#include "pexhost/services/cannot_write.h"
#include "pexhost/services/host.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

constexpr int kEof = -1;

// The run holding `file`, null when no run does.
Run *OwnerOf(Host &host, const PexFile *file) {
    if (file == nullptr) return nullptr;
    // Every run is searched, not just the current one, so a nested plug-in can use or close a file
    // that an outer run opened. The pointer is only compared here, so one that matches no entry is
    // never dereferenced.
    for (Run *run : host.runs) {
        for (const auto &held : run->files) {
            if (held.get() == file) return run;
        }
    }
    return nullptr;
}

// Looks inside `file` only after OwnerOf has found it in a run's list. Null and unknown pointers
// both come back as null, so callers need a single test.
dosfs::File *Known(PexFile *file) {
    return OwnerOf(CurrentHost(), file) != nullptr ? file->file.get() : nullptr;
}

extern "C" {

static PexFile *Fopen(const char *path, const char *mode) {
    return Guarded(static_cast<PexFile *>(nullptr), [=]() -> PexFile * {
        Host &host = CurrentHost();
        Run *run = CurrentRun(host);
        if (path == nullptr || mode == nullptr || run == nullptr) return nullptr;
        std::string error;
        auto file = dosfs::Open(host.drives, path, mode, &error);
        const bool writes = std::strpbrk(mode, "wa+") != nullptr;
        if (file == nullptr) {
            if (writes) ReportCannotWrite(host, path, errno);
            return nullptr;
        }
        auto held = std::make_unique<PexFile>();
        held->file = std::move(file);
        held->path = path;
        held->writes = writes;
        run->files.push_back(std::move(held));
        return run->files.back().get();
    });
}

static int Fclose(PexFile *file) {
    return Guarded(kEof, [file] {
        Host &host = CurrentHost();
        Run *owner = OwnerOf(host, file);
        if (owner == nullptr) return kEof;
        int result = kEof;
        for (auto it = owner->files.begin(); it != owner->files.end(); ++it) {
            if (it->get() == file) {
                result = (*it)->file->Close() == 0 ? 0 : kEof;
                if (result != 0 && (*it)->writes && !(*it)->refused) {
                    ReportCannotWrite(host, (*it)->path, errno);
                }
                owner->files.erase(it);
                break;
            }
        }
        return result;
    });
}

static char *Fgets(char *buffer, int size, PexFile *file) {
    return Guarded(static_cast<char *>(nullptr), [=]() -> char * {
        dosfs::File *open = Known(file);
        if (open == nullptr || buffer == nullptr || size <= 0) return nullptr;
        return open->Gets(buffer, size);
    });
}

static size_t Fread(void *buffer, size_t size, size_t count, PexFile *file) {
    return Guarded(size_t{0}, [=] {
        dosfs::File *open = Known(file);
        if (open == nullptr || buffer == nullptr || size == 0 || count == 0) return size_t{0};
        // Refuses a byte total that would wrap. With a 64-bit size_t, size 16 allows counts up to
        // 2^60 - 1; a count of 2^60 would multiply out to 0.
        if (count > std::numeric_limits<size_t>::max() / size) return size_t{0};
        return open->Read(buffer, size, count);
    });
}

static size_t Fwrite(const void *buffer, size_t size, size_t count, PexFile *file) {
    return Guarded(size_t{0}, [=] {
        dosfs::File *open = Known(file);
        if (open == nullptr || buffer == nullptr || size == 0 || count == 0) return size_t{0};
        if (count > std::numeric_limits<size_t>::max() / size) return size_t{0};
        const size_t written = open->Write(buffer, size, count);
        if (written < count && !file->refused) {
            file->refused = ReportCannotWrite(CurrentHost(), file->path, errno);
        }
        return written;
    });
}

static int Rename(const char *from, const char *to) {
    return Guarded(-1, [=] {
        if (from == nullptr || to == nullptr) return -1;
        return dosfs::Rename(CurrentHost().drives, from, to);
    });
}

static int Remove(const char *path) {
    return Guarded(-1, [=] {
        if (path == nullptr) return -1;
        return dosfs::Remove(CurrentHost().drives, path);
    });
}

static void Rewind(PexFile *file) {
    GuardedVoid([file] {
        // There is no result to return, so an unknown pointer is passed over silently.
        if (dosfs::File *open = Known(file)) open->Rewind();
    });
}

}  // extern "C"

}  // namespace

void FillFileServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_FOPEN] = AsSlot(Fopen);
    table->slot[PEX_SLOT_FCLOSE] = AsSlot(Fclose);
    table->slot[PEX_SLOT_FGETS] = AsSlot(Fgets);
    table->slot[PEX_SLOT_FREAD] = AsSlot(Fread);
    table->slot[PEX_SLOT_FWRITE] = AsSlot(Fwrite);
    table->slot[PEX_SLOT_RENAME] = AsSlot(Rename);
    table->slot[PEX_SLOT_REMOVE] = AsSlot(Remove);
    table->slot[PEX_SLOT_REWIND] = AsSlot(Rewind);
}

}  // namespace services
