// safe_text.cpp - the safe-terminal filter of message texts and header fields (safe_text.h).
#include "pexhost/terminal/safe_text.h"

#include <cstdint>

namespace terminal {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;

bool IsLineEnd(uint8_t byte) { return byte == '\n' || byte == '\r'; }

// Control bytes that only move the cursor along the row or to the next line.
bool IsKeptControl(uint8_t byte) {
    return byte == '\t' || byte == '\b' || byte == '\n' || byte == '\r';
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

std::string SafeTextStream::Feed(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (const char ch : piece) {
        const auto byte = static_cast<uint8_t>(ch);
        while (!Take(byte, &out)) {
        }
    }
    return out;
}

void SafeTextStream::EndText() {
    state_ = State::Text;
    parameters_.clear();
}

// Takes one byte in the present state; false when the byte ends what was pending without
// belonging to it, so that it is taken again in the state that follows.
bool SafeTextStream::Take(uint8_t byte, std::string *out) {
    switch (state_) {
        case State::Text:
            if (byte == kEsc) {
                state_ = State::Escape;
            } else if (byte >= 0x20 || IsKeptControl(byte)) {
                *out += static_cast<char>(byte);
            }
            return true;
        case State::Escape:
            // After ESC: a CSI, a string, or a short escape; all dropped but the CSIs that draw.
            if (byte < 0x20 || byte >= 0x7F) {  // ESC alone
                state_ = State::Text;
                return false;
            }
            if (byte == '[') {
                state_ = State::Csi;
                parameters_.clear();
            } else if (StartsString(byte)) {
                state_ = State::String;
            } else {
                // Intermediate bytes (charset and other escapes) go on to a final byte.
                state_ = byte < 0x30 ? State::EscapeIntermediate : State::Text;
            }
            return true;
        case State::EscapeIntermediate:
            if (byte >= 0x20 && byte < 0x30) return true;
            state_ = State::Text;
            return byte >= 0x30 && byte < 0x7F;  // the final byte goes with the escape
        case State::Csi:
            if (byte >= 0x20 && byte < 0x40) {
                if (parameters_.size() <= kLongestSafeCsi) parameters_ += static_cast<char>(byte);
                return true;
            }
            state_ = State::Text;
            if (byte > 0x7E || byte < 0x40) return false;  // broken off: nothing of it
            if (SafeCsi(parameters_, byte)) {
                *out += "\x1b[";
                *out += parameters_;
                *out += static_cast<char>(byte);
            }
            return true;
        case State::String:
            // Its content up to its terminator, which goes with it; a line end stays.
            if (IsLineEnd(byte)) {
                state_ = State::Text;
                return false;
            }
            if (byte == kBel || byte == kCan || byte == kSub) state_ = State::Text;
            if (byte == kEsc) state_ = State::StringEscape;
            return true;
        case State::StringEscape:
            state_ = State::String;
            if (byte != '\\') return false;
            state_ = State::Text;
            return true;
    }
    return true;
}

std::string SafeText(std::string_view cp437) { return SafeTextStream().Feed(cp437); }

std::string SafeHeader(std::string_view cp437) {
    std::string line(cp437);
    for (char &ch : line) {
        const auto byte = static_cast<uint8_t>(ch);
        if (byte < 0x20 || byte == 0x7F) ch = ' ';
    }
    return line;
}

}  // namespace terminal
