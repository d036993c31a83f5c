// frame_test.cpp - the selectors' INI files and screen frame: the header row, the separators
// with the blank key's label, the key help row, colour values read whole, and the defaults of
// missing keys and a missing file.
#include <gtest/gtest.h>

#include "tests/selector/selector_system.h"

namespace selector_test {
namespace {

int CellCount(const std::string &text) {
    int count = 0;
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so each character counts once
    // whatever its length: "┘ :  └" is ten bytes but gives 6.
    for (const char ch : text) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// A system with three areas, the first page standing at the first key.
harness::Screen FirstPage(SelectorSystem &system, const std::string &selector = "dovepick") {
    // The script takes the snapshot before it sends "-", the abort key, so the picture shows the
    // untouched first page and the run still ends by itself.
    return system.Run({selector}, "snap \"-\"").Snap(1);
}

void AddThreeAreas(SelectorSystem &system) { system.AddAreas(1, 3); }

TEST(SelectorFrame, HeaderSeparatorsAndKeyHelpInTheirColours) {
    for (const std::string selector : {"dovepick", "wrenpick"}) {
        SelectorSystem system;
        AddThreeAreas(system);
        const harness::Screen screen = FirstPage(system, selector);
        SCOPED_TRACE(selector);
        // The header text starts in column 15. Row gives the text without its trailing blanks, so
        // what lies right of "Pick one" is checked only through the attributes below.
        EXPECT_EQ(screen.Row(1), std::string(14, ' ') + "Pick one");
        EXPECT_EQ(screen.Row(2), kSeparatorLine);
        // The left text fills columns 1 to 15, so 27 blanks put "Enter" in column 43. It ends in
        // column 55, and 13 more blanks put "[-]" in column 69. The cell table below relies on
        // these columns.
        EXPECT_EQ(screen.Row(24), " Arrows: Scroll" + std::string(27, ' ') + "Enter: Choose" +
                                      std::string(13, ' ') + "[-] Abort");
        // "Pick one" ends in column 22, but the colour has to reach column 80, blanks included.
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(screen.Attribute(column, 1), kIni.headerc) << "row 1 column " << column;
            EXPECT_EQ(screen.Attribute(column, 2), kIni.sepline) << "row 2 column " << column;
        }
        struct Cell {
            int column, row, attribute;
        };
        // A key name takes the botkeys colour, its colon and description take keydesc. In "[-]"
        // only the dash in column 70 is a key, the brackets are description. Columns 30 and 80 are
        // blanks outside the texts and keep botkeys.
        const Cell cells[] = {
            {1, 24, kIni.botkeys},  {2, 24, kIni.botkeys},  {8, 24, kIni.keydesc},
            {10, 24, kIni.keydesc}, {30, 24, kIni.botkeys}, {43, 24, kIni.botkeys},
            {48, 24, kIni.keydesc}, {50, 24, kIni.keydesc}, {69, 24, kIni.keydesc},
            {70, 24, kIni.botkeys}, {71, 24, kIni.keydesc}, {72, 24, kIni.keydesc},
            {73, 24, kIni.keydesc}, {80, 24, kIni.botkeys},
        };
        for (const Cell &cell : cells) {
            EXPECT_EQ(screen.Attribute(cell.column, cell.row), cell.attribute)
                << "column " << cell.column << " row " << cell.row;
        }
    }
}

// The label includes both corner characters and the blanks inside them; first_column is the
// 1-based column of the left corner.
struct LabelCase {
    std::string space, selgroup;
    int first_column;
    std::string label;
};

TEST(SelectorFrame, BlankKeyLabelSitsCentredInTheSeparator) {
    // When the columns left over are odd, the extra one goes to the left. The first label is 27
    // wide and leaves 53, so 27 stand before it and it starts in column 28. The empty one is 6
    // wide and leaves 37 on each side.
    const LabelCase cases[] = {
        {"Space", "Select by number", 28, "┘ Space: Select by number └"},
        {"", "", 38, "┘ :  └"},
        {"Blank", "Go", 35, "┘ Blank: Go └"},
    };
    for (const LabelCase &c : cases) {
        SelectorSystem system;
        AddThreeAreas(system);
        // IniText leaves out the named keys, so the lines appended here are the only ones for
        // SPACE and SELGROUP.
        system.Ini("DOVEPICK.INI",
                   IniText({"SPACE", "SELGROUP"}) + "SPACE=" + c.space +
                       "\nSELGROUP=" + c.selgroup + "\n");
        const std::string row = FirstPage(system).Row(23);
        // The last column is inclusive: 28 + 27 - 1 = 54 for the first case.
        const int last = c.first_column + CellCount(c.label) - 1;
        SCOPED_TRACE("SPACE \"" + c.space + "\" SELGROUP \"" + c.selgroup + "\"");
        EXPECT_EQ(Columns(row, c.first_column, last), c.label);
        // The separator's box characters are three bytes each in the screen's UTF-8.
        const std::string line = kSeparatorLine;
        // A label starting in column 28 leaves 27 separator characters before it, which is 81
        // bytes.
        EXPECT_EQ(Columns(row, 1, c.first_column - 1), line.substr(0, 3 * (c.first_column - 1)));
        // The tail is compared with the start of the line, which works because the separator
        // repeats one character.
        EXPECT_EQ(Columns(row, last + 1, 80), line.substr(0, 3 * (80 - last)));
    }
}

TEST(SelectorFrame, LabelPartsInTheirColours) {
    SelectorSystem system;
        AddThreeAreas(system);
    const harness::Screen screen = FirstPage(system);
    // "┘ Space: Select by number └" from column 28.
    EXPECT_EQ(screen.Attribute(28, 23), kIni.sepline);
    // The key name fills columns 30 to 34; the colon in column 35 already belongs to the
    // description.
    EXPECT_EQ(screen.Attribute(30, 23), kIni.botkeys);
    EXPECT_EQ(screen.Attribute(35, 23), kIni.keydesc);
    EXPECT_EQ(screen.Attribute(37, 23), kIni.keydesc);
    // Column 53 is the blank before the closing corner. It still has the description's colour, and
    // the separator's colour resumes with the corner itself in column 54.
    EXPECT_EQ(screen.Attribute(53, 23), kIni.keydesc);
    EXPECT_EQ(screen.Attribute(54, 23), kIni.sepline);
    EXPECT_EQ(screen.Attribute(55, 23), kIni.sepline);
}

TEST(SelectorFrame, AbortTextOfEightCharactersEndsInColumn80) {
    SelectorSystem system;
        AddThreeAreas(system);
    system.Ini("DOVEPICK.INI", IniText({"ABORT"}) + "ABORT=Quit now\n");
    const std::string row = FirstPage(system).Row(24);
    // "[-] " takes columns 69 to 72, which leaves exactly 73 to 80 for eight characters.
    EXPECT_EQ(Columns(row, 69, 80), "[-] Quit now");
}

// Texts as long as their buffers allow that would pass column 80: cut there, so that the key help
// on row 24 never scrolls the screen and the header never wraps onto row 2.
TEST(SelectorFrame, NoTextPassesColumnEighty) {
    // These are 52 letters, all different, so a cut or shifted text shows at which letter it went
    // wrong. The header uses them twice, 104 characters for the 66 columns from 15 to 80.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SelectorSystem system;
    AddThreeAreas(system);
    system.Ini("DOVEPICK.INI", IniText({"HEADER", "ABORT", "CURSORS", "SCROLLIT", "CHOOSEIT"}) +
                                   "HEADER=" + letters + letters + "\nABORT=" + letters +
                                   "\nCURSORS=" + letters + "\nSCROLLIT=" + letters +
                                   "\nCHOOSEIT=" + letters + "\n");
    const harness::Screen screen = FirstPage(system);
    // The long texts to the left must not push the abort text away from column 69, and only eight
    // of its letters fit.
    EXPECT_EQ(Columns(screen.Row(24), 69, 80), "[-] ABCDEFGH") << screen.Text();
    EXPECT_EQ(Columns(screen.Row(1), 15, 80), (letters + letters).substr(0, 66));
    EXPECT_EQ(Columns(screen.Row(2), 1, 3), "───") << "nothing wrapped onto row 2";
    EXPECT_EQ(ListedNumbers(screen), Range(1, 3)) << "nor did the screen move up";
}

TEST(SelectorFrame, BlueHeaderColourFillsTheWholeFirstRow) {
    SelectorSystem system;
        AddThreeAreas(system);
    system.Ini("DOVEPICK.INI", IniText({"HEADERC", "HEADER"}) + "HEADERC=30\nHEADER=Areas\n");
    const harness::Screen screen = FirstPage(system);
    EXPECT_EQ(screen.Row(1), std::string(14, ' ') + "Areas");
    for (int column = 1; column <= 80; ++column) {
        // The INI value is decimal: 30 is 0x1E, background 1 (blue) and foreground 14.
        EXPECT_EQ(screen.Attribute(column, 1), 0x1E) << "column " << column;
    }
}

TEST(SelectorFrame, ColourValuesOfThreeDigitsAreReadWhole) {
    SelectorSystem system;
        AddThreeAreas(system);
    // All four values have three digits, so a read that stopped after two would give 10, 25, 11
    // and 11 instead.
    system.Ini("DOVEPICK.INI", IniText({"NUMBER", "NAME", "NUMBERB", "NAMEBAR"}) +
                                   "NUMBER=100\nNAME=255\nNUMBERB=112\nNAMEBAR=113\n");
    const harness::Screen screen = FirstPage(system);
    // The colour checks need the bar on row 3 and a plain entry on row 4, so the test stops here
    // if the list is not as expected.
    ASSERT_EQ(ListedNumbers(screen), Range(1, 3));
    EXPECT_EQ(screen.Attribute(1, 3), 112);   // bar row from column 1
    EXPECT_EQ(screen.Attribute(7, 3), 112);   // bar number
    EXPECT_EQ(screen.Attribute(15, 3), 113);  // bar name
    EXPECT_EQ(screen.Attribute(7, 4), 100);   // number column
    EXPECT_EQ(screen.Attribute(15, 4), 255);  // name column
}

// Each text is read into a buffer of its own size, so a longer value is cut one short of it.
TEST(SelectorFrame, TextsLongerThanTheirBuffersAreCut) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    struct Case {
        std::string key;
        int row, first;   // where the text starts
        int shown;        // characters kept
        std::string next; // what follows the text
    };
    // The start columns follow from centring the cut text. Nine characters of SPACE make a label
    // of 15, which starts in column 34 with its text in 36. The 39 of SELGROUP make a label of 45,
    // which starts in column 19 with its text in 23.
    const Case cases[] = {
        {"SPACE", 23, 36, 9, ":"},      // label "┘ SPACE:  └" from column 34
        {"SELGROUP", 23, 23, 39, " └"}, // label "┘ : SELGROUP └" from column 19
        {"ENTER", 24, 43, 9, ":"},
    };
    for (const Case &c : cases) {
        SelectorSystem system;
        AddThreeAreas(system);
        std::string texts = c.key + "=" + letters + "\n";
        for (const std::string key : {"SPACE", "SELGROUP", "ENTER"}) {
            // The other two texts are set empty, so the label's width, and with it the expected
            // column, depends only on the text under test.
            if (key != c.key) texts += key + "=\n";
        }
        system.Ini("DOVEPICK.INI", IniText({"SPACE", "SELGROUP", "ENTER"}) + texts);
        const std::string row = FirstPage(system).Row(c.row);
        const int after = c.first + c.shown;
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Columns(row, c.first, after - 1), letters.substr(0, c.shown));
        EXPECT_EQ(Columns(row, after, after + CellCount(c.next) - 1), c.next);
    }
    SelectorSystem system;
    system.AddGroup({.number = 1, .name = "One"});
    system.Ini("WRENPICK.INI", IniText({"ALLGROUP"}) + "ALLGROUP=" + letters + "\n");
    const harness::Screen screen = FirstPage(system, "wrenpick");
    // The all-groups entry follows the single group on row 3. Its number 0 stands in column 7 and
    // its name starts in column 15, cut to 19 characters.
    EXPECT_EQ(screen.Row(4), "      0       " + letters.substr(0, 19));
}

