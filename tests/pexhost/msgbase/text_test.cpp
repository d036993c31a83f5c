// text_test.cpp - display lines: line ends, kludge lines, NUL, CHRS conversion; the text file;
// texts handed on in pieces, whatever their size, in bounded memory.
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/harness/msgbase_fixture.h"

namespace {

using namespace msgbase_test;
using msgbase::Status;
using Lines = std::vector<std::string>;

TEST(DisplayLines, LineEndsKludgesAndEnd) {
    // A CR LF pair is one end, while LF CR is two and leaves an empty line between them. A kludge
    // line goes together with its end, so no empty line stays in its place. Text after the last
    // end is still a line, but an end at the very close starts no new one: "" gives no lines and
    // "\r" gives one empty line.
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
    // A character that CP437 lacks becomes a near form where there is one, else a question mark:
    // 0xC0 in Latin-1 gives A, 0xBE gives "?". The form may be longer than one character, as EUR
    // for the euro sign. In broken UTF-8 each bad byte gives its own "?": in "a\xC3" "b" the lead
    // byte is replaced and the b after it is kept, and the three bytes of a surrogate give three,
    // where a valid character without a CP437 form gives one.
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
        // No raw text here has a line end, so exactly one line is due; the assertion also guards
        // the lines[0] below.
        ASSERT_EQ(lines.size(), 1u) << c.charset << " " << c.raw;
        EXPECT_EQ(lines[0], c.expected) << c.charset << " " << c.raw;
    }
}

TEST(DisplayLines, ACharsetKludgeInTheTextCountsWhenTheHeaderHasNone) {
    // The escape is octal because it ends after three digits; "\x01C" would take the C of CHRS as
    // a hex digit.
    EXPECT_EQ(msgbase::DisplayLines("\001CHRS: LATIN-1 2\rK\xF6ln\r", ""), Lines{"K\x94ln"});
    EXPECT_EQ(msgbase::DisplayLines("\001CHARSET: UTF-8\rK\xC3\xB6ln\r", ""), Lines{"K\x94ln"});
    // The header's kludge wins over one in the text.
    EXPECT_EQ(msgbase::DisplayLines("\001CHRS: LATIN-1 2\rK\x94ln\r", "CP437 2"), Lines{"K\x94ln"});
}

TEST(DisplayText, HandedOnOneLineEachWithoutKludges) {
    ScratchDir dir;
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(dir / "t", &base), Status::Ok);
    uint32_t number;
    // Covers a kludge line, which must vanish, and an empty line, which must stay.
    ASSERT_EQ(msgbase::Append(base, Echo("W", "S", "\001FOO: bar\rfirst\r\rthird \x84\r"), &number),
              Status::Ok);
    msgbase::Message m;
    ASSERT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    Lines lines;
    ASSERT_EQ(DisplayLinesOf(base, m, &lines), Status::Ok) << base.error;
    EXPECT_EQ(lines, (Lines{"first", "", "third \x84"}));
}

// A base in `dir` with one message whose stored text is `raw`, exactly, and whose header names
// `charset` ("" for none; at most as long as "CP437 2").
msgbase::Message MessageWithRawText(const ScratchDir &dir, const std::string &raw,
                                    const std::string &charset) {
    // `raw` must not be empty, as raw.size() - 1 would wrap around.
    msgbase::Base base;
    EXPECT_EQ(msgbase::Create(dir / "raw", &base), Status::Ok);
    uint32_t number = 0;
    EXPECT_EQ(msgbase::Append(base, Echo("W", "S", std::string(raw.size() - 1, 'x')), &number),
              Status::Ok);
    // The whole text file is replaced, which works because this message is the only one in the
    // base.
    WriteFile(dir / "raw.jdt", raw);
    std::string jhr = ReadFile(dir / "raw.jhr");
    // The charset is changed in place inside the stored header, so the new text must be just as
    // long, 13 characters: "CHRS: UTF-8 4" fits as it is, "NOCHARSET" gets four spaces. A longer
    // name would be cut by resize. If the header did not hold this kludge, replace would throw.
    const std::string kludge = "CHRS: CP437 2";
    std::string named = charset.empty() ? "NOCHARSET" : "CHRS: " + charset;
    named.resize(kludge.size(), ' ');
    jhr.replace(jhr.find(kludge), kludge.size(), named);
    WriteFile(dir / "raw.jhr", jhr);
    msgbase::Message m;
    // Read only after both files are rewritten, so the message carries the new charset.
    EXPECT_EQ(msgbase::Read(base, number, &m), Status::Ok);
    return m;
}

