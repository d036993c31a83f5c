// post_data.cpp - parsing menu function 27's data text (see post_data.h).
#include "pexhost/menu/post_data.h"

#include <cctype>
#include <charconv>

namespace menu {
namespace {

constexpr int kHighestArea = 65535;

bool Blank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(std::string_view text, size_t *at) {
    while (*at < text.size() && Blank(text[*at])) ++*at;
}

// A word up to the next blank.
std::string_view Word(std::string_view text, size_t *at) {
    // The result is a view into text, so it lasts only as long as the text does. It is empty when
    // *at is at the end or on a blank.
    const size_t start = *at;
    while (*at < text.size() && !Blank(text[*at])) ++*at;
    return text.substr(start, *at - start);
}

// A switch's value at *at: quoted, or a word.
std::string Value(std::string_view text, size_t *at) {
    if (*at < text.size() && text[*at] == '"') {
        const size_t start = *at + 1;
        // A missing closing quote is accepted: the value then runs to the end of the text and *at
        // stops there.
        const size_t end = text.find('"', start);
        *at = end == std::string_view::npos ? text.size() : end + 1;
        return std::string(text.substr(start, (end == std::string_view::npos ? text.size() : end) -
                                                  start));
    }
    return std::string(Word(text, at));
}

}  // namespace

bool ParsePostData(std::string_view text, PostData *data, std::string *error) {
    *data = PostData{};
    size_t at = 0;
    SkipBlanks(text, &at);
    const std::string_view number = Word(text, &at);
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(),
                                                data->area);
    // The whole word has to be the number: "12x" leaves end before the x and fails. from_chars
    // takes a minus sign, so "-5" parses and is turned away by the range check instead.
    if (number.empty() || failure != std::errc() || end != number.data() + number.size() ||
        data->area < 1 || data->area > kHighestArea) {
        *error = "the data text names no message area";
        return false;
    }
    // SkipBlanks leaves *at on a non-blank, so Word or the switch branch moves on by at least one
    // character and the loop ends.
    for (SkipBlanks(text, &at); at < text.size(); SkipBlanks(text, &at)) {
        // "/T=" as the last three characters still counts as a switch; its value is empty, which
        // PostMessageFunction treats like no value.
        const bool is_switch = text[at] == '/' && at + 2 < text.size() &&
                               std::isalpha(static_cast<unsigned char>(text[at + 1])) &&
                               text[at + 2] == '=';
        if (!is_switch) {
            Word(text, &at);
            continue;
        }
        const int letter = std::toupper(static_cast<unsigned char>(text[at + 1]));
        at += 3;
        // The value is read before the letter is looked at, so an unknown switch takes its quoted
        // text along: /X="a /T=b" sets no addressee.
        std::string value = Value(text, &at);
        if (letter == 'T') {
            data->to = std::move(value);
        } else if (letter == 'S') {
            data->subject = std::move(value);
        } else if (letter == 'N') {
            msgbase::Address address;
            if (!msgbase::ParseAddress(value, &address)) {
                *error = "'/N=" + value + "' is not a FidoNet address";
                return false;
            }
            data->destination = address;
        }
    }
    return true;
}

}  // namespace menu
