// name_mail.cpp - the private mail that names a name (see name_mail.h).
#include "pexhost/services/name_mail.h"

#include "pexhost/msgbase/msgbase.h"
#include "pexhost/services/caller_rules.h"
#include "pexhost/services/message_record.h"

namespace services {

// Finds private messages sent from or to a name, area by area, and puts the result into words.
// PrivateMailNaming hands the message base a test that compares both names of a message, and keeps
// an area only when its count succeeds and is above zero, in the order of the configuration.
// DescribeNamedMail turns that list into one line of text, empty for an empty list.
std::vector<NamedMail> PrivateMailNaming(const config::System &system, const std::string &name) {
    std::vector<NamedMail> found;
    for (const config::Area &area : system.areas) {
        // The names as a plug-in's message record gives them, which the visibility rule takes.
        const msgbase::MessageTest names_it = [&](const msgbase::Message &message) {
            PexMessageRecord record;
            FillMessageRecord(message, area.number, &record);
            return SameName(FieldText(record.from), name) || SameName(FieldText(record.to), name);
        };
        msgbase::PrivateMail mail;
        std::string error;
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
        // Two entries get only " and "; with three, i = 1 adds ", " and i = 2 adds " and ".
        if (i > 0) text += i + 1 == mail.size() ? " and " : ", ";
        text += "area " + std::to_string(mail[i].area) + " (" + mail[i].area_name + ": " +
                std::to_string(mail[i].count) +
                (mail[i].count == 1 ? " message)" : " messages)");
    }
    return text;
}

}  // namespace services
