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
    PC_KEY_F2 = 0x3C00,
    PC_KEY_F3 = 0x3D00,
    PC_KEY_F4 = 0x3E00,
    PC_KEY_F5 = 0x3F00,
    PC_KEY_F6 = 0x4000,
    PC_KEY_F7 = 0x4100,
    PC_KEY_F8 = 0x4200,
    PC_KEY_F9 = 0x4300,
    PC_KEY_F10 = 0x4400,
    PC_KEY_HOME = 0x4700,
    PC_KEY_UP = 0x4800,
    PC_KEY_PAGE_UP = 0x4900,
    PC_KEY_LEFT = 0x4B00,
    PC_KEY_CENTER = 0x4C00, /* keypad 5 */
    PC_KEY_RIGHT = 0x4D00,
    PC_KEY_END = 0x4F00,
    PC_KEY_DOWN = 0x5000,
    PC_KEY_PAGE_DOWN = 0x5100,
    PC_KEY_INS = 0x5200,
    PC_KEY_DEL = 0x5300,
    PC_KEY_SHIFT_F1 = 0x5400,
    PC_KEY_SHIFT_F2 = 0x5500,
    PC_KEY_SHIFT_F3 = 0x5600,
    PC_KEY_SHIFT_F4 = 0x5700,
    PC_KEY_F11 = 0x8500,
    PC_KEY_F12 = 0x8600
};

#endif
