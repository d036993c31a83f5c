// mime.h - texts in the article format's headers and bodies: encoded words for header texts
// outside printable ASCII, and the transfer encodings a newsreader may post in.
//
// Header texts are UTF-8 here. One that is printable ASCII (and holds no "=?", which would read
// as an encoded word) goes as it is; any other is written as encoded words of UTF-8 in base64,
// each at most 64 characters, on lines of their own joined by CR LF and a blank (a folded header
// line; those who unfold it get the words apart by a blank, which decoding drops).
#pragma once

#include <string>
#include <string_view>

namespace nntp {

// An unstructured header's text (Subject, X-FTN-*).
std::string HeaderText(std::string_view utf8);
// A mailbox's display name: a quoted string when it is printable ASCII, else encoded words.
std::string DisplayName(std::string_view utf8);
// The header line's text with its folding taken out and tabs as blanks (overview and HDR lines).
std::string Unfolded(std::string_view value);

// A header text as a newsreader sent it, its encoded words (of UTF-8, US-ASCII or ISO-8859-1,
// in base64 or quoted-printable) decoded into UTF-8; words of another charset and broken ones
// stay as they were written. Bytes outside ASCII outside encoded words are taken as UTF-8.
std::string DecodedHeaderText(std::string_view value);

// The body of a transfer encoding decoded; false when it is broken.
bool DecodeBase64(std::string_view text, std::string *out);
void DecodeQuotedPrintable(std::string_view text, std::string *out);

}  // namespace nntp
