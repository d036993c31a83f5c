// mime.cpp - encoded words and transfer encodings (see mime.h).
#include "pexhost/nntp/mime.h"

#include <sodium.h>

#include <algorithm>

#include "pexhost/codepage/cp437.h"
#include "pexhost/common/text.h"

namespace nntp {
namespace {

// UTF-8 bytes an encoded word holds: 39 bytes are 52 of base64, a word of 64 characters.
constexpr size_t kWordBytes = 39;
// These 10 characters, 52 of base64 and the closing "?=" make the 64, within the 75 that the
// standard allows an encoded word.
constexpr std::string_view kWordStart = "=?UTF-8?B?";

// Text containing "=?" counts as not printable although it is ASCII: sent plainly, a newsreader
// could take it for an encoded word and decode it. Line ends and other control characters fail
// too, so such text is sent encoded and cannot break the header. Empty text passes.
bool PrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; }) &&
           text.find("=?") == std::string_view::npos;
}

// Where a piece of at most `most` bytes from `at` may end without splitting a UTF-8 character.
size_t PieceEnd(std::string_view text, size_t at, size_t most) {
    size_t end = std::min(text.size(), at + most);
    const auto continues = [&](size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    // If `end` falls on a continuation byte, it moves back to the start of that character: with a
    // two-byte character at offsets 38 and 39 of the piece, the end goes from 39 to 38, and the
    // character opens the next word. At the end of the text there is no byte to look at.
    while (end > at && end < text.size() && continues(end)) {
        --end;
    }
    // Malformed input made up of continuation bytes would take `end` all the way back to `at`; the
    // full piece is used then, since an empty one would keep EncodedWords from ever advancing.
    return end > at ? end : std::min(text.size(), at + most);
}

std::string EncodedWords(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const size_t end = PieceEnd(utf8, at, kWordBytes);
        const std::string_view piece = utf8.substr(at, end - at);
        // The length includes sodium's terminating zero, 53 for a full piece of 39 bytes; the
        // string is cut at that zero afterwards.
        std::string base64(sodium_base64_ENCODED_LEN(piece.size(), sodium_base64_VARIANT_ORIGINAL),
                           '\0');
        sodium_bin2base64(base64.data(), base64.size(),
                          reinterpret_cast<const unsigned char *>(piece.data()), piece.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        base64.resize(base64.find('\0'));
        // A line break and a blank fold the header between words. Readers drop blanks between two
        // encoded words, so the fold adds nothing to the text.
        if (!out.empty()) out += "\r\n ";
        out += kWordStart;
        out += base64;
        out += "?=";
        at = end;
    }
    return out;
}

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    // A Latin-1 byte is its own code point, so 0xE9 is U+00E9. The cast keeps bytes above 127 from
    // turning negative.
    for (char c : text) codepage::AppendUtf8(static_cast<unsigned char>(c), out);
    return out;
}

// Lower-case digits are accepted as well, since this reads what other programs have written.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The encoded word's text decoded into UTF-8 ("=?charset?B|Q?text?="); false when it is not
// one this server reads.
bool DecodeWord(std::string_view word, std::string *out) {
    // Eight characters are the least a word can have: both markers, one character of charset, the
    // encoding letter and the two "?" around it. The bound also keeps the opening and closing
    // markers from overlapping.
    if (!word.starts_with("=?") || !word.ends_with("?=") || word.size() < 8) return false;
    const std::string_view inner = word.substr(2, word.size() - 4);
    const size_t first = inner.find('?');
    // The encoding must be a single letter, so the next "?" has to stand exactly two places after
    // the first.
    if (first == std::string_view::npos || first + 2 >= inner.size() || inner[first + 2] != '?') {
        return false;
    }
    // A language may follow the charset after a star; "utf-8*en" is read as "utf-8".
    std::string charset = common::AsciiLower(inner.substr(0, inner.find_first_of("*?")));
    // Setting this bit turns an upper-case ASCII letter into lower case, so "B" and "b" are
    // treated alike.
    const char encoding = static_cast<char>(inner[first + 1] | 0x20);
    const std::string_view text = inner.substr(first + 3);
    std::string bytes;
    if (encoding == 'b') {
        if (!DecodeBase64(text, &bytes)) return false;
    } else if (encoding == 'q') {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '_') {
                // In this encoding "_" stands for a blank. A "=" without two hex digits after it
                // does not fail the word but is kept as a plain character.
                bytes += ' ';
            } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                       HexValue(text[i + 2]) >= 0) {
                bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
            } else {
                bytes += text[i];
            }
        }
    } else {
        return false;
    }
    if (charset == "utf-8" || charset == "us-ascii") {
        *out = std::move(bytes);
    } else if (charset == "iso-8859-1" || charset == "latin1") {
        *out = Latin1ToUtf8(bytes);
    } else {
        // The bytes of an unknown charset cannot be converted, so the word is refused and
        // DecodedHeaderText shows it as it was written.
        return false;
    }
    return true;
}

