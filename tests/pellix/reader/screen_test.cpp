// screen_test.cpp - the reader's screen: header, addresses, date, number line, title, attribute
// labels, footers, the text window and its paging, and the results of a display that fails.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/pellix/reader/reader_fixture.h"

namespace reader_test {
namespace {

using harness::RunResult;
using harness::Screen;

// The second message replies to the first, which gives the number line "1 2 [2]"; a lone message
// that answers nothing gives "0 1 [1]", as in the long label test below.
TEST(ReaderScreen, HeaderTitleAndFootersTakeTheirPlacesAndAttributes) {
    ReaderSystem system;
    const uint32_t first = system.Add({});
    const uint32_t key = system.Add({.from = "Carol", .to = "Dave", .subject = "Re: Hello",
                                     .text = "Thanks.\n", .year = 1995, .month = 11, .day = 5,
                                     .reply_to = first});
    // The second argument of Read is a script carried out in order; its "snap" steps store the
    // screen and are numbered from 1.
    const Screen screen = system.Read(key, "snap").Snap(1);

    EXPECT_EQ(Columns(screen.Row(1), 1, 11), "From: Carol");
    EXPECT_EQ(Columns(screen.Row(1), 37, 11), "(2:280/5.0)");
    EXPECT_EQ(Columns(screen.Row(1), 56), "Date: 05. Nov '95");
    EXPECT_EQ(Columns(screen.Row(2), 1, 8), "To: Dave");
    EXPECT_EQ(Columns(screen.Row(2), 56), "Msg: 1 2 [2]");
    EXPECT_EQ(screen.Row(3), "Subj: Re: Hello");
    EXPECT_EQ(Columns(screen.Row(4), 1, 32), Columns(SeparatorRow(), 1, 32));
    // The title is centred on column 40 by name length: 40 - (7 + 5 + 2) / 2 = 33 for "General".
    // The bracketed text is 17 columns wide, so it covers columns 33 to 49 and the separator goes
    // on at column 50.
    EXPECT_EQ(Columns(screen.Row(4), 33, 17), "[ Area: General ]");
    EXPECT_EQ(Columns(screen.Row(4), 50), Columns(SeparatorRow(), 50));
    EXPECT_EQ(screen.Row(5), "Thanks.");
    EXPECT_EQ(screen.Row(22), SeparatorRow());
    EXPECT_EQ(screen.Row(23), "Quit  Reply");
    EXPECT_EQ(screen.Row(24), "Keys: arrows page");

    // Each entry probes one cell where a field begins or ends. The columns follow from the label
    // lengths: "Date: " from column 56 puts its value at 62, the shorter "Msg: " puts its value at
    // 61. In row 4 the brackets at 33 and 49 keep the separator's attribute, while "Area:" and the
    // name have their own.
    const struct {
        int column, row, attr;
    } kCells[] = {
        {1, 1, kHeaderLabel}, {7, 1, kSender},      {1, 2, kHeaderLabel}, {5, 2, kAddressee},
        {7, 3, kSubject},     {37, 1, kAddress},    {56, 1, kHeaderLabel}, {62, 1, kHeaderValue},
        {61, 2, kHeaderValue}, {33, 4, kSeparator}, {35, 4, kTitleLabel}, {41, 4, kAreaName},
        {49, 4, kSeparator},  {1, 5, kText},        {1, 22, kSeparator},
        // "~Q^uit  ~R^eply": Q and R in the "~" attribute, the rest in the "^" one.
        {1, 23, kFooterTilde}, {2, 23, kFooter}, {7, 23, kFooterTilde}, {8, 23, kFooter},
        // Row 24 starts in the attribute row 23 ended with; 0xF8 selects its own.
        {1, 24, kFooter}, {7, 24, kFooterF8}, {12, 24, kFooterF8}, {13, 24, kFooter},
        // Both footer rows are cleared in the footer attribute before their texts.
        {80, 23, kFooter}, {80, 24, kFooter}};
    for (const auto &cell : kCells) {
        EXPECT_EQ(screen.Attribute(cell.column, cell.row), cell.attr)
            << "column " << cell.column << ", row " << cell.row;
    }
}

TEST(ReaderScreen, FooterAttributeCarriesOverIntoTheSecondRow) {
    ReaderSystem system;
    std::vector<std::string> ini = DefaultReaderIni();
    ini[14] = "~Q^uit ~more";
    ini[15] = "Next\xF8 page";
    system.SetReaderIni(ini);
    const Screen screen = system.Read(system.Add({}), "snap").Snap(1);
    EXPECT_EQ(screen.Row(23), "Quit more");
    EXPECT_EQ(screen.Row(24), "Next page");
    EXPECT_EQ(screen.Attribute(1, 24), kFooterTilde);
    // The 0xF8 byte switches the attribute without taking a column: "Next" fills columns 1 to 4,
    // and the blank in column 5 is the first cell in the new attribute.
    EXPECT_EQ(screen.Attribute(5, 24), kFooterF8);
}

struct DateCase {
    int year, month, day;
    const char *shown;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the parameter,
// so a failing case is named by its expected text.
std::ostream &operator<<(std::ostream &out, const DateCase &c) { return out << c.shown; }

class ReaderDate : public testing::TestWithParam<DateCase> {};

TEST_P(ReaderDate, ShowsDayShortMonthAndTwoDigitYear) {
    ReaderSystem system;
    const DateCase &c = GetParam();
    // Only the date is set; the other fields keep the defaults of the fixture's message.
    const uint32_t key = system.Add({.year = c.year, .month = c.month, .day = c.day});
    EXPECT_EQ(Columns(system.Read(key, "snap").Snap(1).Row(1), 56), c.shown);
}

// The years on both sides of 2000 check that the year is taken modulo 100 and padded: 2000 must
// give '00 and 2005 '05. Days 1 and 5 need a leading zero too, and January and December are the
// two ends of the month names.
INSTANTIATE_TEST_SUITE_P(Dates, ReaderDate,
                         testing::Values(DateCase{1995, 11, 5, "Date: 05. Nov '95"},
                                         DateCase{2005, 11, 5, "Date: 05. Nov '05"},
                                         DateCase{2000, 1, 31, "Date: 31. Jan '00"},
                                         DateCase{1999, 12, 1, "Date: 01. Dec '99"}));

struct AttributeCase {
    uint32_t jam_attributes;
    const char *labels;
};

// The bits identify a case better than its labels, which are empty for the value 0.
std::ostream &operator<<(std::ostream &out, const AttributeCase &c) {
    return out << "JAM bits " << std::hex << c.jam_attributes;
}

class ReaderAttributeLabels : public testing::TestWithParam<AttributeCase> {};

TEST_P(ReaderAttributeLabels, ShowInTheirFixedOrderAtColumn51) {
    ReaderSystem system;
    const uint32_t key = system.Add({.jam_attributes = GetParam().jam_attributes});
    EXPECT_EQ(Columns(system.Read(key, "snap").Snap(1).Row(3), 51), GetParam().labels);
}

// Labels that are not set leave no gap: without "Rcvd" and "Pvt" the text begins with "Crash" at
// column 51, and one blank separates neighbours. Private together with read gives "Rcvd Pvt", so
// "Rcvd" comes first.
INSTANTIATE_TEST_SUITE_P(
    Labels, ReaderAttributeLabels,
    testing::Values(AttributeCase{0, ""}, AttributeCase{jam::kPrivate, "Pvt"},
                    AttributeCase{jam::kPrivate | jam::kRead, "Rcvd Pvt"},
                    AttributeCase{jam::kCrash | jam::kFileAttach, "Crash File"},
                    AttributeCase{jam::kFileAttach | jam::kRead, "Rcvd File"},
                    AttributeCase{jam::kPrivate | jam::kRead | jam::kCrash | jam::kFileAttach,
                                  "Rcvd Pvt Crash File"}));

// The pair holds the text of the switch line and whether the addresses are expected on the screen.
class ReaderAddressSwitch : public testing::TestWithParam<std::pair<const char *, bool>> {};

TEST_P(ReaderAddressSwitch, OnlyTheValueOneShowsTheAddresses) {
    ReaderSystem system;
    std::vector<std::string> ini = DefaultReaderIni();
    ini[26] = GetParam().first;
    system.SetReaderIni(ini);
    const Screen screen =
        system.Read(system.Add({.dest = {2, 280, 7, 1}}), "snap").Snap(1);
    const bool shown = GetParam().second;
    // A hidden address leaves its eleven columns blank. Both rows are checked because one switch
    // governs the sender's address in row 1 and the addressee's in row 2.
    EXPECT_EQ(Columns(screen.Row(1), 37, 11), shown ? "(2:280/5.0)" : std::string(11, ' '));
    EXPECT_EQ(Columns(screen.Row(2), 37, 11), shown ? "(2:280/7.1)" : std::string(11, ' '));
}

INSTANTIATE_TEST_SUITE_P(Switch, ReaderAddressSwitch,
                         testing::Values(std::pair{"1", true}, std::pair{"0", false},
                                         std::pair{"2", false}, std::pair{"", false}));

TEST(ReaderScreen, LongLabelKeepsItsFirst39CharactersAndTheLinesAfterItTheirMeaning) {
    ReaderSystem system;
    std::vector<std::string> ini = DefaultReaderIni();
    // The label is 39 + 13 = 52 characters long. The 13 left over must be skipped up to the line
    // end; if they were taken as the next setting, all later lines would shift by one, which the
    // "To:" and "Subj:" checks would show.
    ini[16] = std::string(39, 'L') + "-cut-off-part";
    ini[26] = "0";  // no address over the sender
    system.SetReaderIni(ini);
    const Screen screen = system.Read(system.Add({}), "snap").Snap(1);
    // 39 label characters, one blank and the five of "Alice" make the 45 columns compared.
    EXPECT_EQ(Columns(screen.Row(1), 1, 45), std::string(39, 'L') + " Alice");
    EXPECT_EQ(Columns(screen.Row(2), 1, 7), "To: Bob");
    EXPECT_EQ(Columns(screen.Row(3), 1, 11), "Subj: Hello");
}

TEST(ReaderScreen, TitleWithALongAreaNameIsCutAtColumn80) {
    ReaderSystem system;
    const Screen screen = system.Read(system.Add({}, 2), "snap", {.area = 2}).Snap(1);
    const std::string name =
        "The area with the long name where callers talk about everything under the sun";
    // 40 - (77 + 5 + 2) / 2 is below column 1: the title starts at column 1 and its name is cut
    // so that "]" lands on column 80.
    EXPECT_EQ(screen.Row(4), "[ Area: " + name.substr(0, 80 - 10) + " ]");
    EXPECT_EQ(screen.Row(5), "Hello Bob.");
}

// Long labels and footers end at column 80: nothing spills onto the row below (the title row,
// the next header row) and row 24 never scrolls the screen. The footers carry "%" too, which is
// shown as it stands.
TEST(ReaderScreen, LongLabelsAndFootersStopAtColumn80) {
    ReaderSystem system;
    std::vector<std::string> ini = DefaultReaderIni();
    // With the colon this is 39 characters, the longest label that is kept whole. From column 56
    // only 25 columns are left up to column 80, so the label alone fills them and the date after
    // it is not seen at all. The number label works the same way.
    const std::string date_label = std::string(38, 'D') + ":";
    const std::string number_label = std::string(38, 'N') + ":";
    ini[20] = date_label;
    ini[21] = number_label;
    for (int line = 23; line <= 26; ++line) ini[line - 1] = std::string(30, 'a' + line - 23);
    // The markers "~" and "^" must not count as columns: of 100 visible characters the 50 x and
    // the first 30 y fit.
    ini[14] = "~" + std::string(50, 'x') + "^" + std::string(50, 'y');
    // Thirteen copies of the 8 characters give 104, of which row 24 shows ten whole copies. There
    // is no attribute marker among them, so the plain substr below is the expected row.
    std::string footer;
    while (footer.size() < 100) footer += "%s%n 5%.";
    ini[15] = footer;
    ini[26] = "0";
    system.SetReaderIni(ini);
    const uint32_t key = system.Add(
        {.jam_attributes = jam::kPrivate | jam::kRead | jam::kCrash | jam::kFileAttach});
    const Screen screen = system.Read(key, "snap").Snap(1);

    EXPECT_EQ(Columns(screen.Row(1), 1, 11), "From: Alice");
    EXPECT_EQ(Columns(screen.Row(1), 56), (date_label + " 14. Nov '23").substr(0, 25));
    EXPECT_EQ(Columns(screen.Row(2), 1, 7), "To: Bob");
    EXPECT_EQ(Columns(screen.Row(2), 56), (number_label + " 0 1 [1]").substr(0, 25));
    EXPECT_EQ(Columns(screen.Row(3), 1, 11), "Subj: Hello");
    EXPECT_EQ(Columns(screen.Row(3), 51), std::string(30, 'd'));  // the label of bit 2 first
    EXPECT_EQ(Columns(screen.Row(4), 1, 32), Columns(SeparatorRow(), 1, 32));
    EXPECT_EQ(Columns(screen.Row(4), 33, 17), "[ Area: General ]");
    EXPECT_EQ(screen.Row(5), "Hello Bob.");
    EXPECT_EQ(screen.Row(6), "");
    EXPECT_EQ(screen.Row(22), SeparatorRow());
    EXPECT_EQ(screen.Row(23), std::string(50, 'x') + std::string(30, 'y'));
    EXPECT_EQ(screen.Row(24), footer.substr(0, 80));
}

TEST(ReaderScreen, QuoteAttributeWhenAGreaterSignIsAmongTheFirstSixCharacters) {
    ReaderSystem system;
    // The rows sit on both sides of the limit: in "ABCDE>" the sign is character 6 and counts, in
    // "ABCDEF>" and "plain > text" it is character 7 and does not. Leading blanks count as
    // characters.
    const struct {
        const char *row;
        int attr;
    } kRows[] = {{"AB> quoted", kQuote},      {" XY> quoted", kQuote},
                 {"ABCDE> sixth", kQuote},    {"ABCDEF> seventh", kText},
                 {"plain > text", kText},     {">", kQuote},
                 {"no quote at all", kText}};
    std::string text;
    for (const auto &row : kRows) text += std::string(row.row) + "\n";
    const Screen screen = system.Read(system.Add({.text = text}), "snap").Snap(1);
    int row = 5;
    for (const auto &expected : kRows) {
        EXPECT_EQ(screen.Row(row), expected.row);
        EXPECT_EQ(screen.Attribute(1, row), expected.attr) << expected.row;
        ++row;
    }
}

TEST(ReaderScreen, LineLongerThanARowContinuesOnTheNextScreenRow) {
    ReaderSystem system;
    // 100 characters on an 80 column row: the first row takes the 79 a and one b, the next row the
    // remaining 20 b. The lone b in column 80 shows that the last column is used.
    const std::string long_line = std::string(79, 'a') + std::string(21, 'b');
    const Screen screen =
        system.Read(system.Add({.text = long_line + "\nafter\n"}), "snap").Snap(1);
    EXPECT_EQ(screen.Row(5), std::string(79, 'a') + "b");
    EXPECT_EQ(screen.Row(6), std::string(20, 'b'));
    EXPECT_EQ(screen.Row(7), "after");
}

// The rows of the window, from screen row 5 to 21.
std::vector<std::string> WindowRows(const Screen &screen) {
    std::vector<std::string> rows;
    // These are 17 rows, the same number ExpectedWindow returns; row 22 already holds the
    // separator.
    for (int row = 5; row <= 21; ++row) rows.push_back(screen.Row(row));
    return rows;
}

// The window as it shows text rows first to last (counted from 1), then empty rows.
std::vector<std::string> ExpectedWindow(int first, int last) {
    std::vector<std::string> rows;
    char line[24];
    // With last below first the loop does not run, so ExpectedWindow(1, 0) describes an empty
    // text.
    for (int i = first; i <= last; ++i) {
        std::snprintf(line, sizeof line, "Line %02d", i);
        rows.push_back(line);
    }
    // Pads short pages with empty rows, but would also cut a range of more than 17 rows without
    // notice, so callers must keep last - first at 16 or less.
    rows.resize(17);
    return rows;
}

TEST(ReaderPaging, FortyRowsPageDownTwiceAndUpOnce) {
    ReaderSystem system;
    const RunResult run =
        system.Read(system.Add({.text = NumberedLines(40)}), "snap down snap down snap up snap");
    // A page moves the window by 15 rows, so two rows of the old page stay in view: the first rows
    // are 1, 16 and 31. The third page has only ten rows left, 31 to 40, and the rest of the
    // window must be cleared.
    EXPECT_EQ(WindowRows(run.Snap(1)), ExpectedWindow(1, 17));
    EXPECT_EQ(WindowRows(run.Snap(2)), ExpectedWindow(16, 32));
    EXPECT_EQ(WindowRows(run.Snap(3)), ExpectedWindow(31, 40));
    EXPECT_EQ(WindowRows(run.Snap(4)), ExpectedWindow(16, 32));
    // Paging may redraw only the window: the separator and the number line stay. Row 21 is checked
    // for its attribute even on the third page, where it is empty.
    for (int snap = 2; snap <= 4; ++snap) {
        EXPECT_EQ(run.Snap(snap).Row(22), SeparatorRow());
        EXPECT_EQ(run.Snap(snap).Attribute(1, 21), kText) << "snap " << snap;
        EXPECT_EQ(run.Snap(snap).Row(2), run.Snap(1).Row(2));
    }
}

TEST(ReaderPaging, PageKeysDoNothingOnAShortMessageOrAnEmptyText) {
    // 17 rows fill the window exactly, the largest text that still has no second page.
    for (const std::string &text : {NumberedLines(17), std::string()}) {
        ReaderSystem system;
        const RunResult run = system.Read(system.Add({.text = text}), "snap down up down snap");
        EXPECT_EQ(run.Snap(2).Text(), run.Snap(1).Text());
        EXPECT_EQ(run.Snap(2).attrs, run.Snap(1).attrs);
        EXPECT_EQ(WindowRows(run.Snap(1)), ExpectedWindow(1, text.empty() ? 0 : 17));
    }
}

TEST(ReaderPaging, TextOf250RowsStopsAtRow199) {
    ReaderSystem system;
    std::string keys = "snap";
    // Thirteen pages down lead to first row 1 + 13 * 15 = 196, where only rows 196 to 199 are left
    // of the 250. One more "down" must change nothing, and "up" then goes back 15 rows to 181,
    // showing 181 to 197.
    for (int i = 0; i < 13; ++i) keys += " down";
    keys += " snap down snap up snap";
    const RunResult run = system.Read(system.Add({.text = NumberedLines(250)}), keys);
    EXPECT_EQ(WindowRows(run.Snap(2)), ExpectedWindow(196, 199));
    EXPECT_EQ(WindowRows(run.Snap(3)), ExpectedWindow(196, 199));
    EXPECT_EQ(WindowRows(run.Snap(4)), ExpectedWindow(181, 197));
}

TEST(ReaderResult, NoMessageOfThatKey) {
    ReaderSystem system;
    system.Add({});
    const RunResult run = system.Read(99, "snap");
    EXPECT_TRUE(run.Logged("reader result 1"));
}

TEST(ReaderResult, PrivateMessageOfOthersShowsNothing) {
    ReaderSystem system;
    const uint32_t key = system.Add({.jam_attributes = jam::kPrivate});
    // Carol is neither the sender nor the addressee of the default message from Alice to Bob. The
    // final screen of 24 empty rows shows that not even the header was drawn.
    const RunResult run = system.Read(key, "snap", {.user = "Carol"});
    EXPECT_TRUE(run.Logged("reader result 3"));
    EXPECT_EQ(run.End().Text(), std::string(24, '\n'));
}

TEST(ReaderResult, AnEmptyNameIsNoCallerWithoutAnAlias) {
    ReaderSystem system;
    // Neither message names Bob, but each has one empty name. If his missing alias were compared
    // as an empty string, it would match that name and let him read the private message.
    const uint32_t to_nobody = system.Add({.to = "", .jam_attributes = jam::kPrivate});
    const uint32_t from_nobody =
        system.Add({.from = "", .to = "Carol", .jam_attributes = jam::kPrivate});
    for (const uint32_t key : {to_nobody, from_nobody}) {
        const RunResult run = system.Read(key, "snap", {.user = "Bob"});
        EXPECT_TRUE(run.Logged("reader result 3")) << "message " << key;
    }
}

TEST(ReaderResult, AreaWithoutReadAccessShowsNothing) {
    ReaderSystem system;
    // The message is not private, so Carol's refusal can come only from the area. The second read,
    // with the default user, shows that the message itself is readable.
    const uint32_t key = system.Add({}, 3);
    const RunResult caller = system.Read(key, "snap", {.area = 3, .user = "Carol"});
    EXPECT_TRUE(caller.Logged("reader result 3"));
    EXPECT_EQ(caller.End().Text(), std::string(24, '\n'));
    const RunResult sysop = system.Read(key, "snap", {.area = 3});
    EXPECT_EQ(sysop.Snap(1).Row(5), "Hello Bob.");
}

TEST(ReaderResult, TextFileThatCannotBeOpenedLeavesTheHeader) {
    ReaderSystem system;
    const uint32_t key = system.Add({});
    // A folder where the host writes the text: no MSGTMP can be written or opened.
    std::filesystem::create_directories(system.fixture.HostPath("C:\\MSGTMP"));
    const RunResult run = system.Read(key, "snap");
    EXPECT_TRUE(run.Logged("reader result 5"));
    // The header is drawn before the text file is opened, so it stays on the screen when opening
    // fails, with the text window empty.
    EXPECT_EQ(Columns(run.End().Row(1), 1, 11), "From: Alice");
    EXPECT_EQ(run.End().Row(5), "");
}

TEST(ReaderResult, MissingSettingsFileIsNamed) {
    for (const char *file : {"READER.INI", "DATE.INI"}) {
        // A new system for each round, so that only the file removed in that round is missing.
        ReaderSystem system;
        const uint32_t key = system.Add({});
        std::filesystem::remove(system.fixture.HostPath(std::string("D:\\PB\\PEX\\PELLIX\\") + file));
        const RunResult run = system.Read(key, "snap enter");
        // Position 0 means that the message starts in column 1; more text may follow it in the
        // row.
        EXPECT_EQ(run.Snap(1).Row(1).find(std::string("D:\\PB\\PEX\\PELLIX\\") + file + " not found."),
                  0u)
            << run.Snap(1).Text();
        // No result of any number is logged: the missing file ends the run before the reader can
        // return one.
        EXPECT_TRUE(run.TraceStarting("log 0 \"reader result").empty());
    }
}

}  // namespace
}  // namespace reader_test
