// The safe-terminal filter: what of a message text reaches the caller's terminal.
#include <gtest/gtest.h>

#include <string>

#include "pexhost/terminal/safe_text.h"

namespace terminal {
namespace {

// Sends table texts through the terminal filter, whole and in pieces, and compares what is left.
// This function spells bytes outside printable ASCII as \xHH, so a failed check prints readable
// text and no live escape sequences. SafeText and SafeTextStream share one table and must agree on
// it; the stream keeps its place in a sequence between Feed calls until EndText. PassingRun and
// PassesWhole are tested for how far a text goes through unchanged.
std::string Describe(std::string_view bytes) {
    std::string out;
    for (unsigned char ch : bytes) {
        if (ch < 32 || ch >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// what names the row in a failure, text is the input, and shown is what must be left of it.
struct Row {
    const char *what;
    std::string text;
    std::string shown;
};

// A sequence is kept or dropped as a whole, with limits on its size: sixteen parameters pass,
// while sixteen semicolons make seventeen and are dropped. A control byte inside a CSI ends it and
// still acts, so ESC [31, LF, m leaves the LF and a plain m. Both table tests below use these
// rows, so a new one is tried at every cut too.
const Row kRows[] = {
    // What draws stays.
    {"plain text", "Hello, world", "Hello, world"},
    {"SGR colours", "\x1b[0;1;33;44mgold\x1b[m", "\x1b[0;1;33;44mgold\x1b[m"},
    {"SGR with 256 and true colours", "\x1b[38;5;208mx\x1b[48:2::1:2:3m",
     "\x1b[38;5;208mx\x1b[48:2::1:2:3m"},
    {"SGR of sixteen parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m",
     "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m"},
    {"CP437 art and letters", "\xc9\xcd\xbb \xb0\xb1\xb2\xdb J\x94rg \x9b\x9c",
     "\xc9\xcd\xbb \xb0\xb1\xb2\xdb J\x94rg \x9b\x9c"},
    {"cursor forward and back in the row", "a\x1b[10Cb\x1b[2Dc\x1b[C",
     "a\x1b[10Cb\x1b[2Dc\x1b[C"},
    {"erase in line", "x\x1b[K\x1b[1K", "x\x1b[K\x1b[1K"},
    {"tab, backspace and line ends", "a\tb\bc\r\nd", "a\tb\bc\r\nd"},
    // What makes the terminal answer goes.
    {"device status request", "a\x1b[6nb", "ab"},
    {"device attribute requests", "\x1b[c\x1b[>c\x1b[=0c\x1b[0c", ""},
    {"DEC private status", "\x1b[?6n\x1b[?15n", ""},
    {"request of a mode", "\x1b[?2026$p", ""},
    {"window operations", "\x1b[8;50;200t\x1b[21t\x1b[14t", ""},
    {"ENQ (answerback)", "a\x05" "b", "ab"},
    {"DECID", "\x1bZ", ""},
    {"DCS request status string", "a\x1bP$qm\x1b\\b", "ab"},
    {"DCS with its content", "\x1bPq#0;2;0;0;0#0~~@@vv\x1b\\x", "x"},
    // What acts beyond drawing goes, with its content.
    {"OSC 52 clipboard", "a\x1b]52;c;cm0gLXJmIH4=\x07" "b", "ab"},
    {"OSC 0 window title, ST", "\x1b]0;You are hacked\x1b\\ok", "ok"},
    {"OSC 8 link", "\x1b]8;;http://evil.example/\x1b\\click\x1b]8;;\x1b\\",
     "click"},
    {"OSC to the end of its line", "a\x1b]2;title\nnext", "a\nnext"},
    {"SOS, PM and APC", "\x1bXsos\x1b\\\x1b^pm\x1b\\\x1b_apc\x1b\\.", "."},
    {"a string cut by CAN", "\x1b]0;x\x18y", "y"},
    {"reset", "a\x1b" "cb", "ab"},
    {"soft reset", "\x1b[!p", ""},
    {"screen clears", "a\x1b[2Jb\x1b[Jc\x1b[1J", "abc"},
    {"scroll region and scrolling", "\x1b[5;10r\x1b[3S\x1b[2T\x1b" "D\x1bM", ""},
    {"moves to other rows", "\x1b[1;1H\x1b[5A\x1b[B\x1b[3d\x1b[E\x1b[2F\x1b[10G\x1b[5f", ""},
    {"save and restore the cursor", "\x1b" "7\x1b" "8\x1b[s\x1b[u", ""},
    {"insert and delete lines and characters", "\x1b[2L\x1b[M\x1b[4@\x1b[P\x1b[X", ""},
    {"modes: alternate screen, mouse, hidden cursor", "\x1b[?1049h\x1b[?1000h\x1b[?25l", ""},
    {"keypad and key modifier modes", "\x1b=\x1b>\x1b[>4;1m", ""},
    {"charset switches", "\x1b(0q\x1b)B\x0e" "a\x0f" "b\x1b#8", "qab"},
    {"bell, vertical tab, form feed, NUL", "a\x07\x0b\x0c" "b" + std::string(1, '\0'),
     "ab"},
    {"colour codes of printed text", "\x03" "a\x06" "b", "ab"},
    {"SGR with a private marker", "\x1b[?1m", ""},
    {"SGR of seventeen parameters", "\x1b[;;;;;;;;;;;;;;;;mx", "x"},
    {"a CSI too long to keep", "\x1b[" + std::string(70, '1') + "mx", "x"},
    {"a CSI cut by a control byte", "\x1b[31\nm", "\nm"},
    {"a CSI cut by another escape", "\x1b[3\x1b[1mx", "\x1b[1mx"},
    {"an ESC at the end", "a\x1b", "a"},
    {"ESC before a CP437 letter", "\x1b\x94", "\x94"},
    {"ESC ESC", "\x1b\x1b[1m", "\x1b[1m"},
};

TEST(SafeText, Table) {
    for (const Row &row : kRows) {
        EXPECT_EQ(Describe(SafeText(row.text)), Describe(row.shown)) << row.what;
    }
}

TEST(SafeTextStream, PiecesComeOutAsTheWholeTextWhereverItIsCut) {
    // A text handed on in pieces (a long line read in several) is filtered as if whole, cut at
    // every place: in a sequence, in its parameters, in a string, in a string's terminator.
    for (const Row &row : kRows) {
        // The cut runs from 0 to the full size, both included, so an empty first piece and an
        // empty second one are tried as well.
        for (size_t cut = 0; cut <= row.text.size(); ++cut) {
            SafeTextStream safe;
            std::string shown;
            safe.Feed(std::string_view(row.text).substr(0, cut), &shown);
            // Feed appends, so shown holds the output of both pieces in order.
            safe.Feed(std::string_view(row.text).substr(cut), &shown);
            EXPECT_EQ(Describe(shown), Describe(row.shown)) << row.what << ", cut at " << cut;
        }
        SafeTextStream bytes;
        std::string shown;
        // The view covers the loop's own variable and ends with each turn, so what the stream
        // needs later has to be in its own state.
        for (const char ch : row.text) bytes.Feed(std::string_view(&ch, 1), &shown);
        EXPECT_EQ(Describe(shown), Describe(row.shown)) << row.what << ", byte by byte";
    }
}

TEST(SafeTextStream, TheEndOfATextDropsWhatItLeftUnfinished) {
    // After EndText nothing of a sequence, or string, of the text before reaches the next one.
    const struct {
        const char *what;
        // first and next are two separate texts; shown is the output of both together.
        std::string first, next, shown;
    } rows[] = {
        {"a CSI", "a\x1b[3", "1mb", "a1mb"},
        {"an ESC", "a\x1b", "[2Jb", "a[2Jb"},
        {"a string", "a\x1b]0;tit", "le\x07" "b", "aleb"},
        {"a string's ESC", "a\x1b]0;t\x1b", "\\b", "a\\b"},
    };
    for (const auto &row : rows) {
        SafeTextStream safe;
        std::string shown;
        safe.Feed(row.first, &shown);
        // Without this call the first row's pieces would join to ESC [31m and colour the b; with
        // it, "1mb" is plain text. In the last row the backslash is likewise shown and does not
        // complete a string's terminator.
        safe.EndText();
        safe.Feed(row.next, &shown);
        EXPECT_EQ(Describe(shown), Describe(row.shown)) << row.what;
    }
}

TEST(SafeText, PassingRunEndsAtTheFirstByteTheFilterDoesNotKeepAsItIs) {
    const std::string long_text(100, 'x');
    const struct {
        std::string text;
        // The count of leading bytes that pass unchanged. The second row has 13: "plain " is 6,
        // then DEL, two high bytes and four control bytes that are kept.
        size_t run;
    } rows[] = {
        {"", 0},
        {"plain \x7f\x80\xff\t\b\r\n", 13},
        {"ab\x1b[1m", 2},
        {"\x01kludge", 0},
        {long_text + "\x07", 100},
        {long_text.substr(0, 35) + "\x0c" + long_text, 35},
        {long_text.substr(0, 64) + "\x1b" + long_text, 64},
        {long_text.substr(0, 70) + "\t\b\n" + long_text.substr(0, 20) + "\x01" + long_text, 93},
        {long_text.substr(0, 63) + "\x1b", 63},
        {long_text + long_text.substr(0, 27) + "\x1b", 127},
        {long_text + "\t" + long_text.substr(0, 40), 141},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(PassingRun(row.text), row.run) << Describe(row.text);
        // A text passes whole exactly when its run reaches its end, which makes the empty text
        // pass with a run of 0.
        EXPECT_EQ(PassesWhole(row.text), row.run == row.text.size()) << Describe(row.text);
    }
}

TEST(SafeText, NothingOfADroppedStringSurvivesAcrossManyLines) {
    // Every line of a long text of escape sequences is filtered alike: what remains holds no
    // ESC but those of kept sequences.
    std::string text;
    // Each line has a clipboard string and a status request, which go, and two colour changes,
    // which stay. The BEL ends the string, so the text and LF after it are kept.
    for (int i = 0; i < 200; ++i) text += "\x1b]52;c;QQ==\x07\x1b[6n\x1b[31mred\x1b[0m\n";
    const std::string shown = SafeText(text);
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "\x1b[31mred\x1b[0m\n";
    EXPECT_EQ(shown, expected);
}

TEST(SafeHeader, ControlBytesBecomeBlanks) {
    // Each control byte turns into one blank, so the length stays the same. Without its ESC the
    // "[2J" is harmless text and remains, and the CP437 letter 0x94 is left alone. DEL becomes a
    // blank here, although message text keeps it.
    EXPECT_EQ(SafeHeader("A\x1b[2JB\x07\x7f" "C\x94"), "A [2JB  C\x94");
}

}  // namespace
}  // namespace terminal
