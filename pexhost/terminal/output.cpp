// output.cpp - the byte stream to the terminal: CP437 to UTF-8, line ends, colour bytes, and
// the escape follower that keeps OutputState::attribute true to what the terminal shows.
#include "pexhost/terminal/output.h"

#include <algorithm>

#include "pexhost/codepage/cp437.h"

namespace terminal {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kLongestCsi = 64;  // longer sequences are garbage; they are passed and forgotten

// A CSI sequence was completed by its final byte: follow what it does to the screen state.
void FinishCsi(OutputState &state, uint8_t final, std::string &out) {
    if (final == 'm') {
        state.attribute = ApplySgr(state.attribute, state.csi);
    } else if (final == 'J' && state.csi == "2") {
        // The DOS ANSI driver homed the cursor on a clear and plug-ins rely on it.
        out += "\x1b[H";
    }
    state.csi.clear();
    state.escape = OutputState::Escape::None;
}

// Sends a byte outside any escape sequence.
void SendText(OutputState &state, uint8_t byte, std::string &out) {
    if (byte < 0x80 || state.cp437) {
        out += static_cast<char>(byte);
    } else {
        codepage::AppendUtf8(codepage::Cp437ToUnicode(byte), out);
    }
}

}  // namespace

void PutByte(OutputState &state, uint8_t byte, std::string &out) {
    using Escape = OutputState::Escape;
    switch (state.escape) {
        case Escape::None:
            if (byte == kEsc) {
                state.escape = Escape::Escape;
                out += static_cast<char>(byte);
                return;
            }
            SendText(state, byte, out);
            return;
        case Escape::Escape:
            out += static_cast<char>(byte);
            if (byte == '[') {
                state.escape = Escape::Csi;
                state.csi.clear();
            } else {
                // ESC c resets the terminal; other two-byte sequences leave the colour alone.
                if (byte == 'c') state.attribute = kUnknownAttribute;
                state.escape = Escape::None;
            }
            return;
        case Escape::Csi:
            if (byte >= 0x40 && byte <= 0x7E) {
                out += static_cast<char>(byte);
                FinishCsi(state, byte, out);
            } else if (byte >= 0x20 && byte <= 0x3F && state.csi.size() < kLongestCsi) {
                out += static_cast<char>(byte);
                state.csi += static_cast<char>(byte);
            } else {
                // Not part of a sequence: the sequence is broken off, the byte is text again.
                state.escape = Escape::None;
                state.csi.clear();
                state.attribute = kUnknownAttribute;
                PutByte(state, byte, out);
            }
            return;
    }
}

void PrintText(OutputState &state, std::string_view text, std::string &out) {
    for (char ch : text) {
        const auto byte = static_cast<uint8_t>(ch);
        if (state.escape == OutputState::Escape::None) {
            if (byte == '\n') {
                out += "\r\n";
                continue;
            }
            if (byte == 3 || byte == 6 || byte == 7) {
                SetColor(state, state.color_bytes[byte == 3 ? 0 : byte == 6 ? 1 : 2], out);
                continue;
            }
        }
        PutByte(state, byte, out);
    }
}

void ScreenText(OutputState &state, std::string_view text, std::string &out) {
    for (char ch : text) {
        if (ch == '\n' && state.escape == OutputState::Escape::None) {
            out += "\r\n";
        } else {
            PutByte(state, static_cast<uint8_t>(ch), out);
        }
    }
}

void SetColor(OutputState &state, int attribute, std::string &out) {
    attribute &= 0xFF;
    if (attribute == state.attribute) return;
    out += SgrForAttribute(attribute);
    state.attribute = attribute;
}

void GotoXY(OutputState &, int column, int row, std::string &out) {
    // A position below 1 would make a sequence no terminal reads as a move.
    column = column < 1 ? 1 : column;
    row = row < 1 ? 1 : row;
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void ClearEol(OutputState &, std::string &out) { out += "\x1b[K"; }

namespace {

// One line (no line feed in it) broken at blanks into lines of at most `width`.
void WrapLine(std::string_view line, size_t width, std::string &out) {
    while (line.size() > width) {
        size_t cut = line.rfind(' ', width);
        const bool at_blank = cut != std::string_view::npos && cut > 0;
        if (!at_blank) cut = width;  // one word fills the line: broken where it is full
        std::string_view head = line.substr(0, cut);
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        out += head;
        out += '\n';
        line.remove_prefix(cut);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    out += line;
}

}  // namespace

std::string WrapWords(std::string_view text, size_t width) {
    width = std::max<size_t>(width, 1);
    std::string out;
    for (;;) {
        const size_t lf = text.find('\n');
        WrapLine(text.substr(0, lf), width, out);
        if (lf == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(lf + 1);
    }
}

}  // namespace terminal
