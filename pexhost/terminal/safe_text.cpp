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

class Filter {
public:
    explicit Filter(std::string_view in) : in_(in) { out_.reserve(in.size()); }

    std::string Run() {
        while (at_ < in_.size()) {
            const uint8_t byte = Next();
            if (byte == kEsc) {
                Escape();
            } else if (byte >= 0x20 || IsKeptControl(byte)) {
                out_ += static_cast<char>(byte);
            }
        }
        return std::move(out_);
    }

private:
    uint8_t Next() { return static_cast<uint8_t>(in_[at_++]); }
    bool More() const { return at_ < in_.size(); }
    uint8_t Peek() const { return static_cast<uint8_t>(in_[at_]); }

    // After ESC: a CSI, a string, or a short escape; all dropped but the CSIs that draw.
    void Escape() {
        if (!More()) return;
        const uint8_t second = Peek();
        if (second < 0x20 || second >= 0x7F) return;  // ESC alone; the byte is seen again
        ++at_;
        if (second == '[') {
            Csi();
        } else if (StartsString(second)) {
            SkipString();
        } else if (second < 0x30) {
            // Intermediate bytes (charset and other escapes) up to the final byte.
            while (More() && Peek() >= 0x20 && Peek() < 0x30) ++at_;
            if (More() && Peek() >= 0x30 && Peek() < 0x7F) ++at_;
        }
    }

    void Csi() {
        const size_t start = at_;
        while (More() && Peek() >= 0x20 && Peek() < 0x40) ++at_;
        if (!More() || Peek() < 0x40 || Peek() > 0x7E) return;  // broken off: nothing of it
        const std::string_view parameters = in_.substr(start, at_ - start);
        const uint8_t final = Next();
        if (SafeCsi(parameters, final)) {
            out_ += "\x1b[";
            out_ += parameters;
            out_ += static_cast<char>(final);
        }
    }

    // The content of a string up to its terminator, which goes with it; a line end stays.
    void SkipString() {
        while (More()) {
            const uint8_t byte = Peek();
            if (IsLineEnd(byte)) return;
            ++at_;
            if (byte == kBel || byte == kCan || byte == kSub) return;
            if (byte == kEsc && More() && Peek() == '\\') {
                ++at_;
                return;
            }
        }
    }

    std::string_view in_;
    size_t at_ = 0;
    std::string out_;
};

}  // namespace

std::string SafeText(std::string_view cp437) { return Filter(cp437).Run(); }

std::string SafeHeader(std::string_view cp437) {
    std::string line(cp437);
    for (char &ch : line) {
        const auto byte = static_cast<uint8_t>(ch);
        if (byte < 0x20 || byte == 0x7F) ch = ' ';
    }
    return line;
}

}  // namespace terminal
