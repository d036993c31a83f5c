// contains.cpp - the byte classes taken from the host's comparison, and the contains test (see
// contains.h).
//
// The test looks at 32 positions at a time (16 in a text too short for that): a position is
// worth comparing only when the two rarest bytes of the search text, at their places from it,
// are of their classes; only those few positions are compared byte by byte. Which bytes are
// rare is judged by how often letters occur in English text, which only decides how fast the
// test is, never what it finds. The vectors are the compiler's portable ones; the test is built
// twice, for processors with AVX2 and for any other, and the one that fits is chosen when the
// plug-in is loaded. A class of more than two bytes (which this host's comparison does not
// make) has every position compared.
#include "pellsrch/contains.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "plugin/host.h"

namespace pellsrch {

namespace {

// A word's lowest byte is the lane of the lowest address.
static_assert(std::endian::native == std::endian::little);

using Bytes32 = uint8_t __attribute__((vector_size(32)));
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Words32 = uint64_t __attribute__((vector_size(32)));
using Words16 = uint64_t __attribute__((vector_size(16)));

// Letters A to Z per thousand letters of English text; a blank is commoner than any, other
// bytes rarer.
constexpr int kLetterFrequency[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                      67, 75, 19, 1,  60, 63, 91, 28, 10, 24, 2, 20, 1};
constexpr int kBlankFrequency = 180;
constexpr int kOtherFrequency = 10;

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

int Frequency(uint8_t byte) {
    if (byte == ' ') return kBlankFrequency;
    const uint8_t upper = byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 32) : byte;
    return upper >= 'A' && upper <= 'Z' ? kLetterFrequency[upper - 'A'] : kOtherFrequency;
}

Probe ProbeAt(const SearchText &search, size_t at) {
    const uint8_t of = search.folded[at];
    Probe probe = {at, true, {of, of}};
    int count = 0;
    for (int byte = 1; byte < 256; ++byte) {
        if (search.fold[byte] != of) continue;
        if (count < 2) probe.bytes[count] = static_cast<uint8_t>(byte);
        ++count;
    }
    probe.usable = count <= 2;
    return probe;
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

// Looks at the positions (at least `kStep`) `kStep` at a time; the last step goes back to end
// at the last position, since positions looked at again cannot change the answer. No function
// here takes or returns a vector: that would tie it to one processor's registers.
template <size_t kStep>
[[gnu::always_inline]] inline bool HoldsInSteps(const SearchText &search, const char *text,
                                                size_t positions) {
    using Bytes = std::conditional_t<kStep == 32, Bytes32, Bytes16>;
    using Words = std::conditional_t<kStep == 32, Words32, Words16>;
    static_assert(sizeof(Bytes) == kStep && sizeof(Words) == kStep);
    const Probe &one = search.probes[0];
    const Probe &other = search.probes[1];
    const Bytes one_a = Bytes{} + one.bytes[0], one_b = Bytes{} + one.bytes[1];
    const Bytes other_a = Bytes{} + other.bytes[0], other_b = Bytes{} + other.bytes[1];
    for (size_t i = 0;; i += kStep) {
        if (i + kStep > positions) i = positions - kStep;
        Bytes at_one, at_other;
        std::memcpy(&at_one, text + i + one.at, kStep);
        std::memcpy(&at_other, text + i + other.at, kStep);
        // Lanes are 0xFF where both probed bytes are of their classes.
        const Bytes lanes = ((Bytes)(at_one == one_a) | (Bytes)(at_one == one_b)) &
                            ((Bytes)(at_other == other_a) | (Bytes)(at_other == other_b));
        const Words words = (Words)lanes;
        uint64_t any = 0;
        for (size_t w = 0; w < kStep / 8; ++w) any |= words[w];
        if (any != 0) {
            for (size_t w = 0; w < kStep / 8; ++w) {
                if (HoldsInWord(search, text + i + 8 * w, words[w])) return true;
            }
        }
        if (i + kStep == positions) return false;
    }
}

}  // namespace

void PrepareSearchText(const char *typed, SearchText *search) {
    BuildClasses(search->fold);
    search->length = std::min(std::strlen(typed), sizeof search->folded - 1);
    size_t rarest = 0, next = search->length > 1 ? 1 : 0;
    for (size_t i = 0; i < search->length; ++i) {
        search->folded[i] = search->fold[static_cast<uint8_t>(typed[i])];
    }
    auto rarer = [&](size_t a, size_t b) {
        return Frequency(search->folded[a]) < Frequency(search->folded[b]);
    };
    if (rarer(next, rarest)) std::swap(rarest, next);
    for (size_t i = 2; i < search->length; ++i) {
        if (rarer(i, rarest)) {
            next = rarest;
            rarest = i;
        } else if (rarer(i, next)) {
            next = i;
        }
    }
    search->probes[0] = ProbeAt(*search, rarest);
    search->probes[1] = ProbeAt(*search, next);
}

__attribute__((target_clones("avx2", "default")))
bool Holds(const SearchText &search, const char *text, size_t length) {
    if (length < search.length) return false;
    const size_t positions = length - search.length + 1;
    if (search.probes[0].usable && search.probes[1].usable) {
        if (positions >= 32) return HoldsInSteps<32>(search, text, positions);
        if (positions >= 16) return HoldsInSteps<16>(search, text, positions);
    }
    for (size_t i = 0; i < positions; ++i) {
        if (HoldsAt(search, text + i)) return true;
    }
    return false;
}

}  // namespace pellsrch
