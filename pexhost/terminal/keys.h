// keys.h - the key decoder: what a terminal's keyboard sends, turned into PC key codes.
//
// The codes are those of abi/pc_keys.h. Terminals send cursor and function keys as escape
// sequences (xterm and VT forms, ESC [ A and ESC O A), Alt-letters as ESC and the letter, and
// text as UTF-8 (or as CP437 bytes, when the terminal speaks CP437); one table holds every
// sequence known. A character CP437 lacks, and a byte that is no UTF-8, becomes
// kReplacementKey. The byte 0x7F is Backspace, or Del where the decoder is told so.
// A lone ESC is the Esc key only once the input has gone quiet: the caller of the decoder waits
// its quiet time after the last byte and then calls FlushKeys. The decoder keeps its state
// between calls, so a sequence may arrive split over any number of reads. Sequences not in the
// table are dropped whole, however long, so no stray bytes of an unknown key reach a plug-in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "abi/pc_keys.h"

namespace terminal {

inline constexpr int kEscapeQuietMs = 30;
inline constexpr int kReplacementKey = '?';

// The PC key code of Alt and a letter or digit (either case), 0 when there is none.
int AltKeyCode(char ch);

struct KeyDecoder {
    bool utf8 = true;       // the terminal sends UTF-8; else its bytes are CP437 as they are
    bool alt_keys = true;   // ESC and a letter is Alt and the letter; else Esc, then the letter
    // 0x7F is the Del key (BBS terminals in CP437 mode send it for Delete and Ctrl-H for
    // Backspace); else it is Backspace, as most terminals send it.
    bool delete_7f = false;
    std::string pending;    // bytes of a key not yet complete
    bool swallowing = false;  // inside a sequence too long to keep: dropped up to its end
};

// Feeds bytes from the keyboard; appends the codes of the keys they complete.
void DecodeKeys(KeyDecoder &decoder, std::string_view bytes, std::vector<int> &keys);

// The input has gone quiet: a pending lone ESC is the Esc key, the rest of a cut-off sequence is
// dropped.
void FlushKeys(KeyDecoder &decoder, std::vector<int> &keys);

// True while bytes of an incomplete key wait for more (a lone ESC among them).
inline bool KeysPending(const KeyDecoder &decoder) { return !decoder.pending.empty(); }

// The bytes a terminal sends for an extended key (for remote named keys of a key script);
// empty when there is no sequence for it.
std::string_view SequenceForKey(int pc_key);

}  // namespace terminal
