// visibility.cpp - the private-message rule (see visibility.h).
#include "pexhost/mail/visibility.h"

#include <cstring>

#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/header_text.h"

namespace mail {

bool MaySee(const config::System &system, const PexUserRecord &user, std::string_view from,
            std::string_view to, bool is_private) {
    // Public messages are settled before any name is compared.
    if (!is_private) return true;
    return IsAddressee(user, to) || IsAddressee(user, from) || IsSysop(system, user);
}

bool MaySee(const config::System &system, const PexUserRecord &user,
            const msgbase::Message &message) {
    // The attribute is tested first, so that only private messages pay for the text conversion in
    // NamesCaller.
    if ((message.attributes & jam::kPrivate) == 0) return true;
    return NamesCaller(user, message) || IsSysop(system, user);
}

bool NamesCaller(const PexUserRecord &user, const msgbase::Message &message) {
    PexMessageRecord record;  // its fields only: the texts the plug-ins compare
    // Both names go through the record's fields before comparing, so a name too long for its field
    // is matched in its cut form.
    CopyHeaderText(record.from, sizeof record.from, message.from, message.charset);
    CopyHeaderText(record.to, sizeof record.to, message.to, message.charset);
    // strnlen stops at the field's size, so a name that fills the field without a closing NUL is
    // not read past its end.
    const std::string_view to(record.to, strnlen(record.to, sizeof record.to));
    const std::string_view from(record.from, strnlen(record.from, sizeof record.from));
    return IsAddressee(user, to) || IsAddressee(user, from);
}

}  // namespace mail
