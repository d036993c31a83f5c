// The INI text changed in place: every line not changed keeps its bytes (comments, blank lines,
// letter case, line ends, a byte order mark, what follows a Ctrl-Z); keys set where they stand
// or after a section's last entry; sections added in number order and removed with what is
// inside them; values written so that the reader gives them back; lines traced to the text given.
#include "pexhost/config/ini_edit.h"

#include <gtest/gtest.h>

#include <functional>

#include "pexhost/config/ini.h"

namespace config {
namespace {

// The details are there for the rows below: a capital in Name and blanks after its value, a gap
// where group 2 would go, a comment touching the end of group 3 and another touching the head of
// area 2. Changing one changes the expected texts.
const char *const kText =
    "; the head comment\n"
    "[system]\n"
    "Name = Old BBS   \n"
    "\n"
    "; groups below\n"
    "\n"
    "[group 1]\n"
    "name = One\n"
    "\n"
    "[group 3]\n"
    "; the third\n"
    "name = Three\n"
    "; after the last entry\n"
    "\n"
    "; about area 2\n"
    "[area 2]\n"
    "name = Two\n";

TEST(IniEdit, ChangesKeepEveryOtherLine) {
    using Edit = std::function<void(IniDocument &)>;
    // A comment belongs to the section it touches. "; after the last entry" goes with group 3, so
    // group 9 is placed below it and removing group 3 takes it along. "; about area 2" goes with
    // area 2, so area 1 is placed above it and it outlives the removal of group 3. Setting a key
    // rewrites its line, which is why the blanks after "Old BBS" go when the name is set and stay
    // in all other rows.
    const struct {
        const char *what;
        Edit edit;
        std::string after;
    } rows[] = {
        {"nothing", [](IniDocument &) {}, kText},
        {"a key where it stands: its case and place kept",
         [](IniDocument &d) { d.Set({"system", 0}, "name", "New BBS"); },
         "; the head comment\n[system]\nName = New BBS\n\n; groups below\n\n[group 1]\n"
         "name = One\n\n[group 3]\n; the third\nname = Three\n; after the last entry\n\n"
         "; about area 2\n[area 2]\nname = Two\n"},
        {"a new key after the section's last entry",
         [](IniDocument &d) { d.Set({"group", 3}, "level", "20"); },
         "; the head comment\n[system]\nName = Old BBS   \n\n; groups below\n\n[group 1]\n"
         "name = One\n\n[group 3]\n; the third\nname = Three\nlevel = 20\n"
         "; after the last entry\n\n; about area 2\n[area 2]\nname = Two\n"},
        {"a key removed", [](IniDocument &d) { d.Remove({"GROUP", 1}, "NAME"); },
         "; the head comment\n[system]\nName = Old BBS   \n\n; groups below\n\n[group 1]\n"
         "\n[group 3]\n; the third\nname = Three\n; after the last entry\n\n"
         "; about area 2\n[area 2]\nname = Two\n"},
        {"a section between lower and higher numbers",
         [](IniDocument &d) { d.AddSection({"group", 2}, {{"name", "Two"}}); },
         "; the head comment\n[system]\nName = Old BBS   \n\n; groups below\n\n[group 1]\n"
         "name = One\n\n[group 2]\nname = Two\n\n[group 3]\n; the third\nname = Three\n"
         "; after the last entry\n\n; about area 2\n[area 2]\nname = Two\n"},
        {"a section before the comment of the one it comes before",
         [](IniDocument &d) { d.AddSection({"area", 1}, {{"name", "One"}}); },
         "; the head comment\n[system]\nName = Old BBS   \n\n; groups below\n\n[group 1]\n"
         "name = One\n\n[group 3]\n; the third\nname = Three\n; after the last entry\n\n"
         "[area 1]\nname = One\n\n; about area 2\n[area 2]\nname = Two\n"},
        {"a section after the last of its word, before what follows it",
         [](IniDocument &d) { d.AddSection({"group", 9}, {{"name", "Nine"}}); },
         "; the head comment\n[system]\nName = Old BBS   \n\n; groups below\n\n[group 1]\n"
         "name = One\n\n[group 3]\n; the third\nname = Three\n; after the last entry\n\n"
         "[group 9]\nname = Nine\n\n; about area 2\n[area 2]\nname = Two\n"},
        {"a section of a word the text lacks, at its end",
         [](IniDocument &d) { d.AddSection({"devices", 0}, {{"PRN", "printer.txt"}}); },
         std::string(kText) + "\n[devices]\nPRN = printer.txt\n"},
        {"a section removed with its comments inside, not the one above",
         [](IniDocument &d) { d.RemoveSection({"group", 3}); },
         "; the head comment\n[system]\nName = Old BBS   \n\n; groups below\n\n[group 1]\n"
         "name = One\n\n; about area 2\n[area 2]\nname = Two\n"},
        {"the last section removed",
         [](IniDocument &d) { d.RemoveSection({"area", 2}); },
         "; the head comment\n[system]\nName = Old BBS   \n\n; groups below\n\n[group 1]\n"
         "name = One\n\n[group 3]\n; the third\nname = Three\n; after the last entry\n\n"
         "; about area 2\n"},
        {"no such section: nothing",
         [](IniDocument &d) {
             // Set does not create a section that is missing: it returns false and leaves the text
             // alone, as does RemoveSection.
             EXPECT_FALSE(d.Set({"area", 7}, "name", "x"));
             EXPECT_FALSE(d.RemoveSection({"group", 2}));
             // Group 1 exists, so adding it again neither makes a second section nor changes the
             // name of the first.
             d.AddSection({"group", 1}, {{"name", "again"}});
         },
         kText},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh document for each row, so no edit builds on the one before.
        IniDocument document(kText);
        row.edit(document);
        // Compares the whole text, so a stray change to a line the edit did not name fails too.
        EXPECT_EQ(document.Text(), row.after);
    }
}

// Each row gets the same two changes, a key set in [a 1] and a section [a 2] added, so the rows
// differ only in the bytes that must survive.
TEST(IniEdit, TheFilesOwnBytesStay) {
    const struct {
        const char *what;
        // New lines take the line end the text uses, CR LF in the first row. A last line without
        // an end is given one, or the new key would run into it. Text after a Ctrl-Z is not read
        // as sections, so [a 2] goes in ahead of the Ctrl-Z and the [a 9] behind it plays no part
        // in the ordering.
        std::string text, after;
    } rows[] = {
        {"CR LF line ends, new lines too", "[a 1]\r\nname = x\r\n",
         "[a 1]\r\nname = x\r\nlevel = 5\r\n\r\n[a 2]\r\nname = y\r\n"},
        {"no line end at the end", "[a 1]\nname = x",
         "[a 1]\nname = x\nlevel = 5\n\n[a 2]\nname = y\n"},
        {"a byte order mark", "\xEF\xBB\xBF[a 1]\nname = x\n",
         "\xEF\xBB\xBF[a 1]\nname = x\nlevel = 5\n\n[a 2]\nname = y\n"},
        {"what follows a Ctrl-Z", "[a 1]\nname = x\n\x1A old junk\n[a 9]\n",
         "[a 1]\nname = x\nlevel = 5\n\n[a 2]\nname = y\n\x1A old junk\n[a 9]\n"},
        {"blanks and letter case of the section line", "[  A   01 ]\nname = x\n",
         "[  A   01 ]\nname = x\nlevel = 5\n\n[a 2]\nname = y\n"},
        {"indented keys", "[a 1]\n  NAME=x\n", "[a 1]\n  NAME = z\nlevel = 5\n\n[a 2]\nname = y\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        IniDocument document(row.text);
        // Taking the text apart and putting it together again must lose nothing even before the
        // first change.
        EXPECT_EQ(document.Text(), row.text);
        // Only this row replaces an existing key: "  NAME=x" becomes "  NAME = z", so the indent
        // and the letter case stay while the spacing around the equals sign is written anew.
        if (std::string(row.what) == "indented keys") document.Set({"a", 1}, "name", "z");
        document.Set({"a", 1}, "level", "5");
        document.AddSection({"a", 2}, {{"name", "y"}});
        EXPECT_EQ(document.Text(), row.after);
        const IniText ini = ParseIni(document.Text());
        // The reader puts one section in front of the first one the text names, so [a 1] and [a 2]
        // make three and [a 2] is at index 2. In the Ctrl-Z row a count of three also shows that
        // [a 9] is not read.
        ASSERT_EQ(ini.sections.size(), 3u);
        EXPECT_EQ(ini.sections[2].entries[0].value, "y");
    }
}

TEST(IniEdit, ValuesComeBackAsTheyWereGiven) {
    // Written bare, many of these would not survive the reader: blanks at the ends would be
    // trimmed, a leading semicolon could pass for a comment and a quote for the start of a quoted
    // value. The empty value must come back as an entry with an empty value, not as a missing one.
    for (const char *value : {"plain", "  blanks at both ends  ", "\"quoted\"", "a \"b\" c",
                              "; not a comment", "# nor this", "[not a section]", "x = y", "",
                              "\t", "\""}) {
        SCOPED_TRACE(value);
        // The section starts with no entries, so the key has to go straight after the section
        // line.
        IniDocument document("[s]\n");
        document.Set({"s", 0}, "key", value);
        const IniText ini = ParseIni(document.Text());
        // A value that reads back right is not enough; the reader must also find nothing to
        // complain about in the written text.
        ASSERT_TRUE(ini.problems.empty()) << document.Text();
        ASSERT_EQ(ini.sections.size(), 2u);
        // Exactly one entry, so a value such as "[not a section]" or "x = y" has not been split
        // into something else.
        ASSERT_EQ(ini.sections[1].entries.size(), 1u) << document.Text();
        EXPECT_EQ(ini.sections[1].entries[0].value, value) << document.Text();
    }
}

// This is the mapping that lets a message about the edited text name a line of the text first
// given; 0 stands for a line with no counterpart there.
TEST(IniEdit, LinesAreTracedToTheTextGiven) {
    IniDocument document("[a 1]\nname = x\n\n[a 3]\nname = z\n");
    document.AddSection({"a", 2}, {{"name", "y"}});
    document.RemoveSection({"a", 1});
    EXPECT_EQ(document.Text(), "[a 2]\nname = y\n\n[a 3]\nname = z\n");
    const int expected[] = {0, 0, 0, 4, 5, 0};  // the blank line kept was the added one
    // Lines count from 1, as in the loader's messages, hence the shift when indexing the array.
    for (int line = 1; line <= 6; ++line)
        EXPECT_EQ(document.OriginalLine(line), expected[line - 1]) << line;
}

}  // namespace
}  // namespace config
