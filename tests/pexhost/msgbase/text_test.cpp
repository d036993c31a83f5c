// text_test.cpp - display lines: line ends, kludge lines, NUL, CHRS conversion; the text file.
#include "tests/pexhost/msgbase/fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;
using Lines = std::vector<std::string>;

TEST(DisplayLines, LineEndsKludgesAndEnd) {
    struct {
        const char *name;
        std::string raw;
        Lines expected;
    } cases[] = {
        {"CR", "one\rtwo\r", {"one", "two"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF", "one\ntwo", {"one", "two"}},
        {"mixed", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"empty lines stay", "a\r\r\rb\r", {"a", "", "", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"kludges go", "\x01MSGID: 2:250/1 1\r\x01PID: x\rtext\r\x01Via y\r", {"text"}},
        {"SEEN-BY stays", "t\rSEEN-BY: 250/1\r", {"t", "SEEN-BY: 250/1"}},
        {"ends at NUL", std::string("a\rb\0junk\rmore", 13), {"a", "b"}},
        {"empty", "", {}},
        {"only a line end", "\r", {""}},
    };
    for (const auto &c : cases) EXPECT_EQ(msgbase::DisplayLines(c.raw, ""), c.expected) << c.name;
}

TEST(DisplayLines, CharsetConversionToCp437) {
    struct {
        const char *charset;
        std::string raw;
        std::string expected;
    } cases[] = {
        // clang-format off
        {"CP437 2", "Gr\x81\xE1" "e \xC9\xCD\xBB", "Gr\x81\xE1" "e \xC9\xCD\xBB"},
        {"IBMPC 2", "\x84\x94\x81", "\x84\x94\x81"},
        {"ASCII 1", "plain", "plain"},
        {"", "\x84", "\x84"},                                     // none: as it is
        {"KOI8-R 2", "\xC1\xC2", "\xC1\xC2"},                     // unknown: as it is
        {"LATIN-1 2", "Gr\xFC\xDF" "e K\xF6ln", "Gr\x81\xE1" "e K\x94ln"},
        {"ISO-8859-1 2", "\xE9\xC9\xB0\xBD", "\x82\x90\xF8\xAB"},
        {"LATIN-1 2", "\xC0\xC3\xD8\xA9\xBE", "AAOc?"},         // what CP437 lacks
        {"latin-1 2", "\xE4", "\x84"},                            // name in any case
        {"CP850 2", "\x9B\xB5\xC6\x81\xE1", "o" "A" "a" "\x81\xE1"}, // ø Á ã ü ß
        {"CP850 2", "\x84\xCD", "\x84\xCD"},                      // ä ═ the same in both
        {"UTF-8 4", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\x81\xE1" "e"},
        {"UTF-8 4", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"}, // ╔═╗
        {"UTF-8 4", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC", "\"q\" - EUR"},
        {"UTF-8 4", "\xE4\xB8\xAD", "?"},                          // no CP437 form
        {"UTF-8 4", "a\xC3" "b\xFF" "c\xC0\xAF", "a?b?c??"},      // broken and overlong
        {"UTF-8 4", "\xF0\x9F\x98", "???"},                        // cut short
        {"UTF-8 4", "\xED\xA0\x80", "???"},                        // a surrogate
        {"UTF-8 4", "\xE2\x8C\x82", "?"},                          // the house: no control 0x7F
        // clang-format on
    };
    for (const auto &c : cases) {
        Lines lines = msgbase::DisplayLines(c.raw, c.charset);
        ASSERT_EQ(lines.size(), 1u) << c.charset << " " << c.raw;
        EXPECT_EQ(lines[0], c.expected) << c.charset << " " << c.raw;
    }
}

TEST(DisplayLines, ACharsetKludgeInTheTextCountsWhenTheHeaderHasNone) {
    EXPECT_EQ(msgbase::DisplayLines("\001CHRS: LATIN-1 2\rK\xF6ln\r", ""), Lines{"K\x94ln"});
    EXPECT_EQ(msgbase::DisplayLines("\001CHARSET: UTF-8\rK\xC3\xB6ln\r", ""), Lines{"K\x94ln"});
    // The header's kludge wins over one in the text.
    EXPECT_EQ(msgbase::DisplayLines("\001CHRS: LATIN-1 2\rK\x94ln\r", "CP437 2"), Lines{"K\x94ln"});
}

TEST(DisplayText, WrittenToAHostFileOneLineEach) {
    ScratchDir dir;
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(dir / "t", &base), Status::Ok);
    uint32_t number;
    ASSERT_EQ(msgbase::Append(base, Echo("W", "S", "\001FOO: bar\rfirst\r\rthird \x84\r"), &number),
              Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    std::string file = dir / "MSGTMP";
    WriteFile(file, "old content that is longer than the new one\n\n\n\n\n");
    ASSERT_EQ(msgbase::WriteDisplayText(base, m, file), Status::Ok) << base.error;
    EXPECT_EQ(ReadFile(file), "first\n\nthird \x84\n");
    EXPECT_EQ(msgbase::WriteDisplayText(base, m, dir / "no-such-dir/MSGTMP"), Status::Error);
    EXPECT_NE(base.error.find("no-such-dir/MSGTMP"), std::string::npos) << base.error;
}

} // namespace
