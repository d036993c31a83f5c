// reader.cpp - ShowMessage: one call of the reader from its start to its end.
//
// A call reads READER.INI once, allocates its two records, then alternates between the display
// and the key loop until a command leaves the reader or the display gives a result; both
// records are released on every way out, and the normal end resets the attributes last.
#include "pellix/reader/reader.h"

#include "plugin/host.h"
#include "pellix/reader/reader_keys.h"
#include "pellix/reader/reader_screen.h"
#include "pellix/reader/reader_state.h"
#include "plugin/keyinput.h"

namespace pellix {

namespace {

int16_t RunReader(ReaderState *state) {
    for (;;) {
        const int16_t shown = DisplayMessage(state);
        if (shown != kReaderDone) return shown;
        KeyOutcome outcome = KeyOutcome::kNextKey;
        while (outcome == KeyOutcome::kNextKey) outcome = RunReaderKey(state, ReadKey() & 0xFF);
        if (outcome == KeyOutcome::kLeave) return kReaderDone;
    }
}

}  // namespace

int16_t ShowMessage(int32_t key, int16_t area, int16_t mode) {
    HostPrintf("\x1b[0m");
    ClearScreen();
    ReaderState state{};
    state.key = key;
    state.area = area;
    state.mode = mode;
    ReadReaderConfig(&state.config);
    state.message = static_cast<PexMessageRecord *>(PexCalloc(1, sizeof(PexMessageRecord)));
    state.area_record = static_cast<PexAreaRecord *>(PexCalloc(1, sizeof(PexAreaRecord)));
    if (state.message == nullptr || state.area_record == nullptr) PexEnd();

    const int16_t result = RunReader(&state);
    PexFree(state.area_record);
    PexFree(state.message);
    if (result == kReaderDone) HostPrintf("\x1b[0m");
    return result;
}

}  // namespace pellix
