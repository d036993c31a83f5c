// terminal_services.cpp - the host state slot and the output services: put char, printf, goto,
// colour, clear to end of line.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "abi/pex_slots.h"
#include "pexhost/services/host.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

// Turns a plug-in's screen calls into bytes for the caller's session. Character, cursor, colour
// and clear calls let the terminal layer encode into a local string against the session's output
// state, then send it through here. Printf formats its text first and hands it to SendText
// instead.
void SendOutput(const std::string &bytes) { session::Send(*CurrentHost().session, bytes); }

extern "C" {

// If the body throws, the answer is END, so a plug-in that polls this is told to stop rather than
// to run on.
static int HostState() {
    return Guarded(PEX_STATE_END, [] {
        return CurrentHost().session->end_requested ? PEX_STATE_END : PEX_STATE_RUN;
    });
}

// Answers the byte sent, not the int passed in: -1 gives 255.
static int PutChar(int ch) {
    return Guarded(0, [ch] {
        std::string out;
        terminal::PutByte(CurrentHost().session->output, static_cast<uint8_t>(ch), out);
        SendOutput(out);
        return ch & 0xFF;
    });
}

static void Printf(const char *format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so the first pass gets a copy and args stays fresh for the real
    // formatting.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // An empty result or a formatting error (negative length) sends nothing.
    if (length > 0) {
        GuardedVoid([&] {
            // vsnprintf also writes a terminating zero that length leaves out. "%d" with 42 gives
            // length 2, so 3 bytes are reserved and the string is cut back to 2.
            std::string text(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<size_t>(length));
            SendText(CurrentHost(), text);
        });
    }
    // Reached even when the body throws, because GuardedVoid swallows the exception.
    va_end(args);
}

static void GotoXY(int column, int row) {
    GuardedVoid([=] {
        std::string out;
        terminal::GotoXY(CurrentHost().session->output, column, row, out);
        SendOutput(out);
    });
}

static void SetColor(int attribute) {
    GuardedVoid([=] {
        std::string out;
        terminal::SetColor(CurrentHost().session->output, attribute, out);
        SendOutput(out);
    });
}

static void ClearEol() {
    GuardedVoid([] {
        std::string out;
        terminal::ClearEol(CurrentHost().session->output, out);
        SendOutput(out);
    });
}

}  // extern "C"

}  // namespace

void FillTerminalServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_HOST_STATE] = AsSlot(HostState);
    table->slot[PEX_SLOT_PUT_CHAR] = AsSlot(PutChar);
    table->slot[PEX_SLOT_PRINTF] = AsSlot(Printf);
    table->slot[PEX_SLOT_GOTO_XY] = AsSlot(GotoXY);
    table->slot[PEX_SLOT_SET_COLOR] = AsSlot(SetColor);
    table->slot[PEX_SLOT_CLEAR_EOL] = AsSlot(ClearEol);
}

}  // namespace services