// Past the "?=" of the encoded word that starts at `start` (its three inner '?' found first);
// npos when none ends there.
size_t WordEnd(std::string_view value, size_t start) {
    // Searching for "?=" straight away would end too early when the text begins with an escape: in
    // "=?utf-8?Q?=41?=" the first "?=" is the one before "41". Stepping over the charset and the
    // encoding first leads to the real end.
    const size_t charset_end = value.find('?', start + 2);
    if (charset_end == std::string_view::npos) return charset_end;
    const size_t encoding_end = value.find('?', charset_end + 1);
    if (encoding_end == std::string_view::npos) return encoding_end;
    const size_t close = value.find("?=", encoding_end + 1);
    return close == std::string_view::npos ? close : close + 2;
}

}  // namespace

std::string HeaderText(std::string_view utf8) {
    return PrintableAscii(utf8) ? std::string(utf8) : EncodedWords(utf8);
}

std::string DisplayName(std::string_view utf8) {
    // An encoded word is not recognised inside quotes, so a name is either encoded or quoted, not
    // both.
    if (!PrintableAscii(utf8)) return EncodedWords(utf8);
    std::string quoted = "\"";
    for (char c : utf8) {
        // A quote or backslash would otherwise end the quoted name early or swallow the next
        // character.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Unfolded(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Only the line end is taken out; the blank that begins a continuation line stays and
        // separates the words: "a", a line end and " b" become "a b".
        if (c == '\r' || c == '\n') continue;
        out += c == '\t' ? ' ' : c;
    }
    return out;
}

std::string DecodedHeaderText(std::string_view value) {
    std::string out;
    bool after_word = false;  // blanks between two encoded words are dropped
    size_t at = 0;
    while (at < value.size()) {
        const size_t start = value.find("=?", at);
        const size_t close = start == std::string_view::npos ? start : WordEnd(value, start);
        if (close == std::string_view::npos) {
            // With no complete encoded word left, the rest is taken over literally, an unfinished
            // "=?" included.
            out.append(value.substr(at));
            break;
        }
        const std::string_view before = value.substr(at, start - at);
        const std::string_view word = value.substr(start, close - start);
        const bool blank_only = before.find_first_not_of(" \t\r\n") == std::string_view::npos;
        std::string decoded;
        if (DecodeWord(word, &decoded)) {
            // Two words with "A" and "B" and a blank between them give "AB", while a blank between
            // a word and plain text is kept.
            if (!(after_word && blank_only)) out.append(before);
            out += decoded;
            after_word = true;
        } else {
            // A word that cannot be decoded counts as plain text, so the blanks before it stay,
            // and after_word is reset to keep those behind it too.
            out.append(before);
            out.append(word);
            after_word = false;
        }
        at = close;
    }
    return out;
}

bool DecodeBase64(std::string_view text, std::string *out) {
    // Four characters hold three bytes; the three extra cover the remainder of the division, so 10
    // characters get room for 9. Line ends and blanks in the text just leave some of it unused,
    // and the length sodium reports sets the final size.
    out->assign(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out->data()), out->size(), text.data(),
                          text.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        // Nothing half decoded is handed out: on failure the output is empty.
        out->clear();
        return false;
    }
    out->resize(length);
    return true;
}

void DecodeQuotedPrintable(std::string_view text, std::string *out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            *out += c;
            continue;
        }
        // "=" at a line's end (blanks may follow it) joins the line to the next one.
        size_t next = i + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        if (next < text.size() && (text[next] == '\r' || text[next] == '\n')) {
            if (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ++next;
            // `i` is left on the last character of the line end, with CR LF taken as one, and the
            // loop's step goes on to the next line.
            i = next;
            continue;
        }
        // A "=" followed by nothing but blanks up to the end of the text is a join with no next
        // line, so it is dropped together with them.
        if (next == text.size()) break;
        // The digits must stand directly after the "=": "=41" gives "A". The bound is checked
        // first so that neither digit is read past the end.
        if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            *out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
            continue;
        }
        *out += c;  // a stray "=" stays as it is
    }
}

}  // namespace nntp
