// safe_text.cpp - the safe-terminal filter of message texts and header fields (safe_text.h).
//
// The filter is a small state machine fed one piece at a time: in text, runs of bytes that pass
// are copied whole; an ESC starts a sequence, whose bytes are taken one by one until it is
// complete (and kept or dropped) or broken off by a byte that cannot continue it, which then
// counts again by itself. A CSI's parameter bytes are held until its final byte says whether
// it draws.
#include "pexhost/terminal/safe_text.h"

#include <algorithm>
#include <cstring>

namespace terminal {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
// Bytes looked at together when looking for the end of a passing run.
constexpr size_t kBlock = 64;

// Sixteen bytes at a time, in the compiler's portable vectors.
using Lanes = uint8_t __attribute__((vector_size(16)));
using Words = uint64_t __attribute__((vector_size(16)));

bool IsLineEnd(uint8_t byte) { return byte == '\n' || byte == '\r'; }

// Control bytes that only move the cursor along the row or to the next line.
bool IsKeptControl(uint8_t byte) {
    return byte == '\t' || byte == '\b' || byte == '\n' || byte == '\r';
}

// 1 when the filter does not keep the byte by itself (a control byte not kept, ESC among them).
uint8_t Stops(uint8_t byte) {
    return static_cast<uint8_t>(byte < 0x20 && !IsKeptControl(byte));
}

// Of the 16 bytes at `at`, those that are control bytes other than CR and LF (all ones there).
[[gnu::always_inline]] inline Lanes OtherControls(const uint8_t *at) {
    Lanes bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return (Lanes)((bytes < 0x20) & (bytes != '\r') & (bytes != '\n'));
}

// The block's only control bytes are line ends (lines of JAM texts end in CR, some tossers'
// in LF, and most texts hold no other control byte), so the filter keeps it whole. False does
// not say it stops: a tab or a backspace among its bytes is looked at one by one.
bool OnlyLineEndControls(const uint8_t *block) {
    static_assert(kBlock == 4 * sizeof(Lanes));
    const Lanes any = OtherControls(block) | OtherControls(block + 16) |
                      OtherControls(block + 32) | OtherControls(block + 48);
    const Words words = (Words)any;
    return (words[0] | words[1]) == 0;
}

// The introducers of the strings a terminal takes as commands: DCS, SOS, OSC, PM, APC.
bool StartsString(uint8_t byte) {
    return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

// Whether a complete CSI (parameters and intermediates, then its final byte) only draws.
bool SafeCsi(std::string_view parameters, uint8_t final) {
    if (parameters.size() > kLongestSafeCsi) return false;
    size_t count = 1;
    for (char ch : parameters) {
        if (ch == ';' || ch == ':') {
            ++count;
        } else if (ch < '0' || ch > '9') {
            return false;  // a private marker or an intermediate byte
        }
    }
    if (final == 'm') return count <= kMostSafeParameters;
    if (final == 'C' || final == 'D' || final == 'K') {
        return parameters.find_first_of(";:") == std::string_view::npos;
    }
    return false;
}

}  // namespace

size_t PassingRun(std::string_view cp437) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(cp437.data());
    const size_t size = cp437.size();
    size_t at = 0;
    while (at < size) {
        // The block from `at`; near the end, the last whole block (over bytes already seen).
        const size_t block = at + kBlock <= size ? at : size >= kBlock ? size - kBlock : at;
        if (block + kBlock <= size && OnlyLineEndControls(bytes + block)) {
            at = block + kBlock;
            continue;
        }
        const size_t end = std::min(size, at + kBlock);
        for (; at < end; ++at) {
            if (Stops(bytes[at]) != 0) return at;
        }
    }
    return at;
}

void SafeTextStream::Feed(std::string_view piece, std::string *out) {
    size_t at = 0;
    while (at < piece.size()) {
        if (state_ == State::Text) {
            const size_t run = PassingRun(piece.substr(at));
            out->append(piece.data() + at, run);
            at += run;
            if (at == piece.size()) return;
            // Not kept by itself: an ESC starts a sequence, any other control byte goes.
            if (static_cast<uint8_t>(piece[at++]) == kEsc) state_ = State::Escape;
            continue;
        }
        if (TakeInSequence(static_cast<uint8_t>(piece[at]), out)) ++at;
    }
}

// One byte within a sequence: true when the sequence took it; false when the byte broke the
// sequence off (or ended a state within it) and counts again in the state now.
bool SafeTextStream::TakeInSequence(uint8_t byte, std::string *out) {
    switch (state_) {
        case State::Escape:
            if (byte < 0x20 || byte >= 0x7F) {  // ESC alone goes; the byte counts by itself
                state_ = State::Text;
                return false;
            }
            if (byte == '[') {
                state_ = State::Csi;
                csi_length_ = 0;
            } else if (StartsString(byte)) {
                state_ = State::String;
            } else if (byte < 0x30) {  // charset and other escapes: intermediates, then a final
                state_ = State::Intermediates;
            } else {
                state_ = State::Text;  // a two-byte escape
            }
            return true;
        case State::Intermediates:
            if (byte >= 0x20 && byte < 0x30) return true;
            state_ = State::Text;
            return byte >= 0x30 && byte < 0x7F;
        case State::Csi:
            if (byte >= 0x20 && byte < 0x40) {
                if (csi_length_ < kLongestSafeCsi) csi_[csi_length_] = static_cast<char>(byte);
                if (csi_length_ <= kLongestSafeCsi) ++csi_length_;
                return true;
            }
            state_ = State::Text;
            if (byte < 0x40 || byte > 0x7E) return false;  // broken off: nothing of it
            EndCsi(byte, out);
            return true;
        case State::String:
            if (IsLineEnd(byte)) {  // a line end stays
                state_ = State::Text;
                return false;
            }
            if (byte == kBel || byte == kCan || byte == kSub) state_ = State::Text;
            if (byte == kEsc) state_ = State::StringEscape;
            return true;
        case State::StringEscape:
            if (byte == '\\') {
                state_ = State::Text;
                return true;
            }
            state_ = State::String;  // the ESC was content; the byte is too, or ends the string
            return false;
        case State::Text:
            break;
    }
    return false;
}

// A complete CSI: kept when it only draws.
void SafeTextStream::EndCsi(uint8_t final, std::string *out) {
    if (csi_length_ > kLongestSafeCsi) return;
    const std::string_view parameters(csi_, csi_length_);
    if (!SafeCsi(parameters, final)) return;
    out->append("\x1b[");
    out->append(parameters);
    out->push_back(static_cast<char>(final));
}

std::string SafeText(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    SafeTextStream().Feed(cp437, &out);
    return out;
}

std::string SafeHeader(std::string_view cp437) {
    std::string line(cp437);
    for (char &ch : line) ch = SafeHeaderByte(ch);
    return line;
}

}  // namespace terminal
