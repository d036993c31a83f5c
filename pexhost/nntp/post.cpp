// post.cpp - POST: reading the article, taking it apart, posting it (see post.h).
#include "pexhost/nntp/post.h"

#include <ctime>

#include "pexhost/codepage/cp437.h"
#include "pexhost/common/text.h"
#include "pexhost/ftn/scan.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/nntp/commands.h"
#include "pexhost/nntp/groups.h"
#include "pexhost/nntp/limits.h"
#include "pexhost/nntp/lookup.h"
#include "pexhost/nntp/mime.h"

namespace nntp {
namespace {

// US-ASCII has no entry of its own: its bytes mean the same in UTF-8, so BodyCharset files it
// under Utf8.
enum class Charset { Utf8, Latin1, Cp437 };

// The value of the header `name` (the first one), nullptr when the article has none.
const std::string *Header(const PostedArticle &article, std::string_view name) {
    // The pointer leads into article.headers, so it holds only while the article lives and no
    // header is added to it.
    for (const auto &[key, value] : article.headers) {
        if (common::EqualNoCase(key, name)) return &value;
    }
    return nullptr;
}

// Header values are trimmed and lowered here so that they can be compared with lower-case
// literals.
std::string Lower(std::string_view text) { return common::AsciiLower(common::Trim(text)); }

// The parameter `name` of a Content-Type value ("text/plain; charset=UTF-8"), quotes removed.
std::string Parameter(std::string_view value, std::string_view name) {
    // Each turn takes the piece between one ";" and the next. For "text/plain; charset=UTF-8" `at`
    // is 10 and `next` is npos; the count given to substr is then far too large, and substr cuts
    // it to the end of the value.
    for (size_t at = value.find(';'); at != std::string_view::npos; at = value.find(';', at + 1)) {
        const size_t next = value.find(';', at + 1);
        std::string_view part = common::Trim(value.substr(at + 1, next - at - 1));
        const size_t equals = part.find('=');
        // Only the article's side is lowered, so `name` must be passed in lower case. A piece
        // without "=" is passed over.
        if (equals == std::string_view::npos || Lower(part.substr(0, equals)) != name) continue;
        std::string_view parameter = common::Trim(part.substr(equals + 1));
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (parameter.size() >= 2 && parameter.front() == '"' && parameter.back() == '"') {
            parameter = parameter.substr(1, parameter.size() - 2);
        }
        return std::string(parameter);
    }
    return {};
}

// The body's charset from its Content-Type; false with the refusal when it is not taken.
bool BodyCharset(const PostedArticle &article, Charset *charset, std::string *refusal) {
    const std::string *type = Header(article, "Content-Type");
    *charset = Charset::Utf8;  // unlabelled 8-bit text is UTF-8 these days
    if (type == nullptr) return true;
    // Without a ";" find gives npos and substr takes the whole value. A Content-Type that is
    // present but empty is refused, unlike a missing one.
    if (Lower(std::string_view(*type).substr(0, type->find(';'))) != "text/plain") {
        *refusal = "Only plain text is taken (Content-Type text/plain)";
        return false;
    }
    const std::string name = Lower(Parameter(*type, "charset"));
    // A missing charset parameter comes back from Parameter as an empty string and is treated as
    // UTF-8, which was set above.
    if (name.empty() || name == "utf-8" || name == "us-ascii") return true;
    if (name == "iso-8859-1" || name == "latin1") {
        *charset = Charset::Latin1;
    } else if (name == "cp437" || name == "ibm437") {
        *charset = Charset::Cp437;
    } else {
        *refusal = "The charset " + name + " is not taken: send UTF-8";
        return false;
    }
    return true;
}

// The body with its transfer encoding undone; false with the refusal when it is not taken.
bool DecodedBody(const PostedArticle &article, std::string *body, std::string *refusal) {
    // An article without the header is handled as 8bit: its body is taken over unchanged.
    const std::string *header = Header(article, "Content-Transfer-Encoding");
    const std::string encoding = header == nullptr ? "8bit" : Lower(*header);
    if (encoding == "7bit" || encoding == "8bit" || encoding == "binary") {
        *body = article.body;
    } else if (encoding == "quoted-printable") {
        DecodeQuotedPrintable(article.body, body);
    } else if (encoding != "base64" || !DecodeBase64(article.body, body)) {
        *refusal = encoding == "base64" ? "The base64 body is broken"
                                        : "The transfer encoding " + encoding + " is not taken";
        return false;
    }
    return true;
}

// Text of the charset as CP437, a character CP437 lacks as "?".
std::string ToCp437(std::string_view text, Charset charset) {
    if (charset == Charset::Cp437) return std::string(text);
    if (charset == Charset::Utf8) return codepage::Utf8ToCp437(text);
    std::string out;
    for (char c : text) {
        // A Latin-1 byte is its own Unicode code point (0xE9 is U+00E9), so it needs no table. The
        // cast matters where char is signed: 0xE9 would otherwise arrive as a negative number.
        const int byte = codepage::UnicodeToCp437(static_cast<unsigned char>(c));
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

// The text's lines ending in LF, every other control byte but tabs left out.
std::string PlainLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Dropping CR turns the CR LF line ends that a decoded base64 body may hold into plain LF.
        // Bytes from 0x80 up pass, being characters in CP437.
        if (byte >= 0x20 ? byte != 0x7F : (c == '\t' || c == '\n')) out += c;
    }
    return out;
}

bool HasControl(std::string_view text) {
    // Tabs and line ends count as control characters here, unlike in PlainLines. The cast keeps
    // UTF-8 bytes above 0x7F from looking negative and so below 0x20.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// The one group of Newsgroups; nullptr with the refusal when it is not one the caller posts to.
const config::Area *PostGroup(const NewsState &state, const PostedArticle &article,
                              std::string *refusal) {
    const std::string *groups = Header(article, "Newsgroups");
    if (groups == nullptr || common::Trim(*groups).empty()) {
        *refusal = "The article has no Newsgroups header";
        return nullptr;
    }
    const std::string name(common::Trim(*groups));
    // A comma means a list of groups, which is refused whole rather than posted to its first
    // group.
    if (name.find(',') != std::string::npos) {
        *refusal = "Post to one newsgroup at a time";
        return nullptr;
    }
    const config::Area *area = FindGroup(state, name);
    if (area == nullptr || !MayPostGroup(state, *area)) {
        *refusal = area == nullptr ? "There is no newsgroup " + name + " here"
                                   : "You may not post to " + name;
        return nullptr;
    }
    return area;
}

// The article the last Message-ID of References names, when the caller may see it.
std::optional<mail::Replied> Answered(const NewsState &state, const PostedArticle &article,
                                      const config::Area &area) {
    const std::string *references = Header(article, "References");
    if (references == nullptr) return std::nullopt;
    // The last "<" is looked for, as the last ID in References is the article answered directly.
    // In "<a@x> <b@y>" start is 6 and end is 10, so the 5 characters "<b@y>" are looked up.
    const size_t start = references->rfind('<');
    // A missing "<" hands its npos on to `end`, so the one test below covers both brackets.
    const size_t end = start == std::string::npos ? start : references->find('>', start);
    if (end == std::string::npos) return std::nullopt;
    FoundArticle found;
    if (!FindArticleById(state, std::string_view(*references).substr(start, end + 1 - start),
                         &area, &found)) {
        return std::nullopt;
    }
    // The area number comes from the article found, not from `area`, since the two may differ.
    return mail::RepliedMessage(found.area->number, found.message);
}

// Reads the article to its closing dot; false when the connection ends first (state.ending,
// and the reason in state.closed_by). *too_big when it is longer than is taken.
bool ReadPosted(NewsState &state, PostedArticle *article, bool *too_big) {
    const size_t body_most = kPostBytesPerCharacter * static_cast<size_t>(state.system.post_limit);
    // Reading goes on past the limits, up to twice their sum, so that an article somewhat too long
    // is read to its dot and can be refused with the connection kept. With limits of 1000 bytes
    // together, up to 2000 are read; beyond that the connection ends.
    const size_t most_read = 2 * (kLongestPostHead + body_most);
    size_t head = 0, total = 0;
    bool in_head = true;
    std::string line;
    for (;;) {
        const Got got = state.read_line(kLongestArticleLine, &line);
        // The 2 stands for the CR LF that read_line takes off; counting it makes empty lines use
        // up the allowance too.
        total += line.size() + 2;
        if (got != Got::Line || total > most_read) {
            // A line that was read properly gets here only by passing most_read, hence Flood; any
            // other result is handed on as it came.
            state.closed_by = got == Got::Line ? Got::Flood : got;
            state.ending = true;
            return false;
        }
        // The closing dot must be tested before the stuffing is undone: a text line of one dot
        // arrives as ".." and becomes "." only below.
        if (line == ".") return true;
        std::string_view text = line;
        if (text.starts_with('.')) text.remove_prefix(1);
        // Only the first empty line divides head from body; later ones are kept in the body as a
        // bare LF.
        if (in_head && text.empty()) {
            in_head = false;
        } else if (in_head) {
            head += text.size() + 2;
            *too_big = *too_big || head > kLongestPostHead;
            const size_t colon = text.find(':');
            // Once the article is too big nothing more of it is stored, which bounds the memory
            // while the rest is read.
            if (*too_big) continue;
            // front() may be called because the branch above has taken the empty line. A folded
            // line keeps its leading blank: "Subject: a" followed by " b" gives "a b".
            if ((text.front() == ' ' || text.front() == '\t') && !article->headers.empty()) {
                article->headers.back().second += std::string(text);
            } else if (colon == 0 || colon == std::string_view::npos ||
                       text.substr(0, colon).find_first_of(" \t") != std::string_view::npos) {
                // The reading still goes on to the closing dot, or the remaining lines would be
                // taken for commands; PreparePost refuses the article afterwards.
                article->head_broken = true;
            } else {
                // The first colon divides, so "Subject: Re: x" gives the value "Re: x".
                article->headers.emplace_back(text.substr(0, colon),
                                              common::Trim(text.substr(colon + 1)));
            }
        } else {
            *too_big = *too_big || article->body.size() + text.size() + 1 > body_most;
            // Lines are joined by LF alone, so each counts one byte more than its text against
            // body_most, not two.
            if (!*too_big) article->body.append(text).push_back('\n');
        }
    }
}

// Sends the final answer to the POST, so the caller must return right after it.
void Refuse(NewsState &state, const std::string &why) {
    NewsLog(state, "Post of " + mail::CallerName(state.user) + " refused: " + why);
    state.out.Status(kPostFailed, why);
}

}  // namespace

PostRequest PreparePost(const NewsState &state, const PostedArticle &article) {
    PostRequest request;
    // The helpers write their reason straight into the request, so each early return below carries
    // it; Post takes an empty refusal as consent.
    std::string &refusal = request.refusal;
    if (article.head_broken) {
        refusal = "A line of the article's head is no header";
        return request;
    }
    if (Header(article, "Control") != nullptr) {
        refusal = "Control messages are not taken";
        return request;
    }
    request.area = PostGroup(state, article, &refusal);
    if (request.area == nullptr) return request;
    const std::string *subject = Header(article, "Subject");
    const std::string decoded = subject == nullptr ? "" : DecodedHeaderText(*subject);
    // The check needs the decoded text: an encoded word can carry a CR LF that is not visible in
    // the header as sent.
    if (HasControl(decoded)) {
        refusal = "The Subject holds control characters";
        return request;
    }
    request.post.subject = std::string(common::Trim(codepage::Utf8ToCp437(decoded)));
    // A missing Subject and one of blanks only both end here, since the first was decoded as "".
    if (request.post.subject.empty()) {
        refusal = "The article has no Subject";
        return request;
    }
    Charset charset = Charset::Utf8;
    std::string body;
    if (!BodyCharset(article, &charset, &refusal) || !DecodedBody(article, &body, &refusal)) {
        return request;
    }
    // The order is fixed: the transfer encoding must be undone before the bytes can be read in
    // their charset, and control bytes hidden by base64 show only after that.
    request.post.text = PlainLines(ToCp437(body, charset));
    request.replied = Answered(state, article, *request.area);
    // A follow-up to a private article is private too, as a reply on the line is.
    request.post.is_private = request.replied && request.replied->is_private;
    // Without an article answered, be it for want of References or because the lookup failed, the
    // post is addressed to everyone and no refusal is given.
    request.post.to = request.replied ? request.replied->from : std::string(config::kEveryone);
    return request;
}

void Post(NewsState &state, const Arguments &) {
    const bool anywhere =
        std::any_of(state.system.areas.begin(), state.system.areas.end(),
                    [&](const config::Area &area) { return MayPostGroup(state, area); });
    if (!anywhere) {
        state.out.Status(kPostingNotPermitted);
        return;
    }
    state.out.Status(kSendArticle);
    // Status only collects its line. Without this flush the peer would wait for the go-ahead while
    // ReadPosted waits for the article.
    state.out.Flush();
    PostedArticle article;
    bool too_big = false;
    if (!ReadPosted(state, &article, &too_big)) return;
    // This comes before PreparePost because an article too big was stored only in part.
    if (too_big) {
        Refuse(state, "The article is longer than this board takes");
        return;
    }
    PostRequest request = PreparePost(state, article);
    if (!request.refusal.empty()) {
        Refuse(state, request.refusal);
        return;
    }
    request.post.date_written = msgbase::JamTime(static_cast<int64_t>(std::time(nullptr)));
    const config::Area &area = *request.area;
    // Points into `request`, which must stay alive until PostAs has returned.
    const mail::Replied *replied = request.replied ? &*request.replied : nullptr;
    const mail::PostOutcome outcome =
        mail::PostAs(state.system, area, state.user, request.post, replied);
    switch (outcome.result) {
        // Only Saved leaves the switch for the code below; the other results answer the peer and
        // return.
        case mail::PostOutcome::Result::Saved: break;
        case mail::PostOutcome::Result::NoAccess:
            Refuse(state, "You may not post to " + area.newsgroup);
            return;
        case mail::PostOutcome::Result::TooLong: Refuse(state, outcome.error); return;
        case mail::PostOutcome::Result::NotSaved:
            NewsLog(state, "Post to area " + std::to_string(area.number) + " failed: " +
                               outcome.error);
            // The peer gets a general text; the error itself goes to the log alone.
            state.out.Status(kPostFailed, "The article could not be saved; please try later");
            return;
    }
    // request.replied is read only when the outcome is linked, as it may hold nothing otherwise.
    const std::string reply =
        outcome.linked ? ", a reply to message " + std::to_string(request.replied->number) +
                             " of area " + std::to_string(request.replied->area)
                       : "";
    NewsLog(state, "Posted message " + std::to_string(outcome.number) + " in area " +
                       std::to_string(area.number) + " from " + outcome.message.from + " to " +
                       outcome.message.to + reply);
    state.out.Status(kPosted);
    // The scan runs for saved posts only, and after the answer is set, so its result has no part
    // in what the peer is told.
    ftn::ScanAfterPost(state.system, area);
}

}  // namespace nntp
