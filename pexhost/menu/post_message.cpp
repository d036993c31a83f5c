// post_message.cpp - menu function 27: the caller writes a new message into an area.
//
// Order: the data text (post_data.h); the area and the caller's write access to it (level and
// every write flag; without it the caller is told, the refusal logged, nothing posted); the
// draft MSGTMP! from the node's current directory, when there is one; the addressee ("All" when
// the caller just presses Enter) and the subject when the data text gives none, and a netmail's
// address; the editor (message_editor.h); the question whether to save; then the message is
// appended to the area's base as the caller's post (mail/posting.h: his name the sender, his write
// access checked again), threaded to the message it answers when it is a reply and private
// when its draft was made from a private message's text (services/answered.h), traced
// (`post area=.. number=.. from=".." to=".." subject=".."`) and logged; in an echomail or netmail
// area the network's scan follows when [ftn] scan_after_post asks for it (ftn/scan.h). MSGTMP! is
// removed after the post and after an abort, so that the next post does not find it. When the base
// cannot be written, or the text is longer than the system's post_limit, the text is kept in
// MSGTMP! and the caller is told so; a draft longer than that is left where it is; a call that
// ends while the caller writes leaves what he typed in MSGTMP! as well. Every row
// these questions write on is cleared first, and whatever says a post did not happen without
// the caller choosing so (a refusal, a failed editor, a failed save) stays on the screen until
// the caller presses Enter: the plug-in draws its own screen again right after.
//
// The caller's menu posts through the same steps without a data text: a new message into an
// area he chose (WriteMessage), and a private one to the sysop (WriteToSysop). A text the
// caller brought (an uploaded file: PostGivenText) takes them too, without the draft and the
// editor.
#include <cstring>

#include "pexhost/ftn/scan.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/posting.h"
#include "pexhost/menu/menu.h"
#include "pexhost/menu/message_editor.h"
#include "pexhost/menu/post_data.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/services/answered.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/read_marks.h"
#include "pexhost/session/trace.h"

