// import.cpp - a reply packet checked whole, then posted reply by reply as the caller, without
// the ones posted before (import.h).
#include "pexhost/qwk/import.h"

#include <cstring>
#include <map>

#include "pexhost/common/text.h"
#include "pexhost/config/atomic_file.h"
#include "pexhost/config/offline_rows.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/header_text.h"
#include "pexhost/mail/posting.h"
#include "pexhost/mail/read_marks.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/qwk/packet.h"
#include "pexhost/qwk/qwk_format.h"
#include "pexhost/qwk/reply_packet.h"

namespace qwk {
namespace {

namespace fs = std::filesystem;

// What becomes of a reply, decided before anything is posted.
struct Plan {
    enum class Kind { Post, Control, Killed };
    Kind kind = Kind::Post;
    // Not null in a plan that is kept, since PlanReply refuses a reply without an area; the
    // posting pass relies on that.
    const config::Area *area = nullptr;
    bool packed = true;         // a control message: take the area in, or leave it out
    msgbase::Address dest;      // a netmail's destination
    std::string subject;        // as it is posted
};

std::string Named(const Reply &reply) { return "reply " + std::to_string(reply.index); }

// The message of that number in the area's base; false when it is not there.
bool ReadMessage(const config::Area &area, uint64_t number, msgbase::Message *message) {
    msgbase::Base base;
    // The range is checked before the cast, which would otherwise turn 4294967297 into message 1.
    // A reply without a reference has 0 here and ends the test before the base is opened.
    return number != 0 && number <= 0xFFFFFFFFu &&
           msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) ==
               msgbase::Status::Ok &&
           msgbase::Read(base, static_cast<uint32_t>(number), message) == msgbase::Status::Ok;
}

// A header text as the plug-ins' message record holds it (the mail layer's rules take these).
std::string RecordText(const msgbase::Message &message, const std::string &text) {
    char field[sizeof(PexMessageRecord::from)];
    mail::CopyHeaderText(field, sizeof field, text, message.charset);
    // The length is bounded by the field, so a text that fills it to the last byte needs no NUL.
    return std::string(field, strnlen(field, sizeof field));
}

// A control message to the door: ADD or DROP sent to its control name.
bool IsControl(const Reply &reply, bool *packed) {
    // A reply to the control name with some other subject is no control message and goes on as an
    // ordinary reply; *packed is then left as it was.
    if (!common::EqualNoCase(reply.to, kControlName)) return false;
    const std::string_view subject = common::Trim(reply.subject);
    if (common::EqualNoCase(subject, "ADD")) *packed = true;
    else if (common::EqualNoCase(subject, "DROP")) *packed = false;
    else return false;
    return true;
}

// A netmail's destination and subject: the header's "@zone:net/node", else the sender of the
// message it answers.
bool NetmailPlan(const Reply &reply, const config::Area &area, Plan *plan, std::string *error) {
    // The address is looked for in the header's own subject, since reply.subject may differ from
    // it. A subject that starts with "@" but does not parse falls through to the message answered.
    if (reply.header_subject.starts_with("@") &&
        msgbase::ParseAddress(std::string_view(reply.header_subject).substr(1), &plan->dest)) {
        // When both subjects are the same, the address was all there was, and the netmail is
        // posted with an empty subject; otherwise the other subject is kept.
        plan->subject = reply.subject == reply.header_subject ? std::string() : reply.subject;
        return true;
    }
    msgbase::Message answered;
    // An answered message without an origin address cannot give a destination, so it counts like
    // one that is not there.
    if (ReadMessage(area, reply.reference, &answered) && !answered.orig.Empty()) {
        plan->dest = answered.orig;
        return true;
    }
    *error = Named(reply) + " is a netmail without an address: give it as the subject " +
             "(\"@zone:net/node\") or answer a netmail";
    return false;
}

// What becomes of one reply; false with *error when the board does not take it.
bool PlanReply(const config::System &system, const PexUserRecord &caller, const Reply &reply,
               Plan *plan, std::string *error) {
    plan->area = config::FindArea(system, reply.conference);
    plan->subject = reply.subject;
    if (plan->area == nullptr) {
        *error = Named(reply) + " is for conference " + std::to_string(reply.conference) +
                 ", which is no area of this board";
        return false;
    }
    const config::Area &area = *plan->area;
    // Asked before the checks for writing and size: choosing an area for the packets needs only
    // the right to read it.
    if (IsControl(reply, &plan->packed)) {
        plan->kind = Plan::Kind::Control;
        if (mail::MayRead(caller, area)) return true;
        *error = Named(reply) + " asks for " + area.name + ", which you may not read";
        return false;
    }
    // A reply taken back skips the checks below, so it cannot get the packet refused for its size
    // or for write access. Its conference must still be an area of the board.
    if (reply.killed) {
        plan->kind = Plan::Kind::Killed;
        return true;
    }
    if (!mail::MayWrite(caller, area)) {
        *error = Named(reply) + " is for " + area.name + ", where you may not write";
        return false;
    }
    std::string why;
    if (!mail::PostFits(system, reply.text.size(), &why)) {
        *error = Named(reply) + ": " + why;
        return false;
    }
    if (reply.is_private && area.kind == config::AreaKind::Echomail) {
        *error = Named(reply) + " is private, and " + area.name + " takes public messages only";
        return false;
    }
    // Other kinds of area need no destination and pass here; for netmail, NetmailPlan fills in
    // plan->dest or gives the error.
    return area.kind != config::AreaKind::Netmail || NetmailPlan(reply, area, plan, error);
}

// The message the reply answers, as the mail layer links a reply to it; its addressee completed
// from it when the header cut it.
std::optional<mail::Replied> AnsweredBy(const config::Area &area, mail::LocalPost *post,
                                        const Reply &reply) {
    msgbase::Message message;
    // Not finding the message is no fault: the reply is posted without a link.
    if (!ReadMessage(area, reply.reference, &message)) return std::nullopt;
    mail::Replied replied{area.number,          message.number, RecordText(message, message.from),
                          RecordText(message, message.to), message.msgid, message.date_written};
    // Only a name that fills the header field exactly can have been cut there: a shorter one was
    // complete, and a longer one did not come from the header alone. The sender is tried first, so
    // he wins when both names begin alike.
    if (post->to.size() == kFieldLength) {
        for (const std::string &name : {replied.from, replied.to}) {
            if (name.size() > post->to.size() &&
                common::EqualNoCase(std::string_view(name).substr(0, post->to.size()), post->to)) {
                post->to = name;
                break;
            }
        }
    }
    return replied;
}

// The caller's outcome for an area posted in.
ImportOutcome::Posted &PostedIn(ImportOutcome *outcome, const config::Area *area) {
    for (ImportOutcome::Posted &posted : outcome->areas) {
        if (posted.area == area) return posted;
    }
    // The reference returned points into this vector, so it holds only until the next area is
    // added.
    outcome->areas.push_back({area, 0, {}});
    return outcome->areas.back();
}

// Posts one reply unless it was posted before; false with *error when its base cannot be
// written.
bool PostReply(const config::System &system, const PexUserRecord &caller, config::UserDb &db,
               const Reply &reply, const Plan &plan, int64_t now, ImportOutcome *outcome,
               std::string *error) {
    const int user_id = static_cast<int>(caller.user_id);
    bool posted_before = false;
    // Looked up under the lock ImportReplyPacket holds, so another import cannot post the same
    // reply between this look and the note below.
    if (!config::ReplyPosted(db, user_id, reply.hash, &posted_before)) {
        *error = db.Failure();
        return false;
    }
    // Success, not an error: the import goes on with the next reply, which may be new.
    if (posted_before) {
        ++outcome->duplicates;
        return true;
    }
    mail::LocalPost post;
    // An empty addressee means the message is for everyone.
    post.to = reply.to.empty() ? std::string(config::kEveryone) : reply.to;
    post.subject = plan.subject;
    post.text = reply.text;
    post.is_private = reply.is_private;
    post.dest = plan.dest;
    // A reply whose time of writing is 0 is dated with the moment of the import.
    post.date_written = reply.written != 0 ? static_cast<uint32_t>(reply.written)
                                           : msgbase::JamTime(now);
    // Has to come before PostAs, because AnsweredBy may complete post.to, and the post is sent
    // with that name.
    const std::optional<mail::Replied> replied = AnsweredBy(*plan.area, &post, reply);
    const mail::PostOutcome result =
        mail::PostAs(system, *plan.area, caller, post, replied ? &*replied : nullptr);
    if (result.result != mail::PostOutcome::Result::Saved) {
        *error = Named(reply) + " could not be posted in " + plan.area->name + ": " +
                 (result.error.empty() ? "no write access" : result.error);
        return false;
    }
    std::string why;
    // Noted only after the message is saved: noted first, a reply whose posting then failed would
    // be skipped as a duplicate the next time.
    if (!db.Write([&](std::string *) { return config::NoteReplyPosted(db, user_id, reply.hash, now); },
                  &why)) {
        *error = Named(reply) + " was posted, but cannot be noted as posted: " + why;
        return false;
    }
    bool moved = false;
    std::string problem, failure;
    // The reply is posted and noted by now, so trouble with the lastread goes into the problems
    // and does not stop the import.
    if (mail::MarkOwnPost(*plan.area, caller, result.number, &moved, &problem, &failure) ==
        msgbase::Status::Error) {
        outcome->problems.push_back(failure);
    }
    if (!problem.empty()) outcome->problems.push_back(problem);
    // Fetched only after a successful post, so an area whose replies were all duplicates gets no
    // entry.
    ImportOutcome::Posted &in_area = PostedIn(outcome, plan.area);
    ++in_area.replies;
    in_area.numbers.push_back(result.number);
    ++outcome->posted;
    outcome->linked += result.linked ? 1 : 0;
    return true;
}

// Takes areas into the caller's packets or leaves them out: those he may read.
bool ApplyChoices(const config::System &system, const PexUserRecord &caller, config::UserDb &db,
                  const std::map<int, bool> &choices, ImportOutcome *outcome,
                  std::string *error) {
    // Without a choice the store is not written at all.
    if (choices.empty()) return true;
    return db.Write(
        [&](std::string *) {
            for (const auto &[number, packed] : choices) {
                const config::Area *area = config::FindArea(system, number);
                // Choices from the door file have not been through PlanReply, so an unknown or
                // unreadable area can turn up here; it is passed over without refusing the others.
                if (area == nullptr || !mail::MayRead(caller, *area)) continue;
                // The store records what is left out, the choice says what is packed, hence the
                // negation.
                if (!config::SetLeftOut(db, static_cast<int>(caller.user_id), number, !packed)) {
                    return false;
                }
                ++(packed ? outcome->taken_in : outcome->left_out);
            }
            return true;
        },
        error);
}

std::string Replies(int count) {
    return std::to_string(count) + (count == 1 ? " reply" : " replies");
}

}  // namespace

