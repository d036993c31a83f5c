// screen_model.h - the 80 x 24 screen of a headless run, as a real terminal would show it.
//
// A libvterm screen is fed the UTF-8 bytes the host sends; reading it back gives each row's
// text and each cell's PC attribute (default colours are 7 on 0, bold adds 8 to the foreground,
// blink adds 128, the eight ANSI colours map to the PC colours, reverse video swaps them), or
// the whole screen as cells and cursor (terminal/redraw.h) for the output to a remote caller.
// libvterm 0.1.4 writes past its parameter table on a CSI of more than 16 parameters, so such
// a CSI (and one longer than kLongestModelCsi bytes) never reaches it: it is dropped whole, as
// is a CSI broken off by anything but a control byte. Inside a sequence (after its ESC too)
// control bytes act at once and NUL and DEL are passed over, and so is every byte above 0x7F
// between an ESC and its '['; intermediate bytes there (ESC ( [) keep the ESC going, as
// libvterm does, so that what the guard holds as a sequence is what libvterm would take for
// one. Its REP (CSI n b) would loop
// forever with no glyph drawn yet: a fresh model starts with a blank drawn and erased. Nothing
// else is changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pexhost/terminal/redraw.h"

struct VTerm;
struct VTermScreen;

namespace session {

using terminal::kScreenColumns;
using terminal::kScreenRows;
inline constexpr size_t kMostModelParameters = 16;
inline constexpr size_t kLongestModelCsi = 256;

class ScreenModel {
public:
    ScreenModel();
    ~ScreenModel();
    ScreenModel(const ScreenModel &) = delete;
    ScreenModel &operator=(const ScreenModel &) = delete;

    void Feed(std::string_view utf8);
    // Row 0..23 as UTF-8, trailing blanks removed.
    std::string RowText(int row) const;
    // Every row's text, each ended by a line feed.
    std::string Text() const;
    // The PC attribute of a cell, row 0..23, column 0..79.
    int Attribute(int row, int column) const;
    // Every cell and the cursor.
    void Capture(terminal::Screen *screen) const;

private:
    void Pass(std::string_view bytes);
    void GuardCsi(char byte);
    // A cell's look (terminal/redraw.h): its PC attribute and which colours are the defaults.
    uint16_t Look(int row, int column) const;

    VTerm *vt_;
    VTermScreen *screen_;
    // The CSI being held back until its final byte shows whether libvterm may have it.
    enum class Escape : uint8_t { None, Escape, Csi } escape_ = Escape::None;
    std::string escape_held_;  // the ESC and its intermediates, until what follows is known
    std::string csi_;
    size_t parameters_ = 0;
};

// Writes one screen under its heading line ("--- snap 3", "--- end").
void WriteScreenText(std::FILE *file, std::string_view heading, const ScreenModel &model);
void WriteScreenAttributes(std::FILE *file, std::string_view heading, const ScreenModel &model);

}  // namespace session
