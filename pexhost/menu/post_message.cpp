// post_message.cpp - menu function 27: the caller writes a new message into an area.
//
// Order: the data text (post_data.h); the area and the caller's write access to it (level and
// every write flag; without it the caller is told, the refusal logged, nothing posted); the
// draft MSGTMP! from the node's current directory, when there is one; the addressee ("All" when
// the caller just presses Enter) and the subject when the data text gives none, and a netmail's
// address; the editor (message_editor.h); the question whether to save; then the message is
// appended to the area's base with the caller's name as sender (area_post.h), threaded to the
// message it answers when it is a reply (answered.h), traced
// (`post area=.. number=.. from=".." to=".." subject=".."`) and logged. MSGTMP! is removed
// after the post and after an abort, so that the next post does not find it. When the base
// cannot be written, the text is kept in MSGTMP! and the caller is told so.
#include <cstring>

#include "pexhost/menu/menu.h"
#include "pexhost/menu/message_editor.h"
#include "pexhost/menu/post_data.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/services/answered.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/area_post.h"
#include "pexhost/session/trace.h"

namespace menu {
namespace {

constexpr const char *kDraftFile = "MSGTMP!";
constexpr int kNameLength = 35;
constexpr int kSubjectLength = 65;
constexpr int kAddressLength = 30;
constexpr size_t kLargestDraft = 1 << 20;

std::string CallerName(const services::Host &host) {
    return std::string(host.user.name, strnlen(host.user.name, sizeof host.user.name));
}

bool MayWrite(const PexUserRecord &user, const config::Area &area) {
    return user.level >= area.write_level &&
           (user.access_flags & area.write_flags) == area.write_flags;
}

std::string ReadDraft(services::Host &host) {
    std::string error, text;
    auto file = dosfs::Open(host.drives, kDraftFile, "rt", &error);
    if (file == nullptr) return text;
    char buffer[4096];
    size_t got = 0;
    while (text.size() < kLargestDraft && (got = file->Read(buffer, 1, sizeof buffer)) > 0) {
        text.append(buffer, got);
    }
    file->Close();
    return text;
}

void RemoveDraft(services::Host &host) { dosfs::Remove(host.drives, kDraftFile); }

bool KeepDraft(services::Host &host, const std::string &text) {
    std::string error;
    auto file = dosfs::Open(host.drives, kDraftFile, "wt", &error);
    if (file == nullptr) return false;
    const bool written = file->Write(text.data(), 1, text.size()) == text.size();
    return file->Close() == 0 && written;
}

// Ends a post that does not happen: one line to the caller (when there is one), one log line.
void GiveUp(services::Host &host, const std::string &tell, const std::string &log) {
    RemoveDraft(host);
    if (!tell.empty() && !host.session->end_requested) Tell(host, tell + "\n");
    services::LogLine(host, 0, log);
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
        const auto typed = AskLine(host, "To address (zone:net/node.point): ", kAddressLength);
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

void Post(services::Host &host, const config::Area &area, const PostData &data,
          const std::string &text, const std::optional<services::TextShown> &answered) {
    services::LocalPost post;
    post.from = CallerName(host);
    post.to = *data.to;
    post.subject = *data.subject;
    post.text = text;
    if (data.destination) post.dest = *data.destination;
    post.date_written = services::JamLocalTime(host.session->backend->Seconds());
    msgbase::NewMessage message = services::LocalMessage(*host.system, area, post);
    std::string reply;
    if (answered && services::LinkToAnswered(host, *answered, area, *data.to, &message)) {
        reply = ", a reply to message " + std::to_string(answered->number) + " of area " +
                std::to_string(answered->area);
    }
    uint32_t number = 0;
    std::string error;
    if (!services::AppendToArea(area, message, &number, &error)) {
        const bool kept = KeepDraft(host, text);
        Tell(host, std::string("The message could not be saved") +
                       (kept ? "; its text is kept in MSGTMP!.\n" : ".\n"));
        services::LogLine(host, 0, "Post to area " + std::to_string(area.number) +
                                       " failed: " + error);
        return;
    }
    RemoveDraft(host);
    services::TraceEvent(host, "post area=" + std::to_string(area.number) +
                                   " number=" + std::to_string(number) +
                                   " from=" + session::TraceQuote(message.from) +
                                   " to=" + session::TraceQuote(message.to) +
                                   " subject=" + session::TraceQuote(message.subject));
    services::LogLine(host, 0, "Posted message " + std::to_string(number) + " in area " +
                                   std::to_string(area.number) + " from " + message.from +
                                   " to " + message.to + reply);
    Tell(host, "Message " + std::to_string(number) + " saved in " + area.name + ".\n");
}

}  // namespace

void PostMessageFunction(services::Host &host, const char *data) {
    services::LogLine(host, 0, LogName(PEX_MENU_POST_MESSAGE) + " " + data);
    std::optional<services::TextShown> answered = services::TakeTextShown(host);
    PostData request;
    std::string why;
    if (!ParsePostData(data, &request, &why)) {
        GiveUp(host, "The message cannot be posted: " + why + ".", "Post refused: " + why);
        return;
    }
    if (!request.to || request.to->empty()) answered.reset();  // a reply names its addressee
    const std::string area_text = "area " + std::to_string(request.area);
    const config::Area *area = services::FindArea(*host.system, request.area);
    if (area == nullptr) {
        GiveUp(host, "There is no message area " + std::to_string(request.area) + ".",
               "Post refused: there is no " + area_text);
        return;
    }
    if (!MayWrite(host.user, *area)) {
        GiveUp(host, "You may not write in " + area->name + ".",
               "Post refused: " + CallerName(host) + " has no write access to " + area_text);
        return;
    }
    std::string text = ReadDraft(host);
    Tell(host, "\nNew message in " + area->name + "\n");
    if (!CompleteHeader(host, *area, &request, &why)) {
        GiveUp(host, why, "Post to " + area_text + " aborted");
        return;
    }
    if (EditMessage(host, &text) == Edited::Aborted) {
        GiveUp(host, "Nothing was posted.", "Post to " + area_text + " aborted");
        return;
    }
    const std::optional<bool> save = AskYesNo(host, "Save the message?", true);
    if (!save || !*save) {
        GiveUp(host, "Nothing was posted.", "Post to " + area_text + " aborted");
        return;
    }
    Post(host, *area, request, text, answered);
}

}  // namespace menu
