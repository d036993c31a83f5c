// article_commands.cpp - ARTICLE, HEAD, BODY and STAT, by number, by Message-ID or the current
// article.
//
// By number (in the selected group) the article becomes the current one; by Message-ID (in any
// group the peer may read) it does not, and the number answered is 0 unless it is in the
// selected group. With [news] lastread = yes an article or body read by a logged-in caller
// moves his lastread (mail::MarkRead); newsreaders keep their own, so by default nothing does.
#include "pexhost/mail/read_marks.h"
#include "pexhost/nntp/article.h"
#include "pexhost/nntp/commands.h"
#include "pexhost/nntp/groups.h"
#include "pexhost/nntp/lookup.h"
#include "pexhost/nntp/message_id.h"
#include "pexhost/nntp/ranges.h"

namespace nntp {
namespace {

// The article the arguments name into *found; false with the answer given when there is none.
bool Target(NewsState &state, const Arguments &arguments, FoundArticle *found,
            uint32_t *number) {
    if (!arguments.empty() && arguments[0].starts_with("<")) {
        if (!FindArticleById(state, arguments[0], state.group, found)) {
            state.out.Status(kNoSuchId);
            return false;
        }
        *number = found->area == state.group ? found->message.number : 0;
        return true;
    }
    uint32_t wanted = state.article;
    if (!arguments.empty() && !ParseNumber(arguments[0], &wanted)) {
        state.out.Status(kSyntaxError);
        return false;
    }
    if (!OpenSelectedGroup(state, &found->base)) return false;
    found->area = state.group;
    const msgbase::Status status =
        wanted == 0 ? msgbase::Status::NotFound
                    : ReadArticle(state, found->base, wanted, &found->message);
    if (status == msgbase::Status::Error) {
        state.out.Status(kFault);
        return false;
    }
    if (status == msgbase::Status::NotFound) {
        state.out.Status(arguments.empty() ? kNoCurrentArticle : kNoSuchNumber);
        return false;
    }
    state.article = wanted;
    *number = wanted;
    return true;
}

// The caller has read the article, when reading moves his lastread on this board.
void MarkRead(NewsState &state, const FoundArticle &found) {
    if (!state.system.news.lastread || !state.logged_in) return;
    std::string problem, error;
    if (mail::MarkRead(*found.area, state.user, found.message, &problem, &error) ==
        msgbase::Status::Error) {
        NewsLog(state, "The lastread of area " + std::to_string(found.area->number) +
                           " was not kept: " + error);
    }
    if (!problem.empty()) NewsLog(state, problem);
}

// One of the four commands: its answer, and the part of the article it sends.
void Answer(NewsState &state, const Arguments &arguments, const Response &response,
            const Part *part) {
    FoundArticle found;
    uint32_t number = 0;
    if (!Target(state, arguments, &found, &number)) return;
    const std::string line =
        std::to_string(number) + " " + MessageId(state.system, *found.area, found.message);
    const size_t mark = state.out.Mark();
    state.out.Status(response, line);
    if (part == nullptr) return;
    const ArticleSource source{state.system, *found.area, found.base, found.message};
    if (WriteArticle(source, *part, [&](std::string_view piece, bool line_end) {
            state.out.DataPiece(piece, line_end);
        }) != msgbase::Status::Ok) {
        NewsLog(state, "Message " + std::to_string(found.message.number) + " of area " +
                           std::to_string(found.area->number) + " cannot be read: " +
                           found.base.error);
        if (state.out.Rewind(mark)) {
            state.out.Status(kFault);
            return;
        }
    }
    state.out.EndData();
    if (*part != Part::Head) MarkRead(state, found);
}

}  // namespace

void ArticleCommand(NewsState &state, const Arguments &arguments) {
    const Part part = Part::Whole;
    Answer(state, arguments, kArticleFollows, &part);
}

void HeadCommand(NewsState &state, const Arguments &arguments) {
    const Part part = Part::Head;
    Answer(state, arguments, kHeadFollows, &part);
}

void BodyCommand(NewsState &state, const Arguments &arguments) {
    const Part part = Part::Body;
    Answer(state, arguments, kBodyFollows, &part);
}

void StatCommand(NewsState &state, const Arguments &arguments) {
    Answer(state, arguments, kArticleExists, nullptr);
}

}  // namespace nntp
