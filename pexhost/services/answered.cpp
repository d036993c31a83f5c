// answered.cpp - noting the message whose text was shown (see answered.h).
#include "pexhost/services/answered.h"

#include <utility>

#include "pexhost/services/area_bases.h"

namespace services {
namespace {

// The message of that number in an area's base, as it is now.
bool ReadNow(Host &host, int area_number, uint32_t number, msgbase::Message *message) {
    const config::Area *area = config::FindArea(*host.system, area_number);
    if (area == nullptr || number == 0) return false;
    OpenBase *open = AreaBase(host, *area);
    if (open == nullptr) return false;
    const msgbase::Status status = msgbase::Read(open->base, number, message);
    ReportBase(host, *area, open->base, status);
    return status == msgbase::Status::Ok;
}

}  // namespace

void NoteTextShown(Host &host, const PexMessageRecord *record) {
    host.text_shown.reset();
    msgbase::Message message;
    if (record == nullptr || record->key <= 0 ||
        !ReadNow(host, record->area, static_cast<uint32_t>(record->key), &message)) {
        return;
    }
    host.text_shown = mail::RepliedMessage(record->area, message);
}

std::optional<mail::Replied> TakeTextShown(Host &host) {
    return std::exchange(host.text_shown, std::nullopt);
}

bool MadeFromPrivate(const Host &host, const std::optional<mail::Replied> &shown,
                     bool has_draft) {
    return has_draft && (host.private_draft || (shown && shown->is_private));
}

}  // namespace services
