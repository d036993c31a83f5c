// The lister's text resource files and reply templates in the demo: each file has exactly its
// lines, number lines are plain numbers, every text line fits its buffer with its line end (a
// longer line is read in two pieces and moves every later line down by one), and what the
// plug-ins print from them fits the 80 x 24 screen at the places they print it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "demo_files.h"

namespace demo {
namespace {

// A line of a text resource file: a number, or a text of at most max_chars characters (so
// that the text, its line end and the terminator fit the buffer the plug-in reads it with).
struct LineRule {
    bool number;
    size_t max_chars;
};
constexpr LineRule Number() { return {true, 0}; }
constexpr LineRule Text(size_t buffer) { return {false, buffer - 2}; }
// A text kept in a field of 40 bytes: at most 39 characters.
constexpr LineRule Label() { return {false, 39}; }

std::vector<LineRule> Repeat(LineRule rule, int count) { return std::vector<LineRule>(count, rule); }
std::vector<LineRule> Join(std::initializer_list<std::vector<LineRule>> parts) {
    std::vector<LineRule> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct FileRule {
    const char *name;
    std::vector<LineRule> lines;
};

const std::vector<FileRule> &Files() {
    static const std::vector<FileRule> files = {
        {"ORDER.INI", Join({Repeat(Text(80), 3), Repeat(Number(), 9)})},
        {"NOMSG.INI", Join({Repeat(Text(80), 3), Repeat(Number(), 9)})},
        {"LISTER.INI", Join({Repeat(Text(120), 3), Repeat(Number(), 4)})},
        {"LISTER2.INI", Join({Repeat(Text(120), 6), Repeat(Number(), 9)})},
        {"LISTER3.INI", Repeat(Number(), 14)},
        // Month lines 1 to 13 are read with 5 bytes: three characters, the line end, the
        // terminator. Lines 14 to 26 with 25 bytes.
        {"DATE.INI", Join({Repeat(Text(5), 13), Repeat(Text(25), 13)})},
        {"READER.INI", Join({Repeat(Number(), 14), Repeat(Text(120), 2), Repeat(Label(), 10), {Number()}})},
        {"TAG.INI", {Text(120), Number()}},
        {"MARKED.INI", {Text(85)}},
        {"PRINTER.INI", Repeat(Text(80), 3)},
        {"REPLY.INI", Repeat(Label(), 4)},
        {"SEARCH.INI", Join({Repeat(Text(80), 2), Repeat(Number(), 7)})},
        {"FIND.INI", Repeat(Number(), 3)},
        {"FOUND.INI", Repeat(Text(80), 2)},
    };
    return files;
}

std::vector<std::string> ResourceLines(const std::string &name) {
    const std::optional<std::string> bytes = ReadBytes(PellixFile(name));
    if (!bytes) {
        ADD_FAILURE() << name << " cannot be read";
        return {};
    }
    return SplitLines(*bytes).lines;
}

int NumberLine(const std::vector<std::string> &lines, int line) {
    return PlainNumber(lines.at(line - 1)).value_or(-1);
}

TEST(DemoResources, EveryLineFitsItsBuffer) {
    for (const FileRule &file : Files()) {
        SCOPED_TRACE(file.name);
        const std::optional<std::string> bytes = ReadBytes(PellixFile(file.name));
        ASSERT_TRUE(bytes.has_value());
        const TextLines text = SplitLines(*bytes);
        EXPECT_TRUE(text.ends_with_line_end);
        EXPECT_FALSE(text.has_cr);
        ASSERT_EQ(text.lines.size(), file.lines.size());
        for (size_t i = 0; i < file.lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + text.lines[i]);
            if (file.lines[i].number) {
                const std::optional<int> n = PlainNumber(text.lines[i]);
                ASSERT_TRUE(n.has_value()) << "not a plain decimal number";
                EXPECT_LE(*n, 255);
            } else {
                EXPECT_LE(text.lines[i].size(), file.lines[i].max_chars);
            }
        }
    }
}

TEST(DemoResources, ShortMonthsHaveThreeCharacters) {
    const std::vector<std::string> lines = ResourceLines("DATE.INI");
    ASSERT_EQ(lines.size(), 26u);
    // The list prints the month text with its line end; a fourth character would push the
    // line end into the next month's entry.
    for (int m = 0; m <= 12; ++m) EXPECT_LE(lines[m].size(), 3u) << lines[m];
    for (int m = 1; m <= 12; ++m) EXPECT_FALSE(lines[13 + m].empty()) << "long month " << m;
}

TEST(DemoResources, ListFrameFits) {
    const std::vector<std::string> lister = ResourceLines("LISTER.INI");
    ASSERT_EQ(lister.size(), 7u);
    std::set<char> markers;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lister[i]);
        EXPECT_LE(WithoutMarkers(lister[i]).size(), 79u);
        for (char c : lister[i])
            if (c == '^' || c == '~' || c == '\xF8') markers.insert(c);
    }
    EXPECT_EQ(markers.size(), 3u) << "header and footers use all three colour markers";
    EXPECT_LE(NumberLine(lister, 4), 7) << "an ANSI background colour, 0 to 7";

