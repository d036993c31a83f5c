// posting.cpp - new messages into area bases, a caller's post and its reply links (see
// posting.h).
#include "pexhost/mail/posting.h"

#include <cstring>
#include <filesystem>

#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/header_text.h"

namespace mail {
namespace {

// Builds messages written on this system and appends them to area bases. PostAs is the path of a
// caller's post: it puts in his name, builds the message with LocalMessage, checks write access
// and size, sets reply links through LinkReply, and hands the result to AppendToArea, which
// creates a base if needed and draws a MSGID serial before writing. RepliedMessage prepares the
// other side of a reply, a snapshot of the shown message that LinkReply later checks against the
// base.
constexpr size_t kNameLength = 35;
constexpr size_t kSubjectLength = 71;

uint32_t KindBits(config::AreaKind kind) {
    switch (kind) {
        case config::AreaKind::Echomail: return jam::kTypeEcho;
        // The private bit comes with the area's kind, so a netmail is private even when the post's
        // own is_private is false.
        case config::AreaKind::Netmail: return jam::kTypeNet | jam::kPrivate;
        case config::AreaKind::Local: break;
    }
    return jam::kTypeLocal;
}

}  // namespace

msgbase::NewMessage LocalMessage(const config::System &system, const config::Area &area,
                                 const LocalPost &post) {
    msgbase::NewMessage message;
    message.from = post.from.substr(0, kNameLength);
    message.to = post.to.substr(0, kNameLength);
    message.subject = post.subject.substr(0, kSubjectLength);
    message.date_written = post.date_written;
    message.attributes = jam::kLocal | KindBits(area.kind);
    if (post.is_private) message.attributes |= jam::kPrivate;
    msgbase::ParseWrittenAddress(system.address, &message.orig);
    // The destination must be set before the comparison below, which decides on it whether the
    // message is marked sent.
    if (area.kind == config::AreaKind::Netmail) message.dest = post.dest;
    // A netmail to the board's own address (a caller's to the sysop) is where it is to be:
    // marked sent, so that no scan gives the network a private message meant for the board.
    if (area.kind == config::AreaKind::Netmail && message.dest == message.orig) {
        message.attributes |= jam::kSent;
    }
    message.pid = kProgramId;
    message.text = post.text;
    if (area.kind == config::AreaKind::Echomail) {
        message.origin = system.origin.empty() ? system.name : system.origin;
    }
    return message;
}

bool BaseExists(const config::Area &area) {
    msgbase::Base probe;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &probe) ==
        msgbase::Status::Ok) {
        return true;
    }
    return !probe.jhr_path.empty();  // a .JHR is there, damaged or not: never create over it
}

bool PostFits(const config::System &system, size_t bytes, std::string *why) {
    // The limit itself is still allowed: with a limit of 262144, a text of 262144 bytes fits and
    // one of 262145 does not.
    if (bytes <= static_cast<size_t>(system.post_limit)) return true;
    *why = "The message has " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(system.post_limit) + " this system takes.";
    return false;
}

bool CreateAreaBase(const config::Area &area, std::string *error) {
    if (BaseExists(area)) return true;
    std::error_code failure;
    // The result is not looked at: if the folder cannot be made, creating the base in it fails
    // next and that error is the one reported.
    std::filesystem::create_directories(area.jam_base.parent_path(), failure);
    msgbase::Base base;
    if (msgbase::Create(area.jam_base.string(), &base) != msgbase::Status::Ok &&
        !BaseExists(area)) {  // another node may have created it a moment ago
        *error = base.error;
        return false;
    }
    return true;
}

bool AppendToArea(const config::System &system, const config::Area &area,
                  msgbase::NewMessage message, uint32_t *number, std::string *error) {
    if (!CreateAreaBase(area, error)) return false;
    // A serial of 0 stands for none drawn yet, so a message that brings its own keeps it. The
    // counter is advanced before the base is opened for writing, and a serial drawn is not handed
    // back when the write then fails.
    if (!message.orig.Empty() && message.msgid_serial == 0 &&
        msgbase::NextMsgidSerial((system.root / kMsgidCounterFile).string(),
                                 &message.msgid_serial, error) != msgbase::Status::Ok) {
        return false;
    }
    msgbase::Base base;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &base) !=
            msgbase::Status::Ok ||
        msgbase::Append(base, message, number) != msgbase::Status::Ok) {
        *error = base.error;
        return false;
    }
    return true;
}

