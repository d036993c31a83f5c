// keyinput.cpp - the key routine, the two cursor-mode hooks, the idle method and the start-up
// that restores the cursor mode from BRAMLOCK.CRS and the idle settings from BRAMLOCK.INI.
#include "plugin/keyinput.h"

#include <cstdio>
#include <cstdlib>

#include "plugin/host.h"

// Turns polled keys, remote bytes and hooked keys into single key codes, giving time away while it
// waits. KeyInputStart has to run first: it installs one of the two hooks and loads the settings
// that IdleRelease uses on each pass of ReadKey. The hooks and ReadKey meet in g_key_input, where
// a hook leaves one key and a pending flag, and ReadKey clears the flag as it takes the key.
KeyInputState g_key_input;
int16_t LastKeyLocal;
int16_t LastKeyRemote;

namespace {

constexpr int64_t kInactivityLimitSeconds = PEX_INACTIVITY_SECONDS;

// MULTITSK and STRENGTH are read into a value buffer of three bytes (two digits and the
// terminator), as the settings file has always been read: a STRENGTH of 100 is 10.
constexpr int kIniValueSize = 3;

// Joins the two parts with nothing between them, so plugin_dir has to end in its own separator.
void FormPluginPath(char *path, size_t size, const char *file_name) {
    std::snprintf(path, size, "%s%s", PexSysConfig()->plugin_dir, file_name);
}

// Stores the cursor mode for the next start; when the file cannot be created nothing is stored.
void StoreCursorMode(const char *line) {
    char path[160];
    FormPluginPath(path, sizeof path, "BRAMLOCK.CRS");
    PexFile *file = PexFopen(path, "wt");
    if (file == nullptr) return;
    PexFprintf(file, "%s", line);
    PexFclose(file);
}

// At most three characters reach atoi, so the result fits 16 bits; text without a leading number
// gives 0.
int16_t ReadIdleSetting(const char *path, const char *key) {
    char value[kIniValueSize] = {};
    if (HostReadIniValue(path, key, value, sizeof value) == 0) return 0;
    return static_cast<int16_t>(std::atoi(value));
}

int TranslateHookedKey(int key) {
    switch (key) {
        case PC_KEY_DEL: return KEY_DEL;
        case PC_KEY_INS: return KEY_INS;
        case PC_KEY_UP: return KEY_UP;
        case PC_KEY_DOWN: return KEY_DOWN;
        case PC_KEY_LEFT: return KEY_LEFT;
        case PC_KEY_RIGHT: return KEY_RIGHT;
        case PC_KEY_ESC: return KEY_ESC;
        case PC_KEY_TAB: return KEY_TAB;
        case PC_KEY_HOME: return KEY_HOME;
        case PC_KEY_END: return KEY_END;
        case PC_KEY_BACKSPACE: return KEY_BACKSPACE;
        default: return key & 0xFF;
    }
}

// The keypad maps: digits and capital letters that stand for the cursor keys. 0 = not mapped.
int KeypadMap(int key) {
    switch (key) {
        case '8': case 'A': return KEY_UP;
        case '2': case 'B': return KEY_DOWN;
        case '4': case 'D': return KEY_LEFT;
        case '6': case 'C': return KEY_RIGHT;
        default: return 0;
    }
}

// A delay of the idle method, never negative: a STRENGTH below 0 would make the key routine
// poll without ever waiting.
void IdleDelay(int16_t count) { HostDelay(count < 0 ? 0 : count); }

// A local session (caller value 0) skips the status test; with a remote caller, every status but
// 0x80 ends the plug-in here.
void RemoteEndsWithCarrier() {
    if (PexRemoteCaller() != 0 && HostCarrierStatus() != 0x80) PexEnd();
}

}  // namespace

void ClearScreen() { HostPrintf("\x1b[2J"); }

void KeyInputStart() {
    char path[160];
    FormPluginPath(path, sizeof path, "BRAMLOCK.CRS");
    PexFile *file = PexFopen(path, "rt");
    if (file == nullptr) {
        HostInstallHandler(PEX_HANDLER_KEY_HOOK, CursorHookFull);
    } else {
        char line[5] = {};
        if (PexFgets(line, sizeof line, file) == nullptr) line[0] = '\0';
        PexFclose(file);
        // atoi stops at the line end, so a stored 2 selects the Esc-only hook; an empty file or
        // another number falls back to the full hook.
        HostInstallHandler(PEX_HANDLER_KEY_HOOK,
                           std::atoi(line) == 2 ? CursorHookEscOnly : CursorHookFull);
    }
    g_key_input.HookedKeyPending = 0;

    FormPluginPath(path, sizeof path, "BRAMLOCK.INI");
    g_key_input.MultitaskMode = ReadIdleSetting(path, "MULTITSK");
    g_key_input.IdleStrength = ReadIdleSetting(path, "STRENGTH");
}

