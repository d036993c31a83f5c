// keyinput.h - key input, cursor modes and idle, linked unchanged into every plug-in.
//
// Every single-key wait of a plug-in is ReadKey: it watches a remote caller's carrier, gives
// time away on every pass, merges remote bytes (ANSI cursor sequences included), keys caught by
// the local key hook and keypad-style digits and letters into one-byte key codes, and ends the
// plug-in after 300 seconds without a key. The cursor mode (1: the hook takes the cursor keys,
// Tab, Esc, Ins and Del; 2: only Esc) is the hook that is installed, and is kept across plug-ins
// and calls in BRAMLOCK.CRS; the idle method comes from BRAMLOCK.INI.
#pragma once

#include <cstdint>

#include "abi/pc_keys.h"

// Key codes ReadKey returns besides plain characters.
enum : int {
    KEY_UP = 0xFC,
    KEY_DOWN = 0xFD,
    KEY_RIGHT = 0xFE,
    KEY_LEFT = 0xFF,
    KEY_DEL = 0x7F,
    KEY_INS = 0x16,
    KEY_ESC = 0x1B,
    KEY_TAB = 0x09,
    KEY_HOME = 0x03,
    KEY_END = 0x06,
    KEY_ENTER = 13,
    KEY_LINE_FEED = 10,
    KEY_BACKSPACE = 8
};

// The module's state, one instance per plug-in, all zero until KeyInputStart runs.
struct KeyInputState {
    int16_t MultitaskMode;    // MULTITSK, 0 when missing
    int16_t IdleStrength;     // STRENGTH, 0 when missing
    uint8_t HookedKeyPending; // 1 while a key caught by the hook waits to be read
    uint16_t HookedKey;       // the host key code of that key
};
extern KeyInputState g_key_input;

// Where the key last returned by ReadKey came from; both 0 for keys the keypad maps changed.
extern int16_t LastKeyLocal;
extern int16_t LastKeyRemote;

void ClearScreen();
void KeyInputStart();
void IdleRelease(int n);
int ReadKey();
int CursorHookFull(int key);
int CursorHookEscOnly(int key);
