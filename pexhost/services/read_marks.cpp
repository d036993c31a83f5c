// read_marks.cpp - a text the caller reads marks its message read (see read_marks.h).
#include "pexhost/services/read_marks.h"

#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/read_marks.h"
#include "pexhost/services/area_bases.h"

namespace services {

// Keeps what the caller has read in the message base. NoteMessageRead fetches the message through
// the base open for reading, then marks it through a separate writer; NoteOwnPost leaves that work
// to mail::MarkOwnPost. Both announce a change through BaseChanged and report a problem and an
// error apart. An unknown area, a key of zero or less, or a caller without a name ends a read
// quietly.
void NoteMessageRead(Host &host, const PexMessageRecord &record) {
    const config::Area *area = config::FindArea(*host.system, record.area);
    if (area == nullptr || record.key <= 0 || mail::CallerName(host.user).empty()) return;
    OpenBase *reading = AreaBase(host, *area);
    msgbase::Message message;
    if (reading == nullptr ||
        msgbase::Read(reading->base, static_cast<uint32_t>(record.key), &message) !=
            msgbase::Status::Ok) {
        return;
    }
    std::string problem, error;
    msgbase::Base *writer = AreaWriter(*area, *reading, &error);
    // No writer counts as an error, so the failure is reported by the same branch as a failed
    // marking.
    const msgbase::Status status =
        writer == nullptr ? msgbase::Status::Error
                          : mail::MarkRead(*writer, host.user, message, &problem, &error);
    if (status == msgbase::Status::Ok) BaseChanged(*area);
    if (!problem.empty()) ReportBaseProblem(host, *area, problem);
    if (status == msgbase::Status::Error) {
        ReportBaseProblem(host, *area, "what " + mail::CallerName(host.user) +
                                           " read could not be kept: " + error);
    }
}

void NoteOwnPost(Host &host, const config::Area &area, uint32_t number) {
    bool moved = false;
    std::string problem, error;
    const msgbase::Status status =
        mail::MarkOwnPost(area, host.user, number, &moved, &problem, &error);
    // This follows moved and not the status, so a post that leaves the lastread in place announces
    // no change.
    if (moved) BaseChanged(area);
    if (!problem.empty()) ReportBaseProblem(host, area, problem);
    if (status == msgbase::Status::Error) {
        ReportBaseProblem(host, area, "what " + mail::CallerName(host.user) +
                                          " read could not be kept: " + error);
    }
}

}  // namespace services