    const std::vector<std::string> titles = ResourceLines("LISTER2.INI");
    ASSERT_EQ(titles.size(), 15u);
    // Title n starts in the first column of list piece n and must end before the next one.
    const int columns[] = {1, 7, 26, 47, 74, 80};
    for (int i = 0; i < 5; ++i)
        EXPECT_LE(static_cast<int>(titles[i].size()), columns[i + 1] - columns[i]) << titles[i];
    // The area box "[ label name ]" ends in column 79 and starts at 80 - (name + label + 5).
    const int longest_name = 30;
    EXPECT_GE(80 - (longest_name + static_cast<int>(titles[5].size()) + 5), 1);
    EXPECT_GE(NumberLine(titles, 7), 32) << "the fill character is a printable one";
}

TEST(DemoResources, ReaderHeaderFits) {
    const std::vector<std::string> reader = ResourceLines("READER.INI");
    ASSERT_EQ(reader.size(), 27u);
    for (int line : {15, 16}) EXPECT_LE(WithoutMarkers(reader[line - 1]).size(), 79u) << reader[line - 1];
    // Sender and addressee stand after their labels and must end before the addresses at
    // column 37; the subject before the attribute labels at column 51 (the demo's longest
    // names and subjects are checked in messages_test.cpp against these).
    for (int line : {17, 18})
        EXPECT_LE(reader[line - 1].size() + 2 + kLongestName, 37u) << reader[line - 1];
    EXPECT_LE(reader[18].size() + 2 + kLongestSubject, 51u) << reader[18];
    // Column 56: the date label, a blank and "05. Nov '24"; the number label, a blank and
    // three numbers of up to three digits, "999 999 [999]".
    EXPECT_LE(56 + reader[20].size() + 1 + 11, 80u);
    EXPECT_LE(56 + reader[21].size() + 1 + 13, 80u);
    // The attribute labels from column 51: all four with their blanks.
    size_t labels = 0;
    for (int line = 23; line <= 26; ++line) labels += reader[line - 1].size() + 1;
    EXPECT_LE(51 + labels - 1, 80u);
    EXPECT_EQ(NumberLine(reader, 27), 1) << "the demo shows the network addresses";
}

TEST(DemoResources, SearchTextsFit) {
    const std::vector<std::string> found = ResourceLines("FOUND.INI");
    ASSERT_EQ(found.size(), 2u);
    // After the hit count and its blank on a fresh line: a 32-bit count has up to 10 digits.
    EXPECT_LE(11 + found[0].size(), 79u);
    const std::vector<std::string> tag = ResourceLines("TAG.INI");
    ASSERT_EQ(tag.size(), 2u);
    EXPECT_LE(tag[0].size(), 79u) << "the tag text replaces one screen row";
}

// ---- reply templates -------------------------------------------------------------------

const char *const kTemplateDir = "D/PB/PEX/PELLIX/TEMPLATE/";

std::vector<std::string> TemplateLines(const std::string &name) {
    const std::optional<std::string> bytes = ReadBytes(std::string(kTemplateDir) + name);
    if (!bytes) {
        ADD_FAILURE() << name << " cannot be read";
        return {};
    }
    const TextLines text = SplitLines(*bytes);
    EXPECT_TRUE(text.ends_with_line_end) << name;
    return text.lines;
}

TEST(DemoTemplates, OnlyKnownCodes) {
    const std::string known = "qaudvlfoQAUDVLFO";
    std::set<char> used;
    for (const char *name : {"DEFAULT.TPL", "COMREPLY.TPL", "2.TPL", "5.TPL"}) {
        SCOPED_TRACE(name);
        for (const std::string &line : TemplateLines(name)) {
            SCOPED_TRACE(line);
            // A template is read in pieces of at most 119 bytes, line end included; the rest of
            // a longer comment line would come as a piece that is no comment.
            EXPECT_LE(line.size(), 118u);
            if (!line.empty() && line[0] == ';') continue;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] != '~') continue;
                ASSERT_LT(i + 1, line.size()) << "a tilde at the end joins the next line";
                EXPECT_NE(known.find(line[i + 1]), std::string::npos) << "unknown code ~" << line[i + 1];
                used.insert(static_cast<char>(std::tolower(static_cast<unsigned char>(line[i + 1]))));
                ++i;
            }
        }
    }
    EXPECT_EQ(used, (std::set<char>{'q', 'a', 'u', 'v', 'd', 'l', 'f', 'o'})) << "every code shows somewhere";
}

TEST(DemoTemplates, EveryReplyQuotes) {
    for (const char *name : {"DEFAULT.TPL", "COMREPLY.TPL", "2.TPL", "5.TPL"}) {
        bool quotes = false;
        for (const std::string &line : TemplateLines(name))
            if (line.empty() || line[0] != ';') quotes = quotes || line.find("~q") != std::string::npos;
        EXPECT_TRUE(quotes) << name;
    }
}

}  // namespace
}  // namespace demo
