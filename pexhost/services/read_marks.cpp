// read_marks.cpp - the caller's lastread and the addressee's READ mark, when a text is read.
#include "pexhost/services/read_marks.h"

#include "pexhost/msgbase/lastread.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/caller_rules.h"

namespace services {

void NoteMessageRead(Host &host, const PexMessageRecord &record) {
    const config::Area *area = FindArea(*host.system, record.area);
    const std::string name = CallerName(host.user);
    if (area == nullptr || record.key <= 0 || name.empty()) return;
    OpenBase *reading = AreaBase(host, *area);
    msgbase::Message message;
    if (reading == nullptr ||
        msgbase::Read(reading->base, static_cast<uint32_t>(record.key), &message) !=
            msgbase::Status::Ok) {
        return;
    }
    std::string problem;
    msgbase::Base *writer = AreaWriter(*area, *reading, &problem);
    if (writer == nullptr) {
        ReportBaseProblem(host, *area, "what " + name + " read could not be kept: " + problem);
        return;
    }
    problem.clear();
    const msgbase::Status status = msgbase::NoteRead(*writer, name, message.number,
                                                     IsAddressee(host.user, message.to), &problem);
    if (status == msgbase::Status::Ok) BaseChanged(*area);
    if (!problem.empty()) ReportBaseProblem(host, *area, problem);
    if (status == msgbase::Status::Error) {
        ReportBaseProblem(host, *area,
                          "what " + name + " read could not be kept: " + writer->error);
    }
}

}  // namespace services
