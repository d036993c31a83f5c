// lookup.cpp - the article a Message-ID names (see lookup.h).
#include "pexhost/nntp/lookup.h"

#include "pexhost/nntp/groups.h"
#include "pexhost/nntp/message_id.h"

namespace nntp {
namespace {

bool Names(const NewsState &state, const IdTarget &target, std::string_view id,
           const config::Area &area, const msgbase::Message &message) {
    // A hash cannot be turned back into its MSGID, so for the Compare kind the message's own
    // Message-ID is built and the whole text compared. Messages without a MSGID are skipped there,
    // as they get the board's form, not a hashed one.
    if (target.kind == IdTarget::Kind::Msgid) return message.msgid == target.msgid;
    return !message.msgid.empty() && MessageId(state.system, area, message) == id;
}

// The article in one area's base; false when it holds none.
bool FindIn(const NewsState &state, const IdTarget &target, std::string_view id,
            const config::Area &area, FoundArticle *found) {
    // found->base is reused from area to area, so after a failed search it may still hold the last
    // one tried.
    if (!MayReadGroup(state, area) || OpenGroup(area, &found->base) != msgbase::Status::Ok) {
        return false;
    }
    msgbase::Message &message = found->message;
    if (target.kind == IdTarget::Kind::Board) {
        // A message with a MSGID goes by that one, so the board's form does not name it. The date
        // catches a renumbered base, where the same number may now belong to another message.
        return ReadArticle(state, found->base, target.number, &message) == msgbase::Status::Ok &&
               message.msgid.empty() && message.date_written == target.date_written;
    }
    for (msgbase::Status status = FirstArticle(state, found->base, UINT32_MAX, -1, &message);
         status == msgbase::Status::Ok;
         status = NextArticle(state, found->base, message.number, -1, &message)) {
        if (Names(state, target, id, area, message)) return true;
    }
    return false;
}

}  // namespace

bool FindArticleById(const NewsState &state, std::string_view id, const config::Area *first,
                     FoundArticle *found) {
    const IdTarget target = ParseMessageId(id);
    if (target.kind == IdTarget::Kind::None) return false;
    if (target.kind == IdTarget::Kind::Board) {
        const config::Area *area = config::FindArea(state.system, target.area);
        // The area is set before the search, so after a false result it may be filled in; callers
        // must go by the return value.
        found->area = area;
        return area != nullptr && FindIn(state, target, id, *area, found);
    }
    if (first != nullptr && FindIn(state, target, id, *first, found)) {
        found->area = first;
        return true;
    }
    for (const config::Area &area : state.system.areas) {
        // The area already searched is recognised by its address, so `first` has to point into
        // state.system.areas; a copy would be searched twice.
        if (&area == first || !FindIn(state, target, id, area, found)) continue;
        found->area = &area;
        return true;
    }
    return false;
}

}  // namespace nntp