// Reads the replies twice. The first pass only plans, so a fault in any of them ends the import
// with nothing posted; the second posts by those plans. The area choices gathered on the way are
// written last.
bool ImportReplyPacket(const config::System &system, const PexUserRecord &caller,
                       config::UserDb &db, const fs::path &file, const fs::path &dir, int64_t now,
                       ImportOutcome *outcome, std::string *error) {
    *outcome = ImportOutcome{};
    if (system.qwk.bbs_id.empty()) {
        *error = "offline mail is not set up on this board ([qwk] bbs_id in system.ini)";
        return false;
    }
    // Hashes of posted replies are kept under the user id, so without one duplicates could not be
    // told.
    if (caller.user_id == 0) {
        *error = "replies are taken only from a caller of the user store, who keeps what was "
                 "posted";
        return false;
    }
    fs::path replies, to_door;
    if (!UnpackReplyPacket(file, dir, system.qwk.bbs_id, &replies, &to_door, error)) {
        return false;
    }
    std::vector<Plan> plans;
    std::map<int, bool> choices;
    const bool checked = ReadReplies(
        replies, system.qwk.bbs_id,
        [&](const Reply &reply, std::string *why) {
            Plan plan;
            if (!PlanReply(system, caller, reply, &plan, why)) return false;
            // A later choice for the same area replaces an earlier one: ADD and then DROP for area
            // 5 leaves it out.
            if (plan.kind == Plan::Kind::Control) choices[plan.area->number] = plan.packed;
            // Control messages and killed replies get an entry too, which keeps the plans in step
            // with the reply numbers.
            plans.push_back(std::move(plan));
            return true;
        },
        error);
    if (!checked) return false;
    if (!to_door.empty()) {
        // Read after the replies, so a line of the door file overrides a control message for the
        // same area.
        for (const AreaChoice &choice : ReadToDoor(to_door)) choices[choice.area] = choice.packed;
    }
    // Held until the function returns, so looking for duplicates, posting, noting and the area
    // choices are one turn; a second import of the same packet then finds the hashes.
    const config::FileLock posting(ImportingFile(db.path()));
    if (!posting.held(error)) return false;
    const bool posted = ReadReplies(
        replies, system.qwk.bbs_id,
        [&](const Reply &reply, std::string *why) {
            // Replies count from 1 and plans from 0: reply 3 finds its plan at index 2.
            const Plan &plan = plans[static_cast<size_t>(reply.index - 1)];
            if (plan.kind == Plan::Kind::Killed) ++outcome->killed;
            if (plan.kind != Plan::Kind::Post) return true;
            return PostReply(system, caller, db, reply, plan, now, outcome, why);
        },
        error);
    // The choices are applied only when the whole second pass succeeded; after a failed post they
    // are left for the next import of the packet.
    return posted && ApplyChoices(system, caller, db, choices, outcome, error);
}

