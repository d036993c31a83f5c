// host.cpp - the plug-in's end of the service table: the entry point, the end from any depth,
// and one thin wrapper per service.
//
// State: the table and data block of the current run, and whether a key hook is running. The
// end is a C++ exception that is thrown and caught inside the plug-in only; it is never thrown
// while the host is calling the plug-in's key hook, since the host's own frames are on the stack
// then, and never while another exception is unwinding.
#include "plugin/host.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <type_traits>

namespace {

// Carries no data, because pex_run returns 0 whether the run ended early or PexMain returned by
// itself. A catch (...) in plug-in code between the throw and pex_run has to rethrow it, or the
// plug-in runs on.
struct PexEndSignal {};

// Set only while pex_run is inside PexMain and null otherwise. The wrappers read it without a
// check, so none may be called from a static constructor or destructor.
const PexServiceTable *g_table = nullptr;
void *const *g_data = nullptr;
// A depth rather than a flag, so that a hook entered from within another hook does not clear the
// mark for the outer one.
int g_in_hook = 0;

// Fn has to be the exact type of the slot, since the cast hides a mismatch from the compiler. The
// number is not checked here; pex_run has already refused a table whose slot_count differs.
template <typename Fn>
Fn Slot(int number) {
    return reinterpret_cast<Fn>(g_table->slot[number]);
}

// Asks through Slot and not Call, which would come back here without end. While a hook runs the
// host is not even asked: the end waits for the first service call made after the hook has
// returned.
void EndIfHostAsks() {
    if (g_in_hook != 0) return;
    if (Slot<PexFnHostState>(PEX_SLOT_HOST_STATE)() == PEX_STATE_RUN) return;
    // A destructor may call a wrapper while the stack unwinds; a second exception leaving it would
    // terminate the whole process.
    if (std::uncaught_exceptions() > 0) return;
    throw PexEndSignal{};
}

// Calls a slot, then lets the host end the plug-in if it wants to.
template <typename Fn, typename... Args>
auto Call(int number, Args... args) {
    // A void result cannot be kept in a variable, hence the two branches.
    if constexpr (std::is_void_v<std::invoke_result_t<Fn, Args...>>) {
        Slot<Fn>(number)(args...);
        EndIfHostAsks();
    } else {
        auto result = Slot<Fn>(number)(args...);
        // The service has already taken effect when this throws, and its result is then lost to
        // the caller: a file just opened, for example, never reaches the code that would close it.
        EndIfHostAsks();
        return result;
    }
}

bool TableIsUsable(const PexServiceTable *table) {
    // The null test has to come first. Version and slot count must match exactly, while size may
    // be larger than the struct known here.
    return table != nullptr && table->magic == PEX_TABLE_MAGIC &&
           table->version == PEX_TABLE_VERSION && table->slot_count == PEX_SLOT_COUNT &&
           table->size >= sizeof(PexServiceTable);
}

// Formats into a stack buffer, or a temporary heap buffer for long texts, and hands the result
// to the given consumer as one text.
template <typename Consumer>
void FormatAndSend(const char *format, va_list args, Consumer consume) {
    char local[1024];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets the copy and args stays fresh
    // for the second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (length < 0) return;
    // The length leaves out the terminator: 1023 characters still fit in local, 1024 go to the
    // heap in a block of 1025 bytes.
    if (static_cast<size_t>(length) < sizeof local) {
        consume(local);
        return;
    }
    // The consumers call their slot directly, without EndIfHostAsks, so no end is thrown between
    // this allocation and its free.
    char *big = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (big == nullptr) return;
    std::vsnprintf(big, static_cast<size_t>(length) + 1, format, args);
    consume(big);
    std::free(big);
}

// The one function the host knows as a hook; the plug-in's real handler arrives as the context.
// Whatever the handler throws, PexEndSignal included, stops here and counts as a key not taken, so
// the decrement is always reached.
int HookEntry(int key, void *context) {
    auto handler = reinterpret_cast<PexKeyHandler>(context);
    ++g_in_hook;
    int taken = 0;
    try {
        taken = handler(key);
    } catch (...) {
        taken = 0;
    }
    --g_in_hook;
    return taken;
}

}  // namespace

// C linkage and default visibility keep the name findable in the shared library. A refused table
// gives the same 0 as a finished run.
extern "C" __attribute__((visibility("default"))) int pex_run(const PexServiceTable *table,
                                                              void *const *data, int argc,
                                                              char **argv) {
    if (!TableIsUsable(table) || data == nullptr) return 0;
    g_table = table;
    g_data = data;
    g_in_hook = 0;
    try {
        // The value PexMain returns is dropped.
        PexMain(argc, argv);
    } catch (const PexEndSignal &) {
    } catch (...) {
        // Nothing may cross into the host; the run simply ends.
    }
    g_table = nullptr;
    g_data = nullptr;
    return 0;
}

