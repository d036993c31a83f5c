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
    msgbase::Base writer;
    std::string problem;
    msgbase::Status status =
        msgbase::Open(area->jam_base.string(), msgbase::Mode::Write, &writer);
    if (status == msgbase::Status::Ok) {
        status = msgbase::NoteRead(writer, name, message.number,
                                   IsAddressee(host.user, message.to), &problem);
    }
    if (status == msgbase::Status::Ok) BaseChanged(*area);
    if (!problem.empty()) ReportBaseProblem(host, *area, problem);
    if (status == msgbase::Status::Error) {
        ReportBaseProblem(host, *area, "what " + name + " read could not be kept: " + writer.error);
    }
}

void NoteOwnPost(Host &host, const config::Area &area, uint32_t number) {
    const std::string name = CallerName(host.user);
    msgbase::Base writer;
    msgbase::LastRead mine;
    std::string problem;
    msgbase::Status status =
        msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &writer);
    if (status == msgbase::Status::Ok) status = msgbase::ReadLastRead(writer, name, &mine, &problem);
    const bool read_all_before = status == msgbase::Status::Ok &&
                                 uint64_t{mine.last_read} + 1 >= number;
    if (read_all_before) status = msgbase::NoteRead(writer, name, number, false, &problem);
    if (read_all_before && status == msgbase::Status::Ok) BaseChanged(area);
    if (!problem.empty()) ReportBaseProblem(host, area, problem);
    if (status == msgbase::Status::Error) {
        ReportBaseProblem(host, area, "what " + name + " read could not be kept: " + writer.error);
    }
}

}  // namespace services
