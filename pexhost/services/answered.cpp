// answered.cpp - noting the message whose text was shown, and threading a reply to it (see
// answered.h).
#include "pexhost/services/answered.h"

#include <cstring>
#include <utility>

#include "pexhost/services/area_bases.h"
#include "pexhost/services/caller_rules.h"
#include "pexhost/services/message_record.h"

namespace services {
namespace {

// The message of that number in an area's base, as it is now.
bool ReadNow(Host &host, int area_number, uint32_t number, msgbase::Message *message) {
    const config::Area *area = FindArea(*host.system, area_number);
    if (area == nullptr || number == 0) return false;
    OpenBase *open = AreaBase(host, *area);
    if (open == nullptr) return false;
    const msgbase::Status status = msgbase::Read(open->base, number, message);
    ReportBase(host, *area, open->base, status);
    return status == msgbase::Status::Ok;
}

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

}  // namespace

void NoteTextShown(Host &host, const PexMessageRecord *record) {
    host.text_shown.reset();
    msgbase::Message message;
    if (record == nullptr || record->key <= 0 ||
        !ReadNow(host, record->area, static_cast<uint32_t>(record->key), &message)) {
        return;
    }
    PexMessageRecord filled{};
    FillMessageRecord(message, record->area, &filled);
    host.text_shown = TextShown{record->area,
                                message.number,
                                FieldText(filled.from),
                                FieldText(filled.to),
                                message.msgid,
                                message.date_written,
                                (message.attributes & jam::kPrivate) != 0};
}

std::optional<TextShown> TakeTextShown(Host &host) {
    return std::exchange(host.text_shown, std::nullopt);
}

bool MadeFromPrivate(const Host &host, const std::optional<TextShown> &shown, bool has_draft) {
    return has_draft && (host.private_draft || (shown && shown->is_private));
}

bool LinkToAnswered(Host &host, const TextShown &shown, const config::Area &area,
                    const std::string &to, msgbase::NewMessage *message) {
    if (!SameNameUnquoted(to, shown.from) && !SameNameUnquoted(to, shown.to)) return false;
    msgbase::Message now;
    if (!ReadNow(host, shown.area, shown.number, &now) || now.msgid != shown.msgid ||
        now.date_written != shown.date_written) {
        return false;
    }
    if (area.number == shown.area) message->reply_to = shown.number;
    message->replyid = shown.msgid;
    return message->reply_to != 0 || !message->replyid.empty();
}

}  // namespace services