// The last field is the colour that would appear if a missing key left the value read before it in
// place.
struct MissingColourCase {
    std::string key;
    int column, row;
    int fallback;
    int previous_key_value;
};

TEST(SelectorFrame, MissingColourKeyTakesItsDefaultNotThePreviousKeysValue) {
    // NAME is looked at on row 4 because the bar covers row 3 with its own colours.
    const MissingColourCase cases[] = {
        {"SEPLINE", 1, 2, kDefaults.sepline, kIni.headerc},
        {"NAME", 15, 4, kDefaults.name, kIni.number},
        {"NUMBERB", 1, 3, kDefaults.numberb, kIni.name},
        {"KEYDESC", 8, 24, kDefaults.keydesc, kIni.botkeys},
    };
    for (const MissingColourCase &c : cases) {
        SelectorSystem system;
        AddThreeAreas(system);
        system.Ini("DOVEPICK.INI", IniText({c.key}));
        const harness::Screen screen = FirstPage(system);
        SCOPED_TRACE(c.key + " missing");
        EXPECT_EQ(screen.Attribute(c.column, c.row), c.fallback);
        // This also fails if the default happens to equal the previous key's value, in which case
        // the check above would prove nothing.
        EXPECT_NE(screen.Attribute(c.column, c.row), c.previous_key_value);
    }
}