namespace menu {
namespace {

constexpr const char *kDraftFile = "MSGTMP!";
constexpr int kNameLength = 35;
constexpr int kSubjectLength = 65;
constexpr int kAddressLength = 30;

// The draft, read no further than one byte past what a post may hold; nullopt when there is
// none.
std::optional<std::string> ReadDraft(services::Host &host) {
    std::string error, text;
    auto file = dosfs::Open(host.drives, kDraftFile, "rt", &error);
    if (file == nullptr) return std::nullopt;
    const size_t most = static_cast<size_t>(host.system->post_limit) + 1;
    char buffer[4096];
    size_t got = 0;
    while (text.size() < most && (got = file->Read(buffer, 1, sizeof buffer)) > 0) {
        text.append(buffer, std::min(got, most - text.size()));
    }
    file->Close();
    return text;
}

void RemoveDraft(services::Host &host) {
    dosfs::Remove(host.drives, kDraftFile);
    host.private_draft = false;
}

// Keeps a text not posted in MSGTMP! for the next try; `is_private`: it is to be private then
// (services/answered.h).
bool KeepDraft(services::Host &host, const std::string &text, bool is_private = false) {
    host.private_draft = is_private;
    std::string error;
    auto file = dosfs::Open(host.drives, kDraftFile, "wt", &error);
    if (file == nullptr) return false;
    const bool written = file->Write(text.data(), 1, text.size()) == text.size();
    return file->Close() == 0 && written;
}

enum class Pause { No, UntilEnter };

// One line to the caller, on a cleared row; with Pause::UntilEnter it stays until Enter.
void Say(services::Host &host, const std::string &line, Pause pause) {
    if (line.empty() || host.session->end_requested) return;
    Tell(host, line + "\n");
    if (pause == Pause::UntilEnter) WaitEnter(host);
}

// Ends a post that does not happen: one line to the caller (when there is one), one log line.
void GiveUp(services::Host &host, const std::string &tell, const std::string &log,
            Pause pause = Pause::UntilEnter) {
    RemoveDraft(host);
    Say(host, tell, pause);
    services::LogLine(host, 0, log);
}

// Keeps a text that was not posted in MSGTMP!, says so after `line` and waits for Enter.
void KeepAndTell(services::Host &host, const std::string &text, bool is_private,
                 const std::string &line, const std::string &log) {
    const bool kept = KeepDraft(host, text, is_private);
    Say(host, line + (kept ? "; its text is kept in MSGTMP!." : "."), Pause::UntilEnter);
    services::LogLine(host, 0, log);
}

// The call ended while the caller wrote: what he typed stays in MSGTMP!, which the end of the
// call keeps for the sysop (unsaved/), so a hang-up loses no text.
void KeepUnsent(services::Host &host, const std::string &text, const std::string &log) {
    if (!text.empty()) KeepDraft(host, text);
    services::LogLine(host, 0, log + (text.empty() ? "" : "; the text is kept"));
}

// The questions for what the data text left open; false when the caller gave up.
bool CompleteHeader(services::Host &host, const config::Area &area, PostData *data,
                    std::string *why) {
    if (!data->to || data->to->empty()) {
        const auto to = AskLine(host, "To (Enter for All): ", kNameLength);
        if (!to) return false;
        data->to = to->empty() ? std::string("All") : *to;
    }
    if (!data->subject || data->subject->empty()) {
        const auto subject = AskLine(host, "Subject: ", kSubjectLength);
        if (!subject) return false;
        if (subject->empty()) {
            *why = "A message needs a subject; nothing was posted.";
            return false;
        }
        data->subject = *subject;
    }
    if (area.kind == config::AreaKind::Netmail && !data->destination) {
        const auto typed =
            AskLine(host, "To address (zone:net/node.point): ", kAddressLength);
        if (!typed) return false;
        msgbase::Address address;
        if (!msgbase::ParseAddress(*typed, &address)) {
            *why = "'" + *typed + "' is not a FidoNet address; nothing was posted.";
            return false;
        }
        data->destination = address;
    }
    return true;
}

// True when the message was saved. `from_private`: the draft was made from a private
// message's text, so the post is private too.
bool Post(services::Host &host, const config::Area &area, const PostData &data,
          const std::string &text, const std::optional<mail::Replied> &answered,
          bool from_private) {
    mail::LocalPost post;
    post.to = *data.to;
    post.subject = *data.subject;
    post.text = text;
    post.is_private = data.is_private || from_private;
    if (data.destination) post.dest = *data.destination;
    post.date_written = msgbase::JamTime(host.session->backend->Seconds());
    const mail::PostOutcome outcome =
        mail::PostAs(*host.system, area, host.user, post, answered ? &*answered : nullptr);
    if (outcome.result != mail::PostOutcome::Result::Saved) {
        const std::string why = outcome.result == mail::PostOutcome::Result::NoAccess
                                    ? "no write access"
                                    : outcome.error;
        KeepAndTell(host, text, from_private, "The message could not be saved",
                    "Post to area " + std::to_string(area.number) + " failed: " + why);
        return false;
    }
    services::BaseChanged(area);
    const msgbase::NewMessage &message = outcome.message;
    const uint32_t number = outcome.number;
    const std::string reply = outcome.linked ? ", a reply to message " +
                                                   std::to_string(answered->number) +
                                                   " of area " + std::to_string(answered->area)
                                             : "";
    RemoveDraft(host);
    services::NoteOwnPost(host, area, number);
    services::TraceEvent(host, "post area=" + std::to_string(area.number) +
                                   " number=" + std::to_string(number) +
                                   " from=" + session::TraceQuote(message.from) +
                                   " to=" + session::TraceQuote(message.to) +
                                   " subject=" + session::TraceQuote(message.subject));
    const bool made_private =
        from_private && !data.is_private && area.kind != config::AreaKind::Netmail;
    services::LogLine(host, 0, "Posted message " + std::to_string(number) + " in area " +
                                   std::to_string(area.number) + " from " + message.from +
                                   " to " + message.to + reply +
                                   (made_private ? ", private as the text it quotes" : ""));
    Say(host,
        "Message " + std::to_string(number) + " saved in " + area.name +
            (made_private ? ", private: the message it quotes is private." : "."),
        Pause::No);
    ftn::ScanAfterPost(*host.system, area);
    return true;
}

// The first area the caller may write whose kind is `kind`; null when there is none.
const config::Area *FirstWritable(const services::Host &host, config::AreaKind kind) {
    for (const config::Area &area : host.system->areas) {
        if (area.kind == kind && mail::MayWrite(host.user, area)) return &area;
    }
    return nullptr;
}

// A post of a request whose data text was taken, of the draft or of the text `given`; true
// when the message was saved.
bool PostRequest(services::Host &host, PostData request, std::optional<mail::Replied> answered,
                 const std::optional<std::string> &given = std::nullopt) {
    std::string why;
    // A text given is the caller's own file, never made from the message shown.
    const std::optional<std::string> draft = given ? std::nullopt : ReadDraft(host);
    // Before a forward's `answered` goes: its text is the shown message's too.
    const bool from_private = services::MadeFromPrivate(host, answered, draft.has_value());
    if (!request.to || request.to->empty()) answered.reset();  // a reply names its addressee
    const std::string area_text = "area " + std::to_string(request.area);
    const config::Area *area = config::FindArea(*host.system, request.area);
    if (area == nullptr) {
        GiveUp(host, "There is no message area " + std::to_string(request.area) + ".",
               "Post refused: there is no " + area_text);
        return false;
    }
    if (!mail::MayWrite(host.user, *area)) {
        GiveUp(host, "You may not write in " + area->name + ".",
               "Post refused: " + mail::CallerName(host.user) + " has no write access to " +
                   area_text);
        return false;
    }
    std::string text = given ? *given : draft.value_or("");
    Tell(host, "\nNew message in " + area->name +
                   (request.is_private || from_private ? " (private)\n" : "\n"));
    if (given && !mail::PostFits(*host.system, text.size(), &why)) {
        GiveUp(host, why + " Nothing was posted.",
               "Post to " + area_text + " refused: the text given is longer than post_limit");
        return false;
    }
    if (!mail::PostFits(*host.system, text.size(), &why)) {
        // Left in place, whole: the host's end of the call keeps it for the sysop.
        Say(host, "The draft in MSGTMP! is longer than the " +
                      std::to_string(host.system->post_limit) + " bytes this system takes.",
            Pause::No);
        Say(host, "Nothing was posted.", Pause::UntilEnter);
        services::LogLine(host, 0, "Post to " + area_text + " refused: the draft MSGTMP! is " +
                                       "longer than post_limit");
        return false;
    }
    if (!CompleteHeader(host, *area, &request, &why)) {
        GiveUp(host, why, "Post to " + area_text + " aborted", why.empty() ? Pause::No
                                                                            : Pause::UntilEnter);
        return false;
    }
    switch (given ? Edited::Saved : EditMessage(host, &text)) {
        case Edited::Saved:
            break;
        case Edited::Aborted:
            GiveUp(host, "Nothing was posted.", "Post to " + area_text + " aborted", Pause::No);
            return false;
        case Edited::Gone:
            KeepUnsent(host, text, "Post to " + area_text + " not finished: the call ended");
            return false;
        case Edited::Failed:
            GiveUp(host, "The editor failed; nothing was posted.",
                   "Post to " + area_text + " aborted");
            return false;
    }
    if (!mail::PostFits(*host.system, text.size(), &why)) {
        Say(host, why, Pause::No);
        KeepAndTell(host, text, from_private, "Nothing was posted",
                    "Post to " + area_text + " refused: " + std::to_string(text.size()) +
                        " bytes, longer than post_limit");
        return false;
    }
    const std::optional<bool> save = AskYesNo(host, "Save the message?", true);
    if (!save) {
        KeepUnsent(host, text, "Post to " + area_text + " not finished: the call ended");
        return false;
    }
    if (!*save) {
        GiveUp(host, "Nothing was posted.", "Post to " + area_text + " aborted", Pause::No);
        return false;
    }
    return Post(host, *area, request, text, answered, from_private);
}

}  // namespace

void PostMessageFunction(services::Host &host, const char *data) {
    services::LogLine(host, 0, LogName(PEX_MENU_POST_MESSAGE) + " " + data);
    std::optional<mail::Replied> answered = services::TakeTextShown(host);
    PostData request;
    std::string why;
    if (!ParsePostData(data, &request, &why)) {
        GiveUp(host, "The message cannot be posted: " + why + ".", "Post refused: " + why);
        return;
    }
    PostRequest(host, std::move(request), std::move(answered));
}

bool WriteMessage(services::Host &host, int area) {
    services::LogLine(host, 0, "A new message in area " + std::to_string(area));
    services::TakeTextShown(host);  // no reply: the caller writes anew
    PostData request;
    request.area = area;
    return PostRequest(host, std::move(request), std::nullopt);
}

void PostGivenText(services::Host &host, int area, const std::string &text) {
    services::LogLine(host, 0, "A message of a text given, for area " + std::to_string(area));
    services::TakeTextShown(host);  // no reply: the caller's text is a new message
    PostData request;
    request.area = area;
    PostRequest(host, std::move(request), std::nullopt, text);
}

bool WriteToSysop(services::Host &host, int area) {
    services::TakeTextShown(host);  // no reply: the caller writes anew
    const config::Area *where = area != 0 ? config::FindArea(*host.system, area)
                                          : FirstWritable(host, config::AreaKind::Netmail);
    if (area == 0 && where == nullptr) where = FirstWritable(host, config::AreaKind::Local);
    if (area == 0 && where == nullptr) {
        GiveUp(host, "There is no area here to write to the sysop in.",
               "A message to the sysop refused: no netmail or local area " +
                   mail::CallerName(host.user) + " may write in");
        return false;
    }
    PostData request;
    request.area = where != nullptr ? where->number : area;
    request.to = host.system->sysop;
    request.is_private = true;
    msgbase::Address own;
    if (where != nullptr && where->kind == config::AreaKind::Netmail &&
        msgbase::ParseWrittenAddress(host.system->address, &own)) {
        request.destination = own;  // the sysop is here, at the system's own address
    }
    services::LogLine(host, 0, "A message to the sysop in area " + std::to_string(request.area));
    return PostRequest(host, std::move(request), std::nullopt);
}

}  // namespace menu
