// groups.cpp - areas as newsgroups for the peer (see groups.h).
#include "pexhost/nntp/groups.h"

#include <algorithm>

#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/posting.h"
#include "pexhost/mail/visibility.h"

namespace nntp {
namespace {

// How long a walk's steps trust the last look at the base's header info.
constexpr int kWalkTrustMs = 50;

// A group without a base yet is left unopened by OpenGroup.
bool IsOpen(const msgbase::Base &base) { return base.jhr >= 0; }

}  // namespace

// A login replaces the guest list instead of adding to it: once logged_in is set, guest_areas is
// not looked at, so an area open to guests can disappear for a user whose own rights do not cover
// it.
bool MayReadGroup(const NewsState &state, const config::Area &area) {
    if (state.logged_in) return mail::MayRead(state.user, area);
    const std::vector<int> &guests = state.system.news.guest_areas;
    return std::find(guests.begin(), guests.end(), area.number) != guests.end();
}

// Reading is required as well as writing, so a group the peer cannot see is not offered for
// posting either.
bool MayPostGroup(const NewsState &state, const config::Area &area) {
    return state.logged_in && area.kind != config::AreaKind::Netmail &&
           mail::MayRead(state.user, area) && mail::MayWrite(state.user, area);
}

bool ReadsAnyGroup(const NewsState &state) {
    // An empty area list gives false, as any_of does on an empty range.
    return std::any_of(state.system.areas.begin(), state.system.areas.end(),
                       [&](const config::Area &area) { return MayReadGroup(state, area); });
}

const config::Area *FindGroup(const NewsState &state, std::string_view name) {
    for (const config::Area &area : state.system.areas) {
        // The name is compared byte for byte, case included. A group the peer may not read gives
        // the same nullptr as a name that does not exist, and where two areas share a name the
        // first readable one wins. The pointer leads into state.system.areas, so it lasts as long
        // as that list is left alone.
        if (area.newsgroup == name && MayReadGroup(state, area)) return &area;
    }
    return nullptr;
}

msgbase::Status OpenGroup(const config::Area &area, msgbase::Base *base) {
    if (!mail::BaseExists(area)) {  // no post yet: an empty group
        // The caller may hand in a base still open from another area, as a search through several
        // groups does. Closing it keeps the old area's messages from being taken for this one's.
        msgbase::Close(base);
        return msgbase::Status::Ok;
    }
    const msgbase::Status status =
        msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, base);
    base->walk_trust_ms = kWalkTrustMs;
    return status;
}

msgbase::Status NextArticle(const NewsState &state, msgbase::Base &base, uint32_t after,
                            int direction, msgbase::Message *message) {
    if (!IsOpen(base)) return msgbase::Status::NotFound;
    msgbase::Status status = msgbase::Next(base, after, direction, message);
    // Each step goes on from the message just rejected, not from `after`, or the walk would meet
    // the same hidden message again. When the walk ends, *message may still hold a hidden one, so
    // callers must go by the status.
    while (status == msgbase::Status::Ok && !mail::MaySee(state.system, state.user, *message)) {
        status = msgbase::Next(base, message->number, direction, message);
    }
    return status;
}

msgbase::Status FirstArticle(const NewsState &state, msgbase::Base &base, int64_t start,
                             int direction, msgbase::Message *message) {
    if (!IsOpen(base)) return msgbase::Status::NotFound;
    // `start` need not be an existing number: 0 with direction 1 begins at the oldest article,
    // UINT32_MAX with -1 at the newest. If the message found there is hidden, NextArticle carries
    // on from it in the same direction.
    const msgbase::Status status = msgbase::First(base, start, direction, message);
    if (status != msgbase::Status::Ok || mail::MaySee(state.system, state.user, *message)) {
        return status;
    }
    return NextArticle(state, base, message->number, direction, message);
}

msgbase::Status ReadArticle(const NewsState &state, msgbase::Base &base, uint32_t number,
                            msgbase::Message *message) {
    if (!IsOpen(base)) return msgbase::Status::NotFound;
    const msgbase::Status status = msgbase::Read(base, number, message);
    if (status == msgbase::Status::Ok && !mail::MaySee(state.system, state.user, *message)) {
        // A hidden message gets the answer of a missing one, so the peer cannot tell that it
        // exists. *message has already been filled by then and must not be used.
        return msgbase::Status::NotFound;
    }
    return status;
}

msgbase::Status Marks(const NewsState &state, msgbase::Base &base, GroupMarks *marks) {
    *marks = GroupMarks{};
    msgbase::Message message;
    msgbase::Status status = FirstArticle(state, base, 0, 1, &message);
    if (status == msgbase::Status::NotFound) {
        // Empty: the high mark is the last number the base has given out.
        const uint64_t last = base.info.base_msg_num + base.records;
        // With base_msg_num 1 and 10 records the sum is 11, so high is 10, low 11 and count 0. A
        // sum of 0 gives high 0 instead of wrapping below zero.
        marks->high = static_cast<uint32_t>(last > 0 ? last - 1 : 0);
        marks->low = marks->high + 1;
        return msgbase::Status::Ok;
    }
    if (status != msgbase::Status::Ok) return status;
    marks->low = message.number;
    // The upper mark needs a walk of its own from the top, because the newest messages may be
    // hidden from this peer.
    status = FirstArticle(state, base, UINT32_MAX, -1, &message);
    if (status != msgbase::Status::Ok) return status;
    marks->high = message.number;
    // The base's count (copied: the header info is packed), at least one, never more than the
    // marks span.
    const uint32_t active = base.info.active_msgs;
    // With marks 5 and 9 the span is 5: 12 active messages are given as 5, and 0 as 1. A single
    // article has low equal to high and a span of 1, so the lower bound of the clamp does not pass
    // the upper one.
    marks->count = std::clamp<uint32_t>(active, 1, marks->high - marks->low + 1);
    return msgbase::Status::Ok;
}

}  // namespace nntp

namespace nntp {

// On false the answer has already been sent, so the caller must return without sending another
// status. An area without a base yet counts as success and leaves the base unopened.
bool OpenGroupAnswering(NewsState &state, const config::Area &area, msgbase::Base *base) {
    if (OpenGroup(area, base) == msgbase::Status::Ok) return true;
    NewsLog(state, "Area " + std::to_string(area.number) + " cannot be read: " + base->error);
    state.out.Status(kFault);
    return false;
}

bool OpenSelectedGroup(NewsState &state, msgbase::Base *base) {
    if (state.group == nullptr) {
        state.out.Status(kNoGroupSelected);
        return false;
    }
    return OpenGroupAnswering(state, *state.group, base);
}

}  // namespace nntp
