// The screen model: what libvterm shows for the host's bytes, as text and PC attributes.
#include <gtest/gtest.h>

#include "pexhost/session/screen_model.h"

namespace session {
namespace {

TEST(ScreenModel, AttributesOfCells) {
    const struct {
        const char *bytes;
        int attribute;  // of the cell at row 0, column 0
    } rows[] = {
        {"X", 0x07},
        {"\x1b[0;1;33;44mX", 0x1E},
        {"\x1b[0;31;40mX", 0x04},
        {"\x1b[0;34;47mX", 0x71},
        {"\x1b[5mX", 0x87},
        {"\x1b[1;5;36;41mX", 0xCB},
        {"\x1b[7mX", 0x70},
        {"\x1b[91mX", 0x0C},
        {"\x1b[0;1;33;44m\x1b[0mX", 0x07},
    };
    for (const auto &row : rows) {
        ScreenModel model;
        model.Feed(row.bytes);
        EXPECT_EQ(model.Attribute(0, 0), row.attribute) << row.bytes + 1;
    }
}

TEST(ScreenModel, RowTextIsUtf8WithoutTrailingBlanks) {
    ScreenModel model;
    model.Feed("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97   \r\n  x  ");
    EXPECT_EQ(model.RowText(0), "\u2554\u2550\u2557");
    EXPECT_EQ(model.RowText(1), "  x");
    EXPECT_EQ(model.RowText(2), "");
}

TEST(ScreenModel, ClearAndHome) {
    ScreenModel model;
    model.Feed("abc\r\ndef\x1b[2J\x1b[HX");
    EXPECT_EQ(model.RowText(0), "X");
    EXPECT_EQ(model.RowText(1), "");
    model.Feed("\x1b[5;10HZ");
    EXPECT_EQ(model.RowText(4), "         Z");
}

TEST(ScreenModel, ARepeatBeforeAnyCharacterEndsAndDrawsBlanks) {
    // libvterm looped forever on a REP with no glyph drawn before it.
    ScreenModel model;
    model.Feed("\x1b[2bx");
    EXPECT_EQ(model.RowText(0), "  x");
    model.Feed("\x1b[2J\x1b[Hab\x1b[3bc");
    EXPECT_EQ(model.RowText(0), "abbbbc") << "a repeat after a character repeats it";
}

TEST(ScreenModel, ACsiOfManyParametersNeverReachesTheEmulator) {
    // libvterm 0.1.4 corrupts its memory on more than 16 parameters; the model survives them.
    const std::string many(40, ';');
    std::string moves;
    for (int i = 0; i < 20; ++i) moves += "1;";
    moves += "5H";
    // Pieces of them, named so that no literal is joined to a string made on the spot.
    const std::string many_start = many.substr(0, 10), moves_start = moves.substr(0, 10),
                      moves_rest = moves.substr(10), ones(300, '1');
    const struct {
        const char *what;
        std::vector<std::string> feeds;
        std::string row;
    } rows[] = {
        {"at once", {"a\x1b[" + many + "mb"}, "ab"},
        {"split over feeds", {"a\x1b", "[" + many_start, many + "31", "mb"}, "ab"},
        {"with a control byte inside", {"a\x1b[" + many + "\x08" + many + "mb"}, "b"},
        {"longer than any sequence", {"a\x1b[" + ones + "mb"}, "ab"},
        {"broken off by text", {"a\x1b[" + many + "\xc3\xa9" + many + "mb"},
         "a\u00e9" + many + "mb"},
        {"sixteen pass", {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mx"}, "x"},
        // A move of twenty parameters that would put the x at the start of the row.
        {"a NUL between the ESC and its [", {std::string("ab\x1b\0[", 5) + moves + "x"}, "abx"},
        {"a DEL there and inside",
         {"ab\x1b\x7f[" + moves_start + "\x7f" + moves_rest + "x"}, "abx"},
        {"a backspace there, which acts", {"ab\x1b\b[" + moves + "x"}, "ax"},
        {"a character there", {"ab\x1b\xc3\xa9[" + moves + "x"}, "abx"},
        {"intermediate bytes there", {"ab\x1b ([" + moves + "x"}, "abx"},
        {"an intermediate and a NUL there", {"ab\x1b*", std::string("\0[", 2) + moves + "x"},
         "abx"},
        {"bytes above 0x7F there, split over feeds",
         {"ab\x1b\xe2", "\x95\x94\x80[" + moves.substr(0, 7), moves.substr(7) + "x"}, "abx"},
    };
    for (const auto &row : rows) {
        ScreenModel model;
        for (const std::string &feed : row.feeds) model.Feed(feed);
        EXPECT_EQ(model.RowText(0), row.row) << row.what;
    }
    ScreenModel model;
    model.Feed("\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mx");
    EXPECT_EQ(model.Attribute(0, 0), 0x0C) << "a CSI within the limit still acts";
}

}  // namespace
}  // namespace session
