// text_services.cpp - text comparison, the log, the finish notice, menu functions and the
// caller's access check.
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "abi/pex_slots.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/services/host.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

// Compares at most `limit` bytes ignoring letter case (ASCII and CP437 letters).
int CompareNoCase(const char *a, const char *b, long limit) {
    // Null counts as empty text: it equals "" and sorts before anything longer.
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (long i = 0; i < limit; ++i) {
        // The cast keeps bytes from 0x80 up positive, so they sort after ASCII.
        const int x = codepage::Cp437Upper(static_cast<uint8_t>(a[i]));
        const int y = codepage::Cp437Upper(static_cast<uint8_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // Both bytes are equal here, so a zero means both texts end and nothing past them is read.
        // "ab" against "ABC" has already left one line above, with 0 < 'C' giving -1.
        if (x == 0) return 0;
    }
    return 0;
}

extern "C" {

static int CompareText(const char *a, const char *b) {
    return Guarded(0, [=] { return CompareNoCase(a, b, std::numeric_limits<long>::max()); });
}

static int CompareTextN(const char *a, const char *b, int n) {
    return Guarded(0, [=] { return n <= 0 ? 0 : CompareNoCase(a, b, n); });
}

static void Log(int level, const char *format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // Formatting uses up a va_list, so the measuring pass gets the copy and args stays fresh for
    // the real one.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length >= 0) {
        GuardedVoid([&] {
            // One byte more for the terminator vsnprintf writes; the resize drops it again. A
            // length of 5 takes a buffer of 6 and logs 5.
            std::string text(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<size_t>(length));
            LogLine(CurrentHost(), level, text);
        });
    }
    // Stands outside the guarded body, so it runs even when that body throws.
    va_end(args);
}

static void FinishNotice() {
    GuardedVoid([] {
        Host &host = CurrentHost();
        TraceEvent(host, "finish");
        const Run *run = CurrentRun(host);
        LogLine(host, 0, (run != nullptr ? run->file : std::string("plug-in")) + " finished");
    });
}

static void MenuFunction(int number, const char *data) {
    GuardedVoid([=] {
        Host &host = CurrentHost();
        // Without a menu handler the call does nothing; null data reaches the handler as empty
        // text.
        if (host.menu != nullptr) host.menu(number, data != nullptr ? data : "");
    });
}

static int CheckAccess(int level, uint32_t flags) {
    // The fallback 0 means an exception during the check denies access.
    return Guarded(0, [=] {
        return mail::HasAccess(CurrentHost().user, level, flags) ? 1 : 0;
    });
}

}  // extern "C"

}  // namespace

void FillTextServices(PexServiceTable *table) {
    // AsSlot casts the signature away, so the compiler cannot check a function against its slot.
    table->slot[PEX_SLOT_COMPARE_TEXT] = AsSlot(CompareText);
    table->slot[PEX_SLOT_COMPARE_TEXT_N] = AsSlot(CompareTextN);
    table->slot[PEX_SLOT_LOG] = AsSlot(Log);
    table->slot[PEX_SLOT_FINISH_NOTICE] = AsSlot(FinishNotice);
    table->slot[PEX_SLOT_MENU_FUNCTION] = AsSlot(MenuFunction);
    table->slot[PEX_SLOT_CHECK_ACCESS] = AsSlot(CheckAccess);
}

}  // namespace services