// Throws at once, without asking the host or looking at g_in_hook. Destructors on the way up to
// pex_run still run.
void PexEnd() { throw PexEndSignal{}; }

// Like every wrapper built on Call, this may not return to its caller, so whatever must be
// released around it belongs in a destructor.
void HostPutChar(int ch) { Call<PexFnPutChar>(PEX_SLOT_PUT_CHAR, ch); }

void HostPrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndSend(format, args, [](const char *text) {
        // The finished text goes as an argument, not as the format: "%d%%" with 50 becomes "50%",
        // whose percent sign must not be read as a format again.
        Slot<PexFnPrintf>(PEX_SLOT_PRINTF)("%s", text);
    });
    // Comes before EndIfHostAsks, as a throw from there would skip it.
    va_end(args);
    EndIfHostAsks();
}

void HostGotoXY(int column, int row) { Call<PexFnGotoXY>(PEX_SLOT_GOTO_XY, column, row); }
void HostSetColor(int attribute) { Call<PexFnSetColor>(PEX_SLOT_SET_COLOR, attribute); }
void HostClearEol() { Call<PexFnClearEol>(PEX_SLOT_CLEAR_EOL); }

int HostPollKey() { return Call<PexFnPollKey>(PEX_SLOT_POLL_KEY); }
int HostKeyFromRemote() { return Call<PexFnKeyFromRemote>(PEX_SLOT_KEY_FROM_REMOTE); }
int HostReadRemoteByte() { return Call<PexFnReadRemoteByte>(PEX_SLOT_READ_REMOTE_BYTE); }
int HostCarrierStatus() { return Call<PexFnCarrierStatus>(PEX_SLOT_CARRIER_STATUS); }
// The host is asked only once the delay is over, so a long count also puts off the end.
void HostDelay(int32_t count) { Call<PexFnDelay>(PEX_SLOT_DELAY, count); }
void HostReleaseTimeSlice(int kind) {
    Call<PexFnReleaseTimeSlice>(PEX_SLOT_RELEASE_TIME_SLICE, kind);
}
int64_t HostMilliseconds() { return Call<PexFnMilliseconds>(PEX_SLOT_MILLISECONDS); }

int HostInstallHandler(int kind, PexKeyHandler handler) {
    return Call<PexFnInstallHandler>(PEX_SLOT_INSTALL_HANDLER, kind, &HookEntry,
                                     reinterpret_cast<void *>(handler));
}

int HostRemoveHandler(int kind, PexKeyHandler handler) {
    // HookEntry is the same for all handlers; only the context tells them apart, so the handler
    // given here must be the one that was installed.
    return Call<PexFnRemoveHandler>(PEX_SLOT_REMOVE_HANDLER, kind, &HookEntry,
                                    reinterpret_cast<void *>(handler));
}

int HostCompareText(const char *a, const char *b) {
    return Call<PexFnCompareText>(PEX_SLOT_COMPARE_TEXT, a, b);
}
int HostCompareTextN(const char *a, const char *b, int n) {
    return Call<PexFnCompareTextN>(PEX_SLOT_COMPARE_TEXT_N, a, b, n);
}
void HostMenuFunction(int number, const char *data) {
    Call<PexFnMenuFunction>(PEX_SLOT_MENU_FUNCTION, number, data);
}
void HostWaitEnter() { Call<PexFnWaitEnter>(PEX_SLOT_WAIT_ENTER); }
int HostWaitKeys(const char *keys) { return Call<PexFnWaitKeys>(PEX_SLOT_WAIT_KEYS, keys); }
void HostInputLine(char *buffer, int max, int mode) {
    Call<PexFnInputLine>(PEX_SLOT_INPUT_LINE, buffer, max, mode);
}
int HostAskYesNo(int default_answer) {
    return Call<PexFnAskYesNo>(PEX_SLOT_ASK_YES_NO, default_answer);
}

void HostLog(int level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndSend(format, args, [level](const char *text) {
        Slot<PexFnLog>(PEX_SLOT_LOG)(level, "%s", text);
    });
    va_end(args);
    EndIfHostAsks();
}

void HostFinishNotice() { Call<PexFnFinishNotice>(PEX_SLOT_FINISH_NOTICE); }
int HostReadIniValue(const char *file, const char *key, char *buffer, int size) {
    return Call<PexFnReadIniValue>(PEX_SLOT_READ_INI_VALUE, file, key, buffer, size);
}