// Returns 1 for a key it takes and 0 for one it leaves. There is room for one key: a second caught
// before ReadKey looks replaces the first.
int CursorHookFull(int key) {
    switch (key) {
        case PC_KEY_TAB: case PC_KEY_ESC: case PC_KEY_UP: case PC_KEY_LEFT:
        case PC_KEY_RIGHT: case PC_KEY_DOWN: case PC_KEY_INS: case PC_KEY_DEL:
            g_key_input.HookedKeyPending = 1;
            g_key_input.HookedKey = static_cast<uint16_t>(key);
            return 1;
        case PC_KEY_ALT_K:
            // A key caught under the old mode is dropped, and the old hook is removed before the
            // new one is installed. The stored 2 makes KeyInputStart pick the same hook next time.
            g_key_input.HookedKeyPending = 0;
            HostRemoveHandler(PEX_HANDLER_KEY_HOOK, CursorHookFull);
            HostInstallHandler(PEX_HANDLER_KEY_HOOK, CursorHookEscOnly);
            StoreCursorMode("2\n");
            return 1;
        default:
            return 0;
    }
}

int CursorHookEscOnly(int key) {
    switch (key) {
        case PC_KEY_ESC:
            g_key_input.HookedKeyPending = 1;
            g_key_input.HookedKey = static_cast<uint16_t>(key);
            return 1;
        case PC_KEY_ALT_K:
            g_key_input.HookedKeyPending = 0;
            HostRemoveHandler(PEX_HANDLER_KEY_HOOK, CursorHookEscOnly);
            HostInstallHandler(PEX_HANDLER_KEY_HOOK, CursorHookFull);
            StoreCursorMode("1\n");
            return 1;
        default:
            return 0;
    }
}

void IdleRelease(int n) {
    // The products wrap at 16 bits, as the settings file has always been read.
    const int16_t s = g_key_input.IdleStrength;
    const int16_t count16 = static_cast<int16_t>(n);
    auto slices = [](int16_t count, int kind) {
        for (int16_t i = 0; i < count; ++i) HostReleaseTimeSlice(kind);
    };
    switch (g_key_input.MultitaskMode) {
        case 0:
            IdleDelay(static_cast<int16_t>(static_cast<int16_t>(s * 100 + 50) * count16));
            break;
        case 1:
            slices(static_cast<int16_t>(static_cast<int16_t>(s + 1) * count16),
                   PEX_SLICE_MULTIPLEX);
            break;
        case 2:
        case 4:
            slices(static_cast<int16_t>(static_cast<int16_t>(2 * count16) *
                                        static_cast<int16_t>(s + 1)),
                   PEX_SLICE_MULTIPLEX);
            break;
        case 3:
            slices(static_cast<int16_t>(
                       static_cast<int16_t>(static_cast<int16_t>(s + 1) * count16) * 30),
                   PEX_SLICE_BIOS_WAIT);
            break;
        case 5:
            IdleDelay(static_cast<int16_t>(static_cast<int16_t>(s * 100 + 1) * count16));
            break;
        default:
            break;
    }
}

int ReadKey() {
    LastKeyLocal = 0;
    LastKeyRemote = 0;
    const int64_t start = PexTime(nullptr);
    for (;;) {
        RemoteEndsWithCarrier();
        IdleRelease(1);
        const int key = HostPollKey();
        if (key != 0) {
            // The map comes before the source test, so 8 or A gives KEY_UP from either side with
            // both flags still 0, and never arrives as a character.
            if (int mapped = KeypadMap(key); mapped != 0) return mapped;
            if (HostKeyFromRemote() == 0) {
                LastKeyLocal = 1;
                return key;
            }
            if (PexRemoteCaller() != 0) {
                LastKeyRemote = 1;
                // The first byte is thrown away and the second decides: A (0x41) plus 0xBB is
                // 0xFC, KEY_UP; B, C and D give down, right and left. On 0xFF the polled key
                // itself is returned.
                HostReadRemoteByte();
                const int b2 = HostReadRemoteByte();
                if (b2 == 0xFF) return key;
                return (b2 + 0xBB) % 256;
            }
            // A key reported as remote while the caller is local is dropped.
        }
        if (g_key_input.HookedKeyPending == 1) {
            g_key_input.HookedKeyPending = 0;
            LastKeyLocal = 1;
            return TranslateHookedKey(g_key_input.HookedKey);
        }
        // Counted from the entry to this call, so each ReadKey starts afresh, while a dropped
        // remote key does not extend the wait.
        if (PexTime(nullptr) - start >= kInactivityLimitSeconds) PexEnd();
    }
}
