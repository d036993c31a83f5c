// service_table.h - filling the service table and the data block.
//
// Every one of the 256 slots holds a function: the services of their files below, and a
// harmless one that does nothing and answers 0 in every slot no service takes. Each service file
// fills its own slots. Every service is a C function that never lets an exception out.
#pragma once

#include "abi/pex_abi.h"

namespace services {

struct Host;

void FillServiceTable(PexServiceTable *table);
void FillDataBlock(Host &host);

// The slots of each service file.
void FillTerminalServices(PexServiceTable *table);
void FillKeyServices(PexServiceTable *table);
void FillEditorServices(PexServiceTable *table);
void FillTextServices(PexServiceTable *table);
void FillFileServices(PexServiceTable *table);
void FillMemoryServices(PexServiceTable *table);
void FillMessageServices(PexServiceTable *table);
void FillConfigServices(PexServiceTable *table);

// Runs a service body; an exception that escapes it gives `fallback`.
template <typename Result, typename Body>
Result Guarded(Result fallback, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename Body>
void GuardedVoid(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

template <typename Function>
PexSlot AsSlot(Function function) {
    return reinterpret_cast<PexSlot>(function);
}

}  // namespace services
