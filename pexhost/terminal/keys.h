// keys.h - the key decoder: what a terminal's keyboard sends, turned into PC key codes.
//
// A PC key code holds a character key in its low byte (CP437; Enter 13, Backspace 8, Tab 9,
// Esc 27) or an extended key's scan code in its high byte (Up 0x4800, Alt-K 0x2500). Terminals
// send cursor and function keys as escape sequences (xterm and VT forms, ESC [ A and ESC O A),
// Alt-letters as ESC and the letter, and text as UTF-8; one table holds every sequence known.
// A lone ESC is the Esc key only once the input has gone quiet: the caller of the decoder waits
// kEscapeQuietMs after the last byte and then calls FlushKeys. Sequences not in the table are
// dropped whole, so no stray bytes of an unknown key reach a plug-in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace terminal {

inline constexpr int kEscapeQuietMs = 30;

// PC key codes of the extended keys the decoder knows.
enum PcKey : int {
    PC_KEY_ENTER = 13,
    PC_KEY_ESC = 27,
    PC_KEY_BACKSPACE = 8,
    PC_KEY_TAB = 9,
    PC_KEY_SHIFT_TAB = 0x0F00,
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

// The PC key code of Alt and a letter or digit (either case), 0 when there is none.
int AltKeyCode(char ch);

struct KeyDecoder {
    std::string pending;  // bytes of a key not yet complete
};

// Feeds bytes from the keyboard; appends the codes of the keys they complete.
void DecodeKeys(KeyDecoder &decoder, std::string_view bytes, std::vector<int> &keys);

// The input has gone quiet: a pending lone ESC is the Esc key, the rest of a cut-off sequence is
// dropped.
void FlushKeys(KeyDecoder &decoder, std::vector<int> &keys);

inline bool KeysPending(const KeyDecoder &decoder) { return !decoder.pending.empty(); }

// The bytes a terminal sends for an extended key (for remote named keys of a key script);
// empty when there is no sequence for it.
std::string_view SequenceForKey(int pc_key);

}  // namespace terminal
