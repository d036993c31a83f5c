// read_marks.cpp - the caller's lastread and the addressee's READ mark (see read_marks.h).
#include "pexhost/mail/read_marks.h"

#include "pexhost/mail/caller_rules.h"
#include "pexhost/msgbase/lastread.h"

namespace mail {

// Opens the area's base for this one call and leaves the marking to the overload below, which a
// process with an open writer calls directly.
msgbase::Status MarkRead(const config::Area &area, const PexUserRecord &user,
                         const msgbase::Message &message, std::string *problem,
                         std::string *error) {
    msgbase::Base writer;
    // The open comes before the name check in the overload, so a base that can't be opened gives
    // Error even for a caller without a name.
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &writer) !=
        msgbase::Status::Ok) {
        *error = writer.error;
        return msgbase::Status::Error;
    }
    return MarkRead(writer, user, message, problem, error);
}

msgbase::Status MarkRead(msgbase::Base &writer, const PexUserRecord &user,
                         const msgbase::Message &message, std::string *problem,
                         std::string *error) {
    const std::string name = CallerName(user);
    // The lastread is looked up by name, so a caller without one has nothing to mark: the base
    // stays untouched and *error unset.
    if (name.empty()) return msgbase::Status::NotFound;
    // The addressee test decides whether the message itself is marked besides the lastread; the
    // two functions below pass false here and so leave its READ mark alone.
    const msgbase::Status status =
        msgbase::NoteRead(writer, name, message.number, IsAddressee(user, message.to), problem);
    if (status == msgbase::Status::Error) *error = writer.error;
    return status;
}

msgbase::Status MarkOwnPost(const config::Area &area, const PexUserRecord &user, uint32_t number,
                            bool *moved, std::string *problem, std::string *error) {
    *moved = false;
    const std::string name = CallerName(user);
    if (name.empty()) return msgbase::Status::NotFound;
    msgbase::Base writer;
    msgbase::LastRead mine;
    msgbase::Status status =
        msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &writer);
    // Each step runs only while status is Ok, so the first failure skips the rest and is what the
    // caller gets back.
    if (status == msgbase::Status::Ok) status = msgbase::ReadLastRead(writer, name, &mine, problem);
    // With lastread 41, post 42 moves it (41 + 1 >= 42); with lastread 40 message 41 is still open
    // and it stays. The sum is taken in 64 bits because in 32 bits a lastread of 4294967295 would
    // wrap to 0.
    const bool read_all_before = status == msgbase::Status::Ok &&
                                 uint64_t{mine.last_read} + 1 >= number;
    if (read_all_before) status = msgbase::NoteRead(writer, name, number, false, problem);
    *moved = read_all_before && status == msgbase::Status::Ok;
    if (status == msgbase::Status::Error) *error = writer.error;
    return status;
}

msgbase::Status MarkTakenThrough(const config::Area &area, const PexUserRecord &user,
                                 uint32_t through, std::string *problem, std::string *error) {
    const std::string name = CallerName(user);
    if (name.empty()) return msgbase::Status::NotFound;
    msgbase::Base writer;
    msgbase::Status status =
        msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &writer);
    msgbase::Message last;
    // Searches downward from `through`: if 120 is gone and 119 is there, 119 is noted. When
    // nothing is found, the status skips NoteRead and the lastread stays.
    if (status == msgbase::Status::Ok) status = msgbase::First(writer, through, -1, &last);
    if (status == msgbase::Status::Ok) {
        status = msgbase::NoteRead(writer, name, last.number, false, problem);
    }
    if (status == msgbase::Status::Error) *error = writer.error;
    return status;
}

}  // namespace mail
