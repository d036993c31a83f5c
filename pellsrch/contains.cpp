// contains.cpp - the byte classes taken from the host's comparison, and the contains test (see
// contains.h).
//
// The test looks at 32 positions at a time: a position is worth comparing only when its byte is
// of the first byte's class and the byte (length - 1) further on of the last byte's class; only
// those few positions are compared byte by byte. The vectors are the compiler's portable ones;
// the scan is built twice, for processors with AVX2 and for any other, and the one that fits is
// chosen when the plug-in is loaded. A class of more than two bytes (which this host's
// comparison does not make) has every position compared.
#include "pellsrch/contains.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "plugin/host.h"

namespace pellsrch {

namespace {

// A word's lowest byte is the lane of the lowest address.
static_assert(std::endian::native == std::endian::little);
constexpr size_t kStep = 32;
using Bytes = uint8_t __attribute__((vector_size(kStep)));
using Words = uint64_t __attribute__((vector_size(kStep)));
using Halves = uint64_t __attribute__((vector_size(kStep / 2)));
constexpr int kWords = kStep / 8;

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

bool HoldsAt(const SearchText &search, const char *at) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(at);
    for (size_t i = 0; i < search.length; ++i) {
        if (search.fold[bytes[i]] != search.folded[i]) return false;
    }
    return true;
}

// The candidate lanes of one word (bytes 0xFF), each compared in full.
bool HoldsInWord(const SearchText &search, const char *at, uint64_t lanes) {
    while (lanes != 0) {
        const int lane = __builtin_ctzll(lanes) / 8;
        if (HoldsAt(search, at + lane)) return true;
        lanes &= ~(uint64_t{0xFF} << (lane * 8));
    }
    return false;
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

__attribute__((target_clones("avx2", "default")))
bool Holds(const SearchText &search, const char *text, size_t length) {
    if (length < search.length) return false;
    const size_t positions = length - search.length + 1;
    const size_t span = search.length - 1;
    if (search.first.usable && search.last.usable && positions >= kStep) {
        const Bytes first_one = Bytes{} + search.first.bytes[0];
        const Bytes first_other = Bytes{} + search.first.bytes[1];
        const Bytes last_one = Bytes{} + search.last.bytes[0];
        const Bytes last_other = Bytes{} + search.last.bytes[1];
        for (size_t i = 0;; i += kStep) {
            // The last step ends at the last position; the positions it looks at again cannot
            // change the answer.
            if (i + kStep > positions) i = positions - kStep;
            // Lanes are 0xFF where the byte is of the first class and the one `span` further
            // on of the last. (No helper returns a vector: that would tie it to one target.)
            Bytes at, later;
            std::memcpy(&at, text + i, kStep);
            std::memcpy(&later, text + i + span, kStep);
            const Words words =
                (Words)(((Bytes)(at == first_one) | (Bytes)(at == first_other)) &
                        ((Bytes)(later == last_one) | (Bytes)(later == last_other)));
            const Halves half = __builtin_shufflevector(words, words, 0, 1) |
                                __builtin_shufflevector(words, words, 2, 3);
            if ((half[0] | half[1]) != 0) {
                for (int w = 0; w < kWords; ++w) {
                    if (HoldsInWord(search, text + i + 8 * w, words[w])) return true;
                }
            }
            if (i + kStep == positions) return false;
        }
    }
    for (size_t i = 0; i < positions; ++i) {
        if (HoldsAt(search, text + i)) return true;
    }
    return false;
}

}  // namespace pellsrch
