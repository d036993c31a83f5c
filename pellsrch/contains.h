// contains.h - the contains test: does a text hold the search text at some position, letters
// compared as the host compares them.
//
// The test's meaning is the host's: a text holds the search text when HostCompareTextN(text + i,
// search text, its length) gives 0 for some i. That comparison goes byte by byte and ignores
// letter case (ASCII and CP437 letters), but asking it at every position would cost two service
// calls per byte of every message. So the search asks the host once, at its start, which bytes
// it holds equal (by sorting the 255 bytes with its comparison): each byte's class. A position
// holds the search text when every byte there is of the class of the search text's byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellsrch {

// One byte of the search text that the test looks at first, and the bytes of its class: at
// most two (a letter in both cases), else the class is not usable for that.
struct Probe {
    size_t at;         // its position in the search text
    bool usable;
    uint8_t bytes[2];  // a class of one byte has it twice
};

// The search text and the classes of its bytes.
struct SearchText {
    uint8_t fold[256];   // each byte's class: the first byte the host holds equal to it
    uint8_t folded[32];  // the search text, each byte as its class
    size_t length;       // 1 or more
    Probe probes[2];     // its two rarest bytes (the same one twice for a text of one byte)
};

// Takes a typed search text (terminated, at most 31 bytes) into *search, with the classes the
// host's comparison (HostCompareTextN) makes.
void PrepareSearchText(const char *typed, SearchText *search);
// True when the text holds the search text; false when it is shorter.
bool Holds(const SearchText &search, const char *text, size_t length);

}  // namespace pellsrch