int HostReadMsgArea(int area, PexAreaRecord *record) {
    return Call<PexFnReadMsgArea>(PEX_SLOT_READ_MSG_AREA, area, static_cast<void *>(record));
}
int HostCheckAccess(int level, uint32_t flags) {
    return Call<PexFnCheckAccess>(PEX_SLOT_CHECK_ACCESS, level, flags);
}
int HostReadMessage(PexMessageRecord *record, int32_t key, int area) {
    return Call<PexFnReadMessage>(PEX_SLOT_READ_MESSAGE, static_cast<void *>(record), key, area);
}
int HostFirstMessage(PexMessageRecord *record, int area, int direction, int32_t start) {
    return Call<PexFnFirstMessage>(PEX_SLOT_FIRST_MESSAGE, static_cast<void *>(record), area,
                                   direction, start);
}
int HostNextMessage(PexMessageRecord *record, int area, int direction) {
    return Call<PexFnNextMessage>(PEX_SLOT_NEXT_MESSAGE, static_cast<void *>(record), area,
                                  direction);
}
int HostWriteMessageText(const PexMessageRecord *record) {
    return Call<PexFnWriteMessageText>(PEX_SLOT_WRITE_MESSAGE_TEXT,
                                       static_cast<const void *>(record));
}
int HostReadMessageTextAt(const PexMessageRecord *record, int64_t offset, char *buffer,
                          int size) {
    return Call<PexFnReadMessageTextAt>(PEX_SLOT_READ_MESSAGE_TEXT_AT,
                                        static_cast<const void *>(record), offset, buffer, size);
}
int HostDeleteMessage(const PexMessageRecord *record) {
    return Call<PexFnDeleteMessage>(PEX_SLOT_DELETE_MESSAGE, static_cast<const void *>(record));
}

PexFile *PexFopen(const char *path, const char *mode) {
    return Call<PexFnFopen>(PEX_SLOT_FOPEN, path, mode);
}
int PexFclose(PexFile *file) { return Call<PexFnFclose>(PEX_SLOT_FCLOSE, file); }
char *PexFgets(char *buffer, int size, PexFile *file) {
    return Call<PexFnFgets>(PEX_SLOT_FGETS, buffer, size, file);
}
size_t PexFread(void *buffer, size_t size, size_t count, PexFile *file) {
    return Call<PexFnFread>(PEX_SLOT_FREAD, buffer, size, count, file);
}
size_t PexFwrite(const void *buffer, size_t size, size_t count, PexFile *file) {
    return Call<PexFnFwrite>(PEX_SLOT_FWRITE, buffer, size, count, file);
}

// Returns the bytes written, or -1 when formatting, the allocation or part of the write fails. For
// "2\n" the slot must report 2 items of size 1; an empty text gives 0.
int PexFprintf(PexFile *file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int written = -1;
    FormatAndSend(format, args, [file, &written](const char *text) {
        size_t length = 0;
        while (text[length] != '\0') ++length;
        size_t done = Slot<PexFnFwrite>(PEX_SLOT_FWRITE)(text, 1, length, file);
        written = done == length ? static_cast<int>(length) : -1;
    });
    va_end(args);
    EndIfHostAsks();
    return written;
}

int PexRename(const char *from, const char *to) {
    return Call<PexFnRename>(PEX_SLOT_RENAME, from, to);
}
int PexRemove(const char *path) { return Call<PexFnRemove>(PEX_SLOT_REMOVE, path); }
void PexRewind(PexFile *file) { Call<PexFnRewind>(PEX_SLOT_REWIND, file); }
void *PexCalloc(size_t count, size_t size) {
    return Call<PexFnCalloc>(PEX_SLOT_CALLOC, count, size);
}
// Comes from the host's allocator, so it goes back through PexFree and never through std::free.
void *PexMalloc(size_t size) { return Call<PexFnMalloc>(PEX_SLOT_MALLOC, size); }
void PexFree(void *pointer) { Call<PexFnFree>(PEX_SLOT_FREE, pointer); }
int64_t PexTime(int64_t *out) { return Call<PexFnTime>(PEX_SLOT_TIME, out); }

// This and the getters below read the data block without a service call. A loop that calls nothing
// else never lets the host end the plug-in.
PexUserRecord *PexUser() { return static_cast<PexUserRecord *>(g_data[PEX_DATA_USER_RECORD]); }
int PexNodeNumber() { return *static_cast<const int32_t *>(g_data[PEX_DATA_NODE_NUMBER]); }
const char *PexReplyText() { return static_cast<const char *>(g_data[PEX_DATA_REPLY_TEXT]); }
const char *PexSystemDir() { return static_cast<const char *>(g_data[PEX_DATA_SYSTEM_DIR]); }
const PexSystemConfig *PexSysConfig() {
    return static_cast<const PexSystemConfig *>(g_data[PEX_DATA_SYSTEM_CONFIG]);
}
// Read afresh through the pointer at each call, so a value the host changes during the run is
// seen.
int32_t PexRemoteCaller() {
    return *static_cast<const int32_t *>(g_data[PEX_DATA_REMOTE_CALLER]);
}