TEST(SelectorFrame, MissingIniFileGivesDefaultColoursAndEmptyTexts) {
    for (const std::string selector : {"dovepick", "wrenpick"}) {
        SelectorSystem system;
        system.AddAreas(1, 3);
        system.AddGroup({.number = 1, .name = "First group"});
        system.RemoveIni(selector == "dovepick" ? "DOVEPICK.INI" : "WRENPICK.INI");
        const harness::Screen screen = FirstPage(system, selector);
        SCOPED_TRACE(selector);
        // No header text is left, yet the row is still painted to column 80, as the next check
        // shows.
        EXPECT_EQ(screen.Row(1), "");
        EXPECT_EQ(screen.Attribute(80, 1), kDefaults.headerc);
        EXPECT_EQ(screen.Attribute(1, 2), kDefaults.sepline);
        // Empty texts do not remove the label: its corners, colon and blanks remain, 6 columns
        // centred from column 38.
        EXPECT_EQ(Columns(screen.Row(23), 38, 43), "┘ :  └");
        EXPECT_EQ(Columns(screen.Row(24), 69, 72), "[-] ");
        EXPECT_EQ(screen.Attribute(1, 24), kDefaults.botkeys);
        // The area selector's bar starts on area 1, the group selector's on the all-groups entry.
        const int bar_row = selector == "dovepick" ? 3 : 4;
        // The bar has colours of its own, so the plain number and name colours are read from the
        // other of the two rows.
        const int normal_row = selector == "dovepick" ? 4 : 3;
        EXPECT_EQ(BarRow(screen, kDefaults.numberb), bar_row);
        EXPECT_EQ(screen.Attribute(15, bar_row), kDefaults.namebar);
        EXPECT_EQ(screen.Attribute(7, normal_row), kDefaults.number);
        EXPECT_EQ(screen.Attribute(15, normal_row), kDefaults.name);
    }
}

}  // namespace
}  // namespace selector_test
