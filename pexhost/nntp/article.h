// article.h - a message of an area as a newsreader is given it: its headers, its body, its
// overview line.
//
// Headers: Path (the board's name, then "not-for-mail"), From (the sender's name and the FidoNet
// address he wrote from, as a mailbox: "Ann Able" <Ann.Able@f17.n9090.z2.fidonet>, a point as
// "p1." before it), Newsgroups, Subject, Date (as written, in the zone its TZUTC kludge gives,
// else "-0000": unknown), Message-ID and References (message_id.h; the chain of replies up to
// kMostReferences ancestors in the area, the oldest first, beginning with the Message-ID of the
// REPLY kludge of the oldest one found when it names one), X-FTN-To (the addressee), the MIME
// headers of a UTF-8 text, then each control line of the message as an X-FTN- header: the
// kludges the base keeps apart (MSGID, REPLY, PID, Via, SEEN-BY, PATH, FLAGS, TZUTC, and the
// others by their own names) in stored order, then those inside the text. Header fields hold no
// control bytes (they are blanks), texts outside ASCII as encoded words (mime.h).
// Body: the text converted to UTF-8 (msgbase::StreamUtf8Text) without its kludge lines, each
// line through the safe-terminal filter, as the board's readers get it; tear and origin lines
// stay where they are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace nntp {

inline constexpr int kMostReferences = 10;

// A message as the article is made of it: its area's base, open for reading.
struct ArticleSource {
    const config::System &system;
    const config::Area &area;
    msgbase::Base &base;
    const msgbase::Message &message;
};

struct HeaderLine {
    std::string name;
    std::string value;  // ASCII; a long one folded (CR LF and a blank)
};

// The headers; with `kludges` also the X-FTN- lines of the control lines (reading the text).
// Error: the base could not be read (base.error).
msgbase::Status ArticleHeaders(const ArticleSource &source, bool kludges,
                               std::vector<HeaderLine> *headers);

enum class Part { Whole, Head, Body };
// The article's lines, each whole or in pieces (line_end with its last piece), without line
// ends: head, the empty line and the body for Whole.
using ArticleSink = std::function<void(std::string_view piece, bool line_end)>;
msgbase::Status WriteArticle(const ArticleSource &source, Part part, const ArticleSink &sink);

// The size of the whole article (CR LF counted as two bytes) and its body's lines.
struct ArticleSize {
    uint64_t bytes = 0;
    uint64_t lines = 0;
};
msgbase::Status MeasureArticle(const ArticleSource &source, ArticleSize *size);

// The fields of the overview line after the number: Subject, From, Date, Message-ID,
// References, :bytes, :lines, separated by tabs.
msgbase::Status OverviewFields(const ArticleSource &source, std::string *fields);

// The board's name in the Path header: [news] path_host, else its address as a domain.
std::string PathHost(const config::System &system);

}  // namespace nntp
