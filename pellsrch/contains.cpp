// contains.cpp - the byte classes taken from the host's comparison, and the contains test (see
// contains.h).
//
// The test looks at 16 positions at a time: a position is worth comparing only when its byte is
// of the first byte's class and the byte (length - 1) further on of the last byte's class; only
// those few positions are compared byte by byte. The vectors are the compiler's portable ones.
// A class of more than two bytes (which this host's comparison does not make) has every
// position compared.
#include "pellsrch/contains.h"

#include <algorithm>
#include <cstring>

#include "plugin/host.h"

namespace pellsrch {

namespace {

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Words2 = uint64_t __attribute__((vector_size(16)));
constexpr size_t kStep = 16;

// The host's comparison of two single bytes.
int CompareBytes(uint8_t a, uint8_t b) {
    const char left[2] = {static_cast<char>(a), '\0'};
    const char right[2] = {static_cast<char>(b), '\0'};
    return HostCompareTextN(left, right, 1);
}

void BuildClasses(uint8_t fold[256]) {
    uint8_t bytes[255];
    for (int i = 0; i < 255; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    // The host compares the case-folded bytes as numbers, so equal bytes end up side by side;
    // the stable sort keeps the lowest byte of each class first.
    std::stable_sort(bytes, bytes + 255,
                     [](uint8_t a, uint8_t b) { return CompareBytes(a, b) < 0; });
    fold[0] = 0;
    uint8_t first = bytes[0];
    for (int i = 0; i < 255; ++i) {
        if (i > 0 && CompareBytes(bytes[i - 1], bytes[i]) != 0) first = bytes[i];
        fold[bytes[i]] = first;
    }
}

ClassPair PairOf(const uint8_t fold[256], uint8_t of) {
    ClassPair pair = {true, {of, of}};
    int count = 0;
    for (int byte = 1; byte < 256; ++byte) {
        if (fold[byte] != of) continue;
        if (count < 2) pair.bytes[count] = static_cast<uint8_t>(byte);
        ++count;
    }
    pair.usable = count <= 2;
    return pair;
}

Bytes16 Load(const char *at) {
    Bytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

// Lanes (0xFF) whose byte is of the class.
Bytes16 InClass(Bytes16 bytes, Bytes16 one, Bytes16 other) {
    return (Bytes16)(bytes == one) | (Bytes16)(bytes == other);
}

bool HoldsAt(const SearchText &search, const char *at) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(at);
    for (size_t i = 0; i < search.length; ++i) {
        if (search.fold[bytes[i]] != search.folded[i]) return false;
    }
    return true;
}

}  // namespace

void PrepareSearchText(const char *typed, SearchText *search) {
    BuildClasses(search->fold);
    search->length = std::min(std::strlen(typed), sizeof search->folded - 1);
    for (size_t i = 0; i < search->length; ++i) {
        search->folded[i] = search->fold[static_cast<uint8_t>(typed[i])];
    }
    search->first = PairOf(search->fold, search->folded[0]);
    search->last = PairOf(search->fold, search->folded[search->length - 1]);
}

bool Holds(const SearchText &search, const char *text, size_t length) {
    if (length < search.length) return false;
    const size_t positions = length - search.length + 1;
    const size_t span = search.length - 1;
    size_t i = 0;
    const bool quick = search.first.usable && search.last.usable;
    const Bytes16 first_one = Bytes16{} + search.first.bytes[0];
    const Bytes16 first_other = Bytes16{} + search.first.bytes[1];
    const Bytes16 last_one = Bytes16{} + search.last.bytes[0];
    const Bytes16 last_other = Bytes16{} + search.last.bytes[1];
    for (; quick && i + kStep <= positions; i += kStep) {
        const Bytes16 candidates = InClass(Load(text + i), first_one, first_other) &
                                   InClass(Load(text + i + span), last_one, last_other);
        const Words2 any = (Words2)candidates;
        if ((any[0] | any[1]) == 0) continue;
        for (size_t lane = 0; lane < kStep; ++lane) {
            if (candidates[lane] != 0 && HoldsAt(search, text + i + lane)) return true;
        }
    }
    for (; i < positions; ++i) {
        if (HoldsAt(search, text + i)) return true;
    }
    return false;
}

}  // namespace pellsrch
