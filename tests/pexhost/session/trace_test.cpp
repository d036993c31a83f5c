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

TEST(Trace, Seconds) {
    EXPECT_EQ(FormatSeconds(0), "0.000");
    EXPECT_EQ(FormatSeconds(5), "0.005");
    EXPECT_EQ(FormatSeconds(12345), "12.345");
    EXPECT_EQ(FormatSeconds(300001), "300.001");
}

}  // namespace
}  // namespace session
