// keys.h - the key decoder: what a terminal's keyboard sends, turned into PC key codes.
//
// The codes are those of abi/pc_keys.h. Terminals send cursor and function keys as escape
// sequences (xterm and VT forms, ESC [ A and ESC O A), Alt-letters as ESC and the letter, and
// text as UTF-8; one table holds every sequence known.
// A lone ESC is the Esc key only once the input has gone quiet: the caller of the decoder waits
// kEscapeQuietMs after the last byte and then calls FlushKeys. Sequences not in the table are
// dropped whole, so no stray bytes of an unknown key reach a plug-in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "abi/pc_keys.h"

namespace terminal {

inline constexpr int kEscapeQuietMs = 30;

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
