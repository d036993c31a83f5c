// service_table.h - filling the service table and the data block.
//
// Every one of the 256 slots holds a function: the services of their files below, and a
// harmless one that does nothing and answers 0 in every slot no service takes. Each service file
// fills its own slots. Every service is a C function that never lets an exception out.
#pragma once

#include <csignal>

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

// Whose code runs now: 1 while the host's own code runs for a plug-in (a service), 0 while the
// host runs plug-in code (its entry, its key hook). The crash guard reads it to tell a fault of
// the host from one of the plug-in.
extern volatile sig_atomic_t g_host_code;

// Sets whose code runs for a scope and gives the outer value back at its end.
class RunningCode {
public:
    explicit RunningCode(bool host) : outer_(g_host_code) { g_host_code = host ? 1 : 0; }
    ~RunningCode() { g_host_code = outer_; }
    RunningCode(const RunningCode &) = delete;
    RunningCode &operator=(const RunningCode &) = delete;

private:
    sig_atomic_t outer_;
};

// Every service call is a flush point of the caller's line output (session.h Tick).
void ServiceTick();

// Runs a service body as the host's code; an exception that escapes it gives `fallback`.
template <typename Result, typename Body>
Result Guarded(Result fallback, Body body) noexcept {
    const RunningCode host_code(true);
    try {
        ServiceTick();
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename Body>
void GuardedVoid(Body body) noexcept {
    const RunningCode host_code(true);
    try {
        ServiceTick();
        body();
    } catch (...) {
    }
}

template <typename Function>
PexSlot AsSlot(Function function) {
    return reinterpret_cast<PexSlot>(function);
}

}  // namespace services
