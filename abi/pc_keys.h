/*
 * pc_keys.h - PC key codes, the keys the host hands to a plug-in's key hook.
 *
 * A PC key code holds a character key in its low byte (CP437; Enter 13, Backspace 8, Tab 9,
 * Esc 27) or an extended key's scan code in its high byte (Up 0x4800, Alt-K 0x2500), as the PC
 * keyboard BIOS reported them. The host's key decoder produces them; the plug-ins' cursor-key
 * hooks take them.
 */
#ifndef PEX_PC_KEYS_H
#define PEX_PC_KEYS_H

enum {
    PC_KEY_BACKSPACE = 0x0008,
    PC_KEY_TAB = 0x0009,
    PC_KEY_ENTER = 0x000D,
    PC_KEY_ESC = 0x001B,
    PC_KEY_SHIFT_TAB = 0x0F00,
    PC_KEY_ALT_K = 0x2500,
    PC_KEY_F1 = 0x3B00,
    PC_KEY_HOME = 0x4700,
    PC_KEY_UP = 0x4800,
    PC_KEY_PAGE_UP = 0x4900,
    PC_KEY_LEFT = 0x4B00,
    PC_KEY_RIGHT = 0x4D00,
    PC_KEY_END = 0x4F00,
    PC_KEY_DOWN = 0x5000,
    PC_KEY_PAGE_DOWN = 0x5100,
    PC_KEY_INS = 0x5200,
    PC_KEY_DEL = 0x5300,
    PC_KEY_F11 = 0x8500,
    PC_KEY_F12 = 0x8600
};

#endif
