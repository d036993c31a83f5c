// The byte stream of the terminal services: translation, escape following, colour changes.
#include <gtest/gtest.h>

#include <functional>

#include "pexhost/terminal/output.h"

namespace terminal {
namespace {

// Runs each action on a fresh OutputState and compares the exact bytes it appends, so that a byte
// too many fails as a missing one does. The state links successive calls: it follows escape
// sequences in what is printed and remembers the colour the terminal has, which lets SetColor send
// nothing when the colour is already right.
struct OutputCase {
    const char *name;
    std::function<void(OutputState &, std::string &)> act;
    const char *expected;
};

// The output of the whole run is returned in a string of its own; rows that ignore it are after
// the change of state alone.
std::string PutBytes(OutputState &state, std::string_view bytes) {
    std::string out;
    for (char ch : bytes) PutByte(state, static_cast<uint8_t>(ch), out);
    return out;
}

TEST(Output, Cases) {
    const OutputCase rows[] = {
        {"line feed becomes CR LF", [](auto &s, auto &o) { PrintText(s, "a\nb", o); },
         "a\r\nb"},
        {"put char sends a line feed as it is", [](auto &s, auto &o) { PutByte(s, '\n', o); },
         "\n"},
        {"colour byte 3", [](auto &s, auto &o) { PrintText(s, "\x03x", o); },
         "\x1b[0;1;33;40mx"},
        {"colour byte 6", [](auto &s, auto &o) { PrintText(s, "\x06", o); }, "\x1b[0;1;36;40m"},
        {"colour byte 7", [](auto &s, auto &o) { PrintText(s, "\x07", o); }, "\x1b[0;1;37;40m"},
        {"clear screen homes the cursor", [](auto &s, auto &o) { PrintText(s, "\x1b[2J", o); },
         "\x1b[2J\x1b[H"},
        {"clear screen one byte at a time",
         [](auto &s, auto &o) { o = PutBytes(s, "\x1b[2J"); }, "\x1b[2J\x1b[H"},
        {"other clears are left alone", [](auto &s, auto &o) { PrintText(s, "\x1b[J", o); },
         "\x1b[J"},
        {"CP437 goes out as UTF-8", [](auto &s, auto &o) { PrintText(s, "\xc4\xb3", o); },
         "\u2500\u2502"},
        {"a CP437 terminal gets the bytes",
         [](auto &s, auto &o) {
             s.cp437 = true;
             PrintText(s, "\xc4", o);
         },
         "\xc4"},
        {"same colour twice sends it once",
         [](auto &s, auto &o) {
             // The low digit of 0x1E is bright (8) plus PC yellow (6), the high digit blue (1),
             // which gives 1, 33 and 44. The second call finds that colour already set and adds
             // nothing.
             SetColor(s, 0x1E, o);
             SetColor(s, 0x1E, o);
         },
         "\x1b[0;1;33;44m"},
        {"colour the plug-in printed itself is known",
         [](auto &s, auto &o) {
             PrintText(s, "\x1b[0;1;33;44m", o);
             o.clear();
             SetColor(s, 0x1E, o);
         },
         ""},
        {"colour printed one byte at a time is known",
         [](auto &s, auto &o) {
             PutBytes(s, "\x1b[1;31m");
             // Setting the attribute back by hand makes the second pass prove itself: unless it
             // brings back 0x0C, bright red, the SetColor below sends bytes.
             s.attribute = 0x07;
             PutBytes(s, "\x1b[1;31m");
             SetColor(s, 0x0C, o);
         },
         ""},
        {"after an SGR it cannot follow the next colour is sent in full",
         [](auto &s, auto &o) {
             SetColor(s, 0x07, o);
             // Reverse video makes the remembered colour unreliable, so 0x07 is sent again
             // although it was the last colour set.
             PrintText(s, "\x1b[7m", o);
             o.clear();
             SetColor(s, 0x07, o);
         },
         "\x1b[0;37;40m"},
        {"colour bytes inside an escape sequence are not colours",
         [](auto &s, auto &o) { PrintText(s, "\x1b[\x07", o); }, "\x1b[\x07"},
        {"goto", [](auto &s, auto &o) { GotoXY(s, 5, 3, o); }, "\x1b[3;5H"},
        {"goto below the first column", [](auto &s, auto &o) { GotoXY(s, 0, -2, o); },
         "\x1b[1;1H"},
        {"clear to end of line", [](auto &s, auto &o) { ClearEol(s, o); }, "\x1b[K"},
        {"screen text line ends", [](auto &s, auto &o) { ScreenText(s, "a\nb\x03", o); },
         "a\r\nb\x03"},
    };
    for (const auto &row : rows) {
        OutputState state;
        std::string out;
        row.act(state, out);
        EXPECT_EQ(out, row.expected) << row.name;
    }
}

TEST(Output, ResetByPrintedSgrThenSetColorSendsChange) {
    OutputState state;
    std::string out;
    SetColor(state, 0x1E, out);
    PrintText(state, "\x1b[0m", out);
    // The printed reset must be noticed here; were 0x1E still remembered, the next SetColor would
    // send nothing and the text would stay grey.
    EXPECT_EQ(state.attribute, 0x07);
    out.clear();
    SetColor(state, 0x1E, out);
    EXPECT_EQ(out, "\x1b[0;1;33;44m");
}

}  // namespace
}  // namespace terminal
