// overview_commands.cpp - OVER and XOVER (the overview lines), HDR and XHDR (one header of each
// article): for a range of the selected group, the current article, or a Message-ID.
//
// A listing is streamed: one article read at a time, its line sent, so that an overview of any
// size takes the memory of one article. An article that cannot be read is left out (logged).
#include "pexhost/common/text.h"
#include "pexhost/nntp/article.h"
#include "pexhost/nntp/commands.h"
#include "pexhost/nntp/groups.h"
#include "pexhost/nntp/lookup.h"
#include "pexhost/nntp/mime.h"
#include "pexhost/nntp/ranges.h"

namespace nntp {
namespace {

// The line of one article after its number: the overview fields, or one header's value.
using LineOf = bool (*)(const ArticleSource &source, std::string_view field, std::string *line);

bool OverviewLine(const ArticleSource &source, std::string_view, std::string *line) {
    return OverviewFields(source, line) == msgbase::Status::Ok;
}

bool HeaderValue(const ArticleSource &source, std::string_view field, std::string *line) {
    line->clear();
    if (common::EqualNoCase(field, ":bytes") || common::EqualNoCase(field, ":lines")) {
        ArticleSize size;
        if (MeasureArticle(source, &size) != msgbase::Status::Ok) return false;
        *line = std::to_string(common::EqualNoCase(field, ":bytes") ? size.bytes : size.lines);
        return true;
    }
    const bool kludge = field.size() > 6 && common::EqualNoCase(field.substr(0, 6), "X-FTN-");
    std::vector<HeaderLine> headers;
    if (ArticleHeaders(source, kludge, &headers) != msgbase::Status::Ok) return false;
    for (const HeaderLine &header : headers) {
        if (common::EqualNoCase(header.name, field)) {
            *line = Unfolded(header.value);
            break;
        }
    }
    return true;
}

void SendLine(NewsState &state, uint32_t number, const ArticleSource &source,
              std::string_view field, LineOf line_of, char separator) {
    std::string line;
    if (!line_of(source, field, &line)) {
        NewsLog(state, "Message " + std::to_string(source.message.number) + " of area " +
                           std::to_string(source.area.number) +
                           " is left out of a listing: " + source.base.error);
        return;
    }
    state.out.DataLine(std::to_string(number) + separator + line);
}

// The listing of OVER or HDR for `target` (a range, empty for the current article, or a
// Message-ID).
void Listing(NewsState &state, std::string_view target, const Response &response,
             std::string_view field, LineOf line_of, char separator) {
    if (target.starts_with("<")) {
        FoundArticle found;
        if (!FindArticleById(state, target, state.group, &found)) {
            state.out.Status(kNoSuchId);
            return;
        }
        state.out.Status(response);
        SendLine(state, 0, {state.system, *found.area, found.base, found.message}, field, line_of,
                 separator);
        state.out.EndData();
        return;
    }
    Range range{state.article, state.article};
    if (!target.empty() && !ParseRange(target, &range)) {
        state.out.Status(kSyntaxError);
        return;
    }
    msgbase::Base base;
    if (!OpenSelectedGroup(state, &base)) return;
    if (target.empty() && state.article == 0) {
        state.out.Status(kNoCurrentArticle);
        return;
    }
    msgbase::Message message;
    msgbase::Status status = FirstArticle(state, base, range.low, 1, &message);
    if (status == msgbase::Status::Error) {
        state.out.Status(kFault);
        return;
    }
    if (status != msgbase::Status::Ok || message.number > range.high) {
        state.out.Status(target.empty() ? kNoCurrentArticle : kNoArticlesInRange);
        return;
    }
    state.out.Status(response);
    for (; status == msgbase::Status::Ok && message.number <= range.high && state.out.ok();
         status = NextArticle(state, base, message.number, 1, &message)) {
        SendLine(state, message.number, {state.system, *state.group, base, message}, field,
                 line_of, separator);
    }
    state.out.EndData();
}

}  // namespace

void Over(NewsState &state, const Arguments &arguments) {
    Listing(state, arguments.empty() ? std::string_view() : arguments[0], kOverviewFollows, {},
            OverviewLine, '\t');
}

void XOver(NewsState &state, const Arguments &arguments) { Over(state, arguments); }

void Hdr(NewsState &state, const Arguments &arguments) {
    Listing(state, arguments.size() > 1 ? arguments[1] : std::string_view(), kHeadersFollow,
            arguments[0], HeaderValue, ' ');
}

void XHdr(NewsState &state, const Arguments &arguments) {
    Listing(state, arguments.size() > 1 ? arguments[1] : std::string_view(), kXhdrFollows,
            arguments[0], HeaderValue, ' ');
}

}  // namespace nntp
