// key_services.cpp - keys, the remote line, carrier, waiting, the clock and the key hook.
//
// A poll takes what has arrived (a key script plays its next step) and answers the first byte of
// the next queued key; the remote byte reads give the rest of that key. A poll that finds
// nothing lets the headless clock move on. Polls and waits are the line output's flush points
// (session.h) before they reach the backend, which ends a wait when input arrives. Waits and
// time-slice releases are counted for the run.
#include <algorithm>
#include <iterator>

#include "abi/pex_slots.h"
#include "pexhost/services/host.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

constexpr int64_t kTimeSliceMs = 1;

session::Session &TheSession() { return *CurrentHost().session; }

extern "C" {

static int PollKey() {
    return Guarded(0, [] {
        session::Session &s = TheSession();
        if (session::HookedKeyFirst(s)) {
            s.backend->EmptyPoll(s);
            return 0;
        }
        session::TakeInput(s);
        const int key = session::NextKey(s);
        if (key == 0) s.backend->EmptyPoll(s);
        return key;
    });
}

static int KeyFromRemote() {
    return Guarded(0, [] { return TheSession().last_source == session::Source::Remote ? 1 : 0; });
}

// The rest of the remote key last polled, so that a plug-in reading on after a key never takes
// a byte of the key typed after it.
static int ReadRemoteByte() {
    return Guarded(0xFF, [] { return session::NextRemoteByte(TheSession()); });
}

static int CarrierStatus() {
    return Guarded(0, [] {
        const session::Session &s = TheSession();
        return s.remote && s.carrier ? 0x80 : 0;
    });
}

static void Delay(int32_t count) {
    GuardedVoid([count] {
        Host &host = CurrentHost();
        if (Run *run = CurrentRun(host)) ++run->delays;
        // A delay of 0 or less still gives the processor away for a time slice, so that a
        // plug-in polling in a loop never spins a core.
        session::Wait(*host.session, count > 0 ? count : kTimeSliceMs);
    });
}

static void ReleaseTimeSlice(int kind) {
    GuardedVoid([kind] {
        Host &host = CurrentHost();
        if (Run *run = CurrentRun(host)) {
            if (kind == PEX_SLICE_MULTIPLEX) ++run->slices_2f;
            if (kind == PEX_SLICE_BIOS_WAIT) ++run->slices_15;
        }
        session::Wait(*host.session, kTimeSliceMs);
    });
}

static int64_t Time(int64_t *out) {
    return Guarded(int64_t{0}, [out] {
        const int64_t now = TheSession().backend->Seconds();
        if (out != nullptr) *out = now;
        return now;
    });
}

static int64_t Milliseconds() {
    return Guarded(int64_t{0}, [] { return TheSession().backend->Milliseconds(); });
}

static int InstallHandler(int kind, PexHookEntry entry, void *context) {
    return Guarded(0, [=] {
        if (kind != PEX_HANDLER_KEY_HOOK || entry == nullptr) return 0;
        Host &host = CurrentHost();
        Run *owner = CurrentRun(host);
        if (owner == nullptr) return 0;
        host.hooks.push_back(KeyHook{entry, context, owner});
        return 1;
    });
}

static int RemoveHandler(int kind, PexHookEntry entry, void *context) {
    return Guarded(0, [=] {
        if (kind != PEX_HANDLER_KEY_HOOK) return 0;
        Host &host = CurrentHost();
        // The most recent matching hook goes; the others keep their order.
        auto match = std::find_if(host.hooks.rbegin(), host.hooks.rend(), [&](const KeyHook &h) {
            return h.entry == entry && h.context == context;
        });
        if (match == host.hooks.rend()) return 0;
        host.hooks.erase(std::next(match).base());
        return 1;
    });
}

}  // extern "C"

}  // namespace

void FillKeyServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_POLL_KEY] = AsSlot(PollKey);
    table->slot[PEX_SLOT_KEY_FROM_REMOTE] = AsSlot(KeyFromRemote);
    table->slot[PEX_SLOT_READ_REMOTE_BYTE] = AsSlot(ReadRemoteByte);
    table->slot[PEX_SLOT_CARRIER_STATUS] = AsSlot(CarrierStatus);
    table->slot[PEX_SLOT_DELAY] = AsSlot(Delay);
    table->slot[PEX_SLOT_RELEASE_TIME_SLICE] = AsSlot(ReleaseTimeSlice);
    table->slot[PEX_SLOT_TIME] = AsSlot(Time);
    table->slot[PEX_SLOT_MILLISECONDS] = AsSlot(Milliseconds);
    table->slot[PEX_SLOT_INSTALL_HANDLER] = AsSlot(InstallHandler);
    table->slot[PEX_SLOT_REMOVE_HANDLER] = AsSlot(RemoveHandler);
}

}  // namespace services
