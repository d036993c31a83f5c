// memory_services.cpp - calloc, malloc and free, recorded per run.
//
// Every block is recorded with the run that took it; what a run leaves is freed when it ends.
// Freeing a pointer the host did not hand out (or already freed) does nothing.
#include <cstdlib>
#include <limits>

#include "abi/pex_slots.h"
#include "pexhost/services/host.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

void *Record(void *block) {
    if (block == nullptr) return nullptr;
    Run *run = CurrentRun(CurrentHost());
    if (run == nullptr) {
        std::free(block);
        return nullptr;
    }
    run->memory.insert(block);
    return block;
}

extern "C" {

static void *Calloc(size_t count, size_t size) {
    return Guarded(static_cast<void *>(nullptr), [=]() -> void * {
        if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return nullptr;
        // A request for nothing still gets a block of its own, as calloc(0, n) may give.
        return Record(std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size));
    });
}

static void *Malloc(size_t size) {
    return Guarded(static_cast<void *>(nullptr),
                   [=] { return Record(std::malloc(size == 0 ? 1 : size)); });
}

static void Free(void *pointer) {
    GuardedVoid([pointer] {
        if (pointer == nullptr) return;
        for (Run *run : CurrentHost().runs) {
            if (run->memory.erase(pointer) != 0) {
                std::free(pointer);
                return;
            }
        }
    });
}

}  // extern "C"

}  // namespace

void FillMemoryServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_CALLOC] = AsSlot(Calloc);
    table->slot[PEX_SLOT_MALLOC] = AsSlot(Malloc);
    table->slot[PEX_SLOT_FREE] = AsSlot(Free);
}

}  // namespace services
