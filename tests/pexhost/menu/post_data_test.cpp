// Menu function 27's data text: area, /T=, /S=, /N=, quoted or single words, in any order.
#include <gtest/gtest.h>

#include "pexhost/menu/post_data.h"

namespace menu {
namespace {

// Feeds data texts to ParsePostData and compares the area, the two names and the address it fills
// in, or the error text when it returns false. The area number must come first; the switches after
// it are optional and may stand in any order.
TEST(PostData, Parsed) {
    // A switch inside quotes is part of the value, so the subject "Re: a /T=trap" leaves the
    // recipient to the later /T=Ann. When /T= comes twice the last one counts, an unclosed quote
    // runs to the end of the text, and unknown switches and loose words are skipped.
    const struct {
        const char *text;
        int area;
        const char *to, *subject;  // nullptr: not given
        msgbase::Address destination;
    } rows[] = {
        {"12", 12, nullptr, nullptr, {}},
        {"  3  ", 3, nullptr, nullptr, {}},
        {"12 /T=\"John Smith\" /S=\"Hello there\"", 12, "John Smith", "Hello there", {}},
        {"12 /N=2:240/5.0 /T=\"John Smith\" /S=\"Hello\"", 12, "John Smith", "Hello",
         {2, 240, 5, 0}},
        {"4 /t=Bob /s=Hi", 4, "Bob", "Hi", {}},
        {"4 /S=\"Re: a /T=trap\" /T=Ann", 4, "Ann", "Re: a /T=trap", {}},
        {"4 /T=\"\" /S=\"x\"", 4, "", "x", {}},
        {"4 /X=ignored /A /T=Ann other words", 4, "Ann", nullptr, {}},
        {"4 /T=Ann /T=Bob", 4, "Bob", nullptr, {}},
        {"4 /S=\"unclosed subject", 4, nullptr, "unclosed subject", {}},
        {"4 /N=1:2/3", 4, nullptr, nullptr, {1, 2, 3, 0}},
    };
    for (const auto &row : rows) {
        PostData data;
        std::string error;
        ASSERT_TRUE(ParsePostData(row.text, &data, &error)) << row.text << ": " << error;
        EXPECT_EQ(data.area, row.area) << row.text;
        // "(none)" keeps a switch that was not given apart from one given empty: /T="" must yield
        // an empty string here.
        EXPECT_EQ(data.to.value_or("(none)"), row.to != nullptr ? row.to : "(none)") << row.text;
        EXPECT_EQ(data.subject.value_or("(none)"), row.subject != nullptr ? row.subject : "(none)")
            << row.text;
        // A missing /N= becomes the default address, which is also what {} in the table stands
        // for.
        EXPECT_EQ(data.destination.value_or(msgbase::Address{}), row.destination) << row.text;
    }
}

TEST(PostData, Refused) {
    // The area must be a whole word and a number in range: "12x" is not read as 12, and 0 and
    // 70000 are refused. With a usable area, a malformed address still fails the whole text, and
    // the error quotes the switch as typed.
    const struct {
        const char *text, *error;
    } rows[] = {
        {"", "the data text names no message area"},
        {"/T=Bob", "the data text names no message area"},
        {"abc", "the data text names no message area"},
        {"0", "the data text names no message area"},
        {"70000", "the data text names no message area"},
        {"12x /T=Bob", "the data text names no message area"},
        {"3 /N=nowhere", "'/N=nowhere' is not a FidoNet address"},
    };
    for (const auto &row : rows) {
        PostData data;
        std::string error;
        EXPECT_FALSE(ParsePostData(row.text, &data, &error)) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
}

}  // namespace
}  // namespace menu
