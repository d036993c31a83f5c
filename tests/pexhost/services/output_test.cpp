// The terminal services as a caller's terminal shows them (the headless screen model).
#include "tests/pexhost/services/pextest_fixture.h"

namespace {

using Output = PexTestRun;

// Row 1 reads just "ABC", so the colour bytes take up no columns. Attribute takes the column
// first, then the row.
TEST_F(Output, ColourBytesBecomeTheSystemsAttributes) {
    const harness::RunResult run = Run({"print", "\\x03A\\x06B\\x07C"});
    EXPECT_EQ(run.End().Row(1), "ABC");
    EXPECT_EQ(run.End().Attribute(1, 1), 0x0E);
    EXPECT_EQ(run.End().Attribute(2, 1), 0x0B);
    EXPECT_EQ(run.End().Attribute(3, 1), 0x0F);
}

// The section is appended to the default ini. Its values are decimal: 30 is 0x1E and 79 is 0x4F.
// There is no color7 line, so that colour keeps 0x0F.
class ConfiguredColours : public PexTestRun {
protected:
    ConfiguredColours()
        : PexTestRun(harness::DefaultSystemIni() + "[terminal]\ncolor3 = 30\ncolor6 = 79\n") {}
};

TEST_F(ConfiguredColours, ColourBytesFollowTheDescription) {
    const harness::RunResult run = Run({"print", "\\x03A\\x06B\\x07C"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.End().Attribute(1, 1), 30);
    EXPECT_EQ(run.End().Attribute(2, 1), 79);
    EXPECT_EQ(run.End().Attribute(3, 1), 0x0F);
}

// Bold red from the first escape is already 0x0C, which X shows. The reset then drops it, so if
// the second 0x0C were skipped as unchanged, Y would appear in the reset colour. The blue
// background turns 0x0C into 0x1C for Z.
TEST_F(Output, SetColourKnowsWhatThePlugInPrinted) {
    // After the plug-in's own reset, the same colour as before must be sent again.
    const harness::RunResult run = Run({"print", "\\e[1;31m", "+", "color", "0x0C", "+", "print",
                                        "X", "+", "print", "\\e[0m", "+", "color", "0x0C", "+",
                                        "print", "Y", "+", "print", "\\e[44m", "+", "color",
                                        "0x1C", "+", "print", "Z"});
    EXPECT_EQ(run.End().Row(1), "XYZ");
    EXPECT_EQ(run.End().Attribute(1, 1), 0x0C);
    EXPECT_EQ(run.End().Attribute(2, 1), 0x0C);
    EXPECT_EQ(run.End().Attribute(3, 1), 0x1C);
}

// `print` turns a newline into a move to column 1, while `puts` only moves down, so "cd" starts in
// column 3 below "ab". Row keeps leading blanks but not trailing ones: goto 10 5 puts nine spaces
// before Z, and clreol from column 3 leaves "ab".
TEST_F(Output, ScreenLayout) {
    const struct {
        std::vector<std::string> arguments;
        int row;
        const char *text;
    } rows[] = {
        {{"print", "ab\\ncd"}, 2, "cd"},
        {{"puts", "ab\\ncd"}, 2, "  cd"},
        {{"print", "abc\\nxyz", "+", "clear", "+", "print", "Q"}, 1, "Q"},
        {{"print", "abc\\nxyz", "+", "clear", "+", "print", "Q"}, 2, ""},
        {{"goto", "10", "5", "+", "print", "Z"}, 5, "         Z"},
        {{"print", "abcdef", "+", "goto", "3", "1", "+", "clreol"}, 1, "ab"},
        {{"print", "\\xC9\\xCD\\xBB\\xB3\\xB0\\x84"}, 1, "\u2554\u2550\u2557\u2502\u2591\u00e4"},
        {{"puts", "\\e[2J"}, 1, ""},
    };
    // Each entry gets its own run. The label is arguments[1], so an entry needs at least two
    // arguments.
    for (const auto &row : rows) {
        const harness::RunResult run = Run(row.arguments);
        EXPECT_EQ(run.End().Row(row.row), row.text) << row.arguments[1];
    }
}

TEST_F(Output, Cp437CallerSeesTheSameScreen) {
    const harness::RunResult run = Run({"print", "\\xC9\\xCD\\xBB"}, "", {"--cp437"});
    EXPECT_EQ(run.End().Row(1), "\u2554\u2550\u2557");
}

// 1500 characters fill 18 rows of 80 (1440) and leave 60 for row 19.
TEST_F(Output, LongTextIsSentWhole) {
    const harness::RunResult run = Run({"print", std::string(1500, 'x')});
    EXPECT_EQ(run.End().Row(1), std::string(80, 'x'));
    EXPECT_EQ(run.End().Row(19), std::string(60, 'x'));
}

}  // namespace