TEST(StreamDisplayText, ItsPiecesMakeTheDisplayLinesWhateverTheirSize) {
    constexpr size_t kPiece = 65536;
    // The lengths put a bound at the byte that matters: 65535 letters and a CR fill 65536 bytes
    // and leave the LF to the next piece, and in the UTF-8 case 0xC3 and 0xBC are parted the same
    // way yet must give the single byte 0x81. The line of 200000 bytes needs at least four pieces,
    // since none may be larger than kPiece.
    const struct {
        const char *name;
        std::string raw;
        const char *charset;
        Lines expected;
    } cases[] = {
        {"CR LF across the end of a piece read", std::string(kPiece - 1, 'a') + "\r\nnext\r",
         "CP437 2", {std::string(kPiece - 1, 'a'), "next"}},
        {"a line of 200000 bytes", std::string(200000, 'b') + "\r", "CP437 2",
         {std::string(200000, 'b')}},
        {"a UTF-8 character across the end of a piece", std::string(kPiece - 1, 'c') +
         "\xC3\xBC" "d\r", "UTF-8 4", {std::string(kPiece - 1, 'c') + "\x81" "d"}},
        {"a long kludge line", "x\r\x01" + std::string(70000, 'K') + "\rlast\r", "CP437 2",
         {"x", "last"}},
        {"a NUL in the second piece", std::string(70000, 'e') + "\rf" + std::string(1, '\0') +
         "rest\r", "CP437 2", {std::string(70000, 'e'), "f"}},
        {"the charset kludge far into the text", std::string(70000, 'g') +
         "\r\x01" "CHRS: LATIN-1 2\rK\xF6ln\r", "", {std::string(70000, 'g'), "K\x94ln"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        msgbase::Message m = MessageWithRawText(dir, c.raw, c.charset);
        msgbase::Base base;
        ASSERT_EQ(msgbase::Open(dir / "raw", msgbase::Mode::Read, &base), Status::Ok);
        Lines lines;
        std::string line;
        size_t largest = 0;
        // The sink joins pieces until `line_end` marks the last one of a line, and returns true to
        // go on.
        ASSERT_EQ(msgbase::StreamDisplayText(base, m,
                                             [&](std::string_view piece, bool line_end) {
                                                 largest = std::max(largest, piece.size());
                                                 line += piece;
                                                 if (line_end) lines.push_back(line), line.clear();
                                                 return true;
                                             }),
                  Status::Ok)
            << base.error;
        // Anything left here would be a last line handed on without its end mark.
        EXPECT_TRUE(line.empty());
        EXPECT_EQ(lines, c.expected);
        // The function that takes the whole text at once must agree with the one that works in
        // pieces.
        EXPECT_EQ(msgbase::DisplayLines(c.raw, c.charset), c.expected);
        EXPECT_LE(largest, kPiece);
    }
}

TEST(StreamDisplayText, TheSinkMayStopIt) {
    ScratchDir dir;
    msgbase::Message m = MessageWithRawText(dir, "one\rtwo\rthree\r", "CP437 2");
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(dir / "raw", msgbase::Mode::Read, &base), Status::Ok);
    Lines seen;
    // The sink returns true after "one" and false after "two", when `seen` holds two, so "three"
    // is not handed on. Stopping early is no error: the status is still Ok.
    EXPECT_EQ(msgbase::StreamDisplayText(base, m,
                                         [&seen](std::string_view piece, bool) {
                                             seen.emplace_back(piece);
                                             return seen.size() < 2;
                                         }),
              Status::Ok);
    EXPECT_EQ(seen, (Lines{"one", "two"}));
}

TEST(DisplayText, ABigTextIsHandedOnInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory: the peak means nothing here";
#endif
    ScratchDir dir;
    constexpr size_t kLines = 240000;  // 24 MB of text
    {
        // The block drops the base and the 24 MB string before the fork, so the child does not
        // start with them.
        msgbase::Base base;
        ASSERT_EQ(msgbase::Create(dir / "big", &base), Status::Ok);
        std::string text;
        // 99 letters and a CR make 100 bytes a line, 24000000 in all.
        for (size_t i = 0; i < kLines; ++i) text += std::string(99, 'a' + i % 26) + "\r";
        uint32_t number = 0;
        ASSERT_EQ(msgbase::Append(base, Echo("W", "Big", text), &number), Status::Ok);
    }
    const std::string file = dir / "MSGTMP";
    // A process of its own is measured, because building the text has already raised the peak of
    // this one. The child leaves by _exit, so neither the destructor of `dir` nor the test
    // framework's exit work runs twice.
    const pid_t child = fork();
    if (child == 0) {  // measured alone: how far the peak grows while the text is written
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        msgbase::Base base;
        msgbase::Message m;
        std::FILE *out = std::fopen(file.c_str(), "wb");
        // A failed write returns false and stops the stream, which still reports Ok; the file size
        // compared at the end would show the loss.
        const auto write = [out](std::string_view piece, bool line_end) {
            return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size() &&
                   (!line_end || std::fputc('\n', out) != EOF);
        };
        // `out` is tested first, so the sink is not run without a file. fclose counts too, since
        // the last buffered bytes are written there and _exit would not flush them.
        if (out == nullptr ||
            msgbase::Open(dir / "big", msgbase::Mode::Read, &base) != Status::Ok ||
            msgbase::Read(base, 1, &m) != Status::Ok ||
            msgbase::StreamDisplayText(base, m, write) != Status::Ok || std::fclose(out) != 0)
            _exit(2);
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is in KiB on Linux, so 8 * 1024 is 8 MiB, a third of the text: holding the
        // whole text in memory would go past it.
        _exit(after.ru_maxrss - before.ru_maxrss > 8 * 1024 ? 1 : 0);  // KiB
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exit code exists only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: more than 8 MiB for a 24 MB text; 2: it failed";
    // Each line is 99 letters and the newline the sink adds in place of the CR, so the file is as
    // long as the text.
    EXPECT_EQ(fs::file_size(file), kLines * 100);
}

} // namespace
