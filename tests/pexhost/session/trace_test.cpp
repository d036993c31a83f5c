// Quoting of trace and log texts.
#include <gtest/gtest.h>

#include "pexhost/session/trace.h"

namespace session {
namespace {

// Checks how raw CP437 bytes become printable UTF-8 with control bytes in hex, and how
// milliseconds become seconds with three places.
TEST(Trace, Quoting) {
    EXPECT_EQ(TraceQuote("plain"), "\"plain\"");
    EXPECT_EQ(TraceQuote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(TraceQuote("\x01\x1b[0m\n\x7f"), "\"\\x01\\x1B[0m\\x0A\\x7F\"");
    EXPECT_EQ(TraceQuote("\xc4\x84"), "\"\u2500\u00e4\"");
    // LogText escapes neither quote nor backslash: of the two before x0A, one is the input's own.
    EXPECT_EQ(LogText("a\"b\\\n\xc4"), "a\"b\\\\x0A\u2500");
}

// A log text cut to its bound ends after a whole character, never inside a UTF-8 character or
// a \xHH, and then says so.
TEST(Trace, LogTextsWithinABound) {
    const struct {
        const char *name;
        std::string cp437;
        size_t most;
        std::string logged;
    } cases[] = {
        {"fits", "abcdef", 6, "abcdef"},
        {"one byte over", "abcdefghijk", 10, "abcd [cut]"},
        {"a box character is three bytes", "abc\xc4\xc4\xc4\xc4", 11, "abc [cut]"},
        {"its bytes stay together", "ab\xc4\xc4\xc4\xc4\xc4", 12, "ab\u2500 [cut]"},
        {"an escape stays whole", "abc\x1b\x1b\x1b" "def", 12, "abc [cut]"},
        {"room for the mark only", "abcdefghij", 6, " [cut]"},
        {"less room than the mark", "abcdefghij", 3, " [c"},
        {"no room", "abc", 0, ""},
    };
    for (const auto &c : cases) {
        const std::string logged = LogText(c.cp437, c.most);
        EXPECT_EQ(logged, c.logged) << c.name;
        EXPECT_LE(logged.size(), c.most) << c.name;
    }
}

TEST(Trace, Seconds) {
    EXPECT_EQ(FormatSeconds(0), "0.000");
    EXPECT_EQ(FormatSeconds(5), "0.005");
    EXPECT_EQ(FormatSeconds(12345), "12.345");
    EXPECT_EQ(FormatSeconds(300001), "300.001");
}

}  // namespace
}  // namespace session