namespace {

std::string WithoutQuotes(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c != '"') out += c;
    }
    return out;
}

// Two names alike, ignoring CP437 letter case and double quotes.
bool SameNameUnquoted(const std::string &a, const std::string &b) {
    return SameName(WithoutQuotes(a), WithoutQuotes(b));
}

// The replied message is still the one shown: the same MSGID and date under its number.
bool StillThere(const config::System &system, const Replied &replied) {
    const config::Area *area = config::FindArea(system, replied.area);
    if (area == nullptr || replied.number == 0) return false;
    msgbase::Base base;
    msgbase::Message now;
    // Each step relies on the one before: `now` is compared only after a successful read. If
    // message 12 was removed and another now bears that number, its MSGID or date differs and no
    // link is made to the wrong message.
    return msgbase::Open(area->jam_base.string(), msgbase::Mode::Read, &base) ==
               msgbase::Status::Ok &&
           msgbase::Read(base, replied.number, &now) == msgbase::Status::Ok &&
           now.msgid == replied.msgid && now.date_written == replied.date_written;
}

}  // namespace

Replied RepliedMessage(int area, const msgbase::Message &message) {
    PexMessageRecord record;  // its fields only: the texts the plug-ins compare
    // The copy cuts the text to the record's field and blanks control bytes, so the name kept here
    // equals the one a plug-in was shown and may send back. Comparing with the full stored name
    // could miss a long one.
    CopyHeaderText(record.from, sizeof record.from, message.from, message.charset);
    CopyHeaderText(record.to, sizeof record.to, message.to, message.charset);
    return {area,
            message.number,
            std::string(record.from, strnlen(record.from, sizeof record.from)),
            std::string(record.to, strnlen(record.to, sizeof record.to)),
            message.msgid,
            message.date_written,
            (message.attributes & jam::kPrivate) != 0};
}

bool LinkReply(const config::System &system, const Replied &replied, const config::Area &area,
               const std::string &to, msgbase::NewMessage *message) {
    // The names are compared first because that needs no file access; the base is opened only for
    // a post that can be a reply.
    if (!SameNameUnquoted(to, replied.from) && !SameNameUnquoted(to, replied.to)) return false;
    if (!StillThere(system, replied)) return false;
    // A reply to message 57 of area 3 gets reply_to 57 when posted in area 3. Posted in area 5 it
    // gets the REPLYID alone, as 57 there would be some other message.
    if (area.number == replied.area) message->reply_to = replied.number;
    message->replyid = replied.msgid;
    // An original without a MSGID, answered from another area, leaves both links unset, so the
    // post does not count as linked.
    return message->reply_to != 0 || !message->replyid.empty();
}

PostOutcome PostAs(const config::System &system, const config::Area &area,
                   const PexUserRecord &caller, LocalPost post, const Replied *replied) {
    using Result = PostOutcome::Result;
    PostOutcome outcome;
    // Whatever sender the post came with is overwritten before the message is built, so a caller
    // cannot post under another name.
    post.from = CallerName(caller);
    // Building comes before the checks so that the outcome holds the message even when it is
    // refused. Nothing is written until AppendToArea.
    outcome.message = LocalMessage(system, area, post);
    if (!MayWrite(caller, area)) {
        outcome.result = Result::NoAccess;
        return outcome;
    }
    // The text is measured as the caller gave it, before anything is added to it for the network.
    if (!PostFits(system, post.text.size(), &outcome.error)) {
        outcome.result = Result::TooLong;
        return outcome;
    }
    // The links have to be in the message before it is appended below. The null test comes first,
    // so a post that answers nothing skips LinkReply.
    outcome.linked =
        replied != nullptr && LinkReply(system, *replied, area, post.to, &outcome.message);
    outcome.result =
        AppendToArea(system, area, outcome.message, &outcome.number, &outcome.error)
            ? Result::Saved
            : Result::NotSaved;
    return outcome;
}

}  // namespace mail
