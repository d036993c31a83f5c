// name_mail.cpp - the private mail that names a name (see name_mail.h).
#include "pexhost/mail/name_mail.h"

#include "abi/records.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/mail/visibility.h"
#include "pexhost/msgbase/msgbase.h"

namespace mail {

// Finds the areas holding private mail that names a given name, and words the result as a phrase.
// PrivateMailNaming puts the name into a blank user record so that NamesCaller can judge each
// message as for a real caller, and DescribeNamedMail joins the areas found.
std::vector<NamedMail> PrivateMailNaming(const config::System &system, const std::string &name) {
    PexUserRecord named{};  // a caller of that name and no alias, as the rule sees him
    config::CopyField(named.name, sizeof named.name, name);
    const msgbase::MessageTest names_it = [&named](const msgbase::Message &message) {
        return NamesCaller(named, message);
    };
    std::vector<NamedMail> found;
    for (const config::Area &area : system.areas) {
        msgbase::PrivateMail mail;
        std::string error;
        // A base that fails to be counted is passed over like one without such mail, and its error
        // text is dropped.
        if (msgbase::CountPrivateMail(area.jam_base.string(), names_it, &mail, &error) ==
                msgbase::Status::Ok &&
            mail.count > 0) {
            found.push_back({area.number, area.name, mail.count});
        }
    }
    return found;
}

std::string DescribeNamedMail(const std::vector<NamedMail> &mail) {
    std::string text;
    for (size_t i = 0; i < mail.size(); ++i) {
        // Three entries are joined as "A, B and C": at i = 1 a comma goes before B, and at i = 2
        // the last one gets " and ".
        if (i > 0) text += i + 1 == mail.size() ? " and " : ", ";
        text += "area " + std::to_string(mail[i].area) + " (" + mail[i].area_name + ": " +
                std::to_string(mail[i].count) +
                (mail[i].count == 1 ? " message)" : " messages)");
    }
    return text;
}

}  // namespace mail
