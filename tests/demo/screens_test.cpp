// The demo's host text screens: CP437 bytes (not UTF-8), drawn within 80 x 24 without wrapping
// or scrolling, and in agreement with the text resource files whose labels and input field
// the plug-ins print over them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "demo_files.h"
#include "screen_model.h"

namespace demo {
namespace {

const char *const kScreens[] = {"__ORDER.ANS", "__NOMSG.ANS", "__MLHELP.ANS", "__SEARCH.ANS", "__FIND.ANS"};

std::string ScreenBytes(const std::string &name) {
    const std::optional<std::string> bytes = ReadBytes("D/PB/TXTFILES/" + name);
    if (!bytes) ADD_FAILURE() << name << " cannot be read";
    return bytes.value_or("");
}

// True when the bytes are a valid UTF-8 text that uses characters above ASCII: a screen saved
// by a modern editor instead of as CP437.
bool LooksLikeUtf8(const std::string &bytes) {
    bool multibyte = false;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        size_t follow = 0;
        if (b < 0x80) follow = 0;
        else if ((b & 0xE0) == 0xC0) follow = 1;
        else if ((b & 0xF0) == 0xE0) follow = 2;
        else if ((b & 0xF8) == 0xF0) follow = 3;
        else return false;
        if (i + follow >= bytes.size()) return false;
        for (size_t k = 1; k <= follow; ++k)
            if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
        multibyte = multibyte || follow > 0;
        i += follow + 1;
    }
    return multibyte;
}

TEST(DemoScreens, Cp437WithinTheScreen) {
    for (const char *name : kScreens) {
        SCOPED_TRACE(name);
        const std::string bytes = ScreenBytes(name);
        EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u) << "starts by clearing the screen";
        EXPECT_FALSE(LooksLikeUtf8(bytes));
        EXPECT_EQ(bytes.find('\x1a'), std::string::npos) << "a Ctrl-Z would end the screen early";
        const ScreenModel screen = DrawScreen(bytes);
        for (const std::string &fault : screen.faults) ADD_FAILURE() << fault;
        std::set<uint8_t> boxes;
        for (const auto &row : screen.cells)
            for (const Cell &cell : row)
                if (cell.ch >= 0xB3 && cell.ch <= 0xDA) boxes.insert(cell.ch);
        EXPECT_FALSE(boxes.empty()) << "no box characters of code page 437";
    }
}

std::vector<std::string> Lines(const char *name) {
    const std::optional<std::string> bytes = ReadBytes(PellixFile(name));
    if (!bytes) ADD_FAILURE() << name << " cannot be read";
    return SplitLines(bytes.value_or("")).lines;
}

struct ChoiceCase {
    const char *screen;
    const char *resource;
    int labels;
};

// The plug-in draws only the highlighted label and redraws a label in the normal attribute when
// the light bar leaves it; the screen shows every label as the file gives it, in the normal
// attribute, so that the two always look the same.
TEST(DemoScreens, ChoiceLabelsSitWhereTheFilesPutThem) {
    const ChoiceCase cases[] = {
        {"__ORDER.ANS", "ORDER.INI", 3},
        {"__NOMSG.ANS", "NOMSG.INI", 3},
        {"__SEARCH.ANS", "SEARCH.INI", 2},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.resource);
        const std::vector<std::string> lines = Lines(c.resource);
        ASSERT_EQ(lines.size(), static_cast<size_t>(3 * c.labels + 3));
        const ScreenModel screen = DrawScreen(ScreenBytes(c.screen));
        const int normal = PlainNumber(lines[c.labels]).value_or(-1);
        const int first = PlainNumber(lines.back()).value_or(0);
        EXPECT_GE(first, 1);
        EXPECT_LE(first, c.labels);
        std::set<int> rows;
        for (int i = 0; i < c.labels; ++i) {
            const std::string &label = lines[i];
            const int column = PlainNumber(lines[c.labels + 2 + 2 * i]).value_or(0);
            const int row = PlainNumber(lines[c.labels + 3 + 2 * i]).value_or(0);
            SCOPED_TRACE(label);
            ASSERT_GE(column, 1);
            ASSERT_GE(row, 1);
            EXPECT_LE(column + static_cast<int>(label.size()) - 1, 79);
            // The label is printed with its line end: on row 24 the screen would scroll.
            EXPECT_LE(row, 23);
            EXPECT_TRUE(rows.insert(row).second) << "two labels on one row";
            EXPECT_EQ(CellText(screen, column, row, static_cast<int>(label.size())), label);
            for (size_t k = 0; k < label.size(); ++k)
                EXPECT_EQ(screen.cells[row - 1][column - 1 + k].attribute, normal) << "column " << column + k;
        }
    }
}

TEST(DemoScreens, SearchFieldIsFreeAndInItsColour) {
    const std::vector<std::string> find = Lines("FIND.INI");
    ASSERT_EQ(find.size(), 3u);
    const int row = PlainNumber(find[0]).value_or(0);
    const int column = PlainNumber(find[1]).value_or(0);
    const int attribute = PlainNumber(find[2]).value_or(-1);
    ASSERT_GE(row, 1);
    ASSERT_LE(row, 23);
    // 29 characters of input and the cursor after them.
    const int width = 30;
    ASSERT_LE(column + width - 1, 79);
    const ScreenModel screen = DrawScreen(ScreenBytes("__FIND.ANS"));
    EXPECT_EQ(CellText(screen, column, row, width), std::string(width, ' '));
    for (int k = 0; k < width; ++k) EXPECT_EQ(screen.cells[row - 1][column - 1 + k].attribute, attribute);
}

// Every key of the list's key table, as the help screen names it.
TEST(DemoScreens, HelpNamesEveryListKey) {
    const ScreenModel screen = DrawScreen(ScreenBytes("__MLHELP.ANS"));
    EXPECT_TRUE(screen.ends_with_wait_mark) << "the list is built again at once unless the host waits";
    std::set<std::string> words;
    for (int row = 1; row <= kRows; ++row) {
        std::istringstream in(CellText(screen, 1, row, kColumns));
        for (std::string w; in >> w;) words.insert(w);
    }
    const char *const keys[] = {"Up", "Down", "8", "2", "Right", ">", "3", "Left", "<", "9",
                                "Enter", "5", "Ins", "I", "0", "Del", "'", "E", "Space", "M",
                                "R", "L", "P", "U", "S", "@", ";", "?", "X", "Y", "Q", "-",
                                ".", "/", "!", "*", "1", "Ctrl-F", "Esc"};
    for (const char *key : keys) EXPECT_TRUE(words.count(key)) << key;
}

}  // namespace
}  // namespace demo
