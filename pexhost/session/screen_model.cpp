// screen_model.cpp - the libvterm screen and the two screen file writers.
#include "pexhost/session/screen_model.h"

#include <vterm.h>

#include <algorithm>

#include "pexhost/codepage/cp437.h"
#include "pexhost/terminal/attribute.h"

namespace session {
namespace {

bool IsDefault(const VTermColor &color) {
    return (color.type & VTERM_COLOR_DEFAULT_MASK) != 0 || !VTERM_COLOR_IS_INDEXED(&color) ||
           color.indexed.idx >= 16;
}

// A cell colour as a PC colour number; `fallback` for the terminal's default colour.
int PcColor(const VTermColor &color, int fallback) {
    if (IsDefault(color)) return fallback;
    const int index = color.indexed.idx;
    return terminal::PcToAnsiColor(index & 7) | (index & 8);
}

// The PC attribute of a cell, and which of its colours are the terminal's defaults (reverse
// video makes both explicit: the caller's terminal gets them named).
uint16_t LookOf(const VTermScreenCell &cell) {
    int foreground = PcColor(cell.fg, 7);
    int background = PcColor(cell.bg, 0) & 7;
    int defaults = (IsDefault(cell.fg) ? terminal::kDefaultForeground : 0) |
                   (IsDefault(cell.bg) ? terminal::kDefaultBackground : 0);
    if (cell.attrs.reverse) {
        const int swapped = foreground & 7;
        foreground = (foreground & 8) | background;
        background = swapped;
        defaults = 0;
    }
    if (cell.attrs.bold) foreground |= 8;
    return static_cast<uint16_t>(foreground | (background << 4) | (cell.attrs.blink ? 0x80 : 0) |
                                 defaults);
}

// A control byte that acts at once inside an escape sequence and leaves it going on: every one
// below 0x20 but ESC, CAN and SUB.
bool ActsInSequence(uint8_t code) {
    return code < 0x20 && code != 0x1B && code != 0x18 && code != 0x1A;
}

// A byte libvterm drops after an ESC, staying in the sequence (an ESC, then a '[' after such
// bytes, is still a CSI to it).
bool PassedOverAfterEscape(uint8_t code) { return code == 0x00 || code >= 0x7F; }

// An intermediate byte of an escape sequence (ESC ( B): libvterm keeps it and stays in the
// sequence, and a '[' after it still begins a CSI.
bool IsIntermediate(uint8_t code) { return code >= 0x20 && code <= 0x2F; }

// Answers a terminal would send back (cursor reports) go nowhere in a headless run.
void DropTerminalAnswer(const char *, size_t, void *) {}

}  // namespace

ScreenModel::ScreenModel() {
    vt_ = vterm_new(kScreenRows, kScreenColumns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, DropTerminalAnswer, nullptr);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    // libvterm 0.1.4 repeats its last glyph for a REP (CSI n b) by stepping the cursor by that
    // glyph's width, which is 0 before any glyph: a REP first thing loops forever. A blank
    // drawn and erased gives it a glyph of width 1 and leaves the screen as it was.
    Pass(" \x1b[2J\x1b[H");
}

ScreenModel::~ScreenModel() { vterm_free(vt_); }

void ScreenModel::Pass(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

// One byte while a CSI is held back: parameters are counted, the final byte lets it pass or
// drops it, control bytes act at once (as a terminal executes them inside a sequence).
void ScreenModel::GuardCsi(char byte) {
    const auto code = static_cast<uint8_t>(byte);
    if (code == 0x7F) return;  // passed over inside a sequence, as libvterm does
    if (code >= 0x20 && code <= 0x3F) {
        if (byte == ';' || byte == ':') ++parameters_;
        csi_ += byte;
        return;
    }
    if (code >= 0x40 && code <= 0x7E) {
        csi_ += byte;
        if (parameters_ <= kMostModelParameters && csi_.size() <= kLongestModelCsi) Pass(csi_);
        escape_ = Escape::None;
        return;
    }
    if (ActsInSequence(code)) {
        Pass(std::string_view(&byte, 1));
        return;
    }
    // ESC, CAN, SUB or a byte no sequence holds: the CSI is gone, the byte counts as it is.
    escape_ = Escape::None;
    Feed(std::string_view(&byte, 1));
}

void ScreenModel::Feed(std::string_view utf8) {
    size_t passed = 0;  // bytes up to here went to libvterm or were dropped
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char byte = utf8[i];
        switch (escape_) {
            case Escape::None:
                if (byte == '\x1b') {
                    Pass(utf8.substr(passed, i - passed));
                    passed = i + 1;
                    escape_ = Escape::Escape;
                    escape_held_.assign(1, '\x1b');
                }
                continue;
            case Escape::Escape:
                passed = i + 1;
                // libvterm passes over NUL, DEL and every byte above 0x7F after an ESC, keeps
                // intermediate bytes and executes other control bytes there, and stays in the
                // sequence, where a '[' still begins a CSI: so does the guard, which holds the
                // ESC and its intermediates until it knows whether a CSI follows.
                if (PassedOverAfterEscape(static_cast<uint8_t>(byte))) continue;
                if (ActsInSequence(static_cast<uint8_t>(byte))) {
                    Pass(std::string_view(&utf8[i], 1));
                    continue;
                }
                if (IsIntermediate(static_cast<uint8_t>(byte))) {
                    if (escape_held_.size() < kLongestModelCsi) escape_held_ += byte;
                    continue;
                }
                if (byte == '[') {
                    escape_ = Escape::Csi;
                    csi_ = escape_held_;
                    csi_ += '[';
                    parameters_ = 1;
                } else {
                    escape_ = Escape::None;
                    Pass(escape_held_);
                    Feed(std::string_view(&byte, 1));
                }
                continue;
            case Escape::Csi:
                passed = i + 1;
                GuardCsi(byte);
                continue;
        }
    }
    if (escape_ == Escape::None) Pass(utf8.substr(passed));
}

std::string ScreenModel::Text() const {
    std::string rows;
    for (int row = 0; row < kScreenRows; ++row) rows += RowText(row) + "\n";
    return rows;
}

std::string ScreenModel::RowText(int row) const {
    std::string text;
    size_t kept = 0;  // length of the text up to its last non-blank cell
    for (int column = 0; column < kScreenColumns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        if (cell.width == 0) continue;  // the second half of a wide character
        const char32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        codepage::AppendUtf8(ch, text);
        if (ch != U' ') kept = text.size();
    }
    text.resize(kept);
    return text;
}

uint16_t ScreenModel::Look(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return LookOf(cell);
}

int ScreenModel::Attribute(int row, int column) const { return Look(row, column) & 0xFF; }

void ScreenModel::Capture(terminal::Screen *screen) const {
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
            terminal::Cell &to = screen->At(row, column);
            // A wide character has no place on an 80-column CP437 screen.
            to.ch = cell.width != 1 ? U'?' : cell.chars[0] == 0 ? U' ' : cell.chars[0];
            to.look = LookOf(cell);
        }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    screen->cursor_row = std::clamp(cursor.row, 0, kScreenRows - 1);
    screen->cursor_column = std::clamp(cursor.col, 0, kScreenColumns - 1);
}

void WriteScreenText(std::FILE *file, std::string_view heading, const ScreenModel &model) {
    std::fprintf(file, "%.*s\n", static_cast<int>(heading.size()), heading.data());
    for (int row = 0; row < kScreenRows; ++row) {
        std::fprintf(file, "%s\n", model.RowText(row).c_str());
    }
    std::fflush(file);
}

void WriteScreenAttributes(std::FILE *file, std::string_view heading, const ScreenModel &model) {
    std::fprintf(file, "%.*s\n", static_cast<int>(heading.size()), heading.data());
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            std::fprintf(file, "%02X", model.Attribute(row, column));
        }
        std::fputc('\n', file);
    }
    std::fflush(file);
}

}  // namespace session