fs::path ImportingFile(const fs::path &user_db) {
    fs::path file = user_db;
    // Appends to the file name itself, where "/" would add a path component: users.db becomes
    // users.db.replies.
    file += ".replies";
    return file;
}

std::string ImportSummary(const ImportOutcome &outcome) {
    std::string text;
    if (outcome.posted > 0) {
        // With 2 posted in two areas and 1 duplicate: "2 replies posted: 1 in A, 1 in B. 1 reply
        // posted before is left out."
        text = Replies(outcome.posted) + " posted:";
        for (size_t i = 0; i < outcome.areas.size(); ++i) {
            text += (i == 0 ? " " : ", ") + std::to_string(outcome.areas[i].replies) + " in " +
                    outcome.areas[i].area->name;
        }
        text += ".";
        if (outcome.duplicates > 0) {
            text += ' ';
            text += Replies(outcome.duplicates) + " posted before " +
                    (outcome.duplicates == 1 ? "is" : "are") + " left out.";
        }
    } else if (outcome.duplicates > 0) {
        text = "This reply packet was imported before: " +
               (outcome.duplicates == 1 ? std::string("its reply was")
                                        : "its " + Replies(outcome.duplicates) + " were") +
               " posted then, and nothing was posted now.";
    } else if (outcome.taken_in + outcome.left_out == 0) {
        text = "The reply packet holds no replies; nothing was posted.";
    }
    // A packet of choices alone arrives here with an empty text, since the "no replies" sentence
    // is used only when there are no choices; the space is then left off.
    if (outcome.taken_in + outcome.left_out > 0) {
        if (!text.empty()) text += " ";
        text += "Your packets now take in " + std::to_string(outcome.taken_in) + " area(s) more " +
                "and leave out " + std::to_string(outcome.left_out) + ".";
    }
    return text;
}

}  // namespace qwk
