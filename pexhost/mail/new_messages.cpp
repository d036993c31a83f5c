// new_messages.cpp - the walk of a caller's new messages (see new_messages.h).
#include "pexhost/mail/new_messages.h"

#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/visibility.h"
#include "pexhost/msgbase/lastread.h"

namespace mail {
namespace {

// From the walk's current status on: the first message that counts as new.
msgbase::Status PassOverOld(msgbase::Base &base, const config::System &system,
                            const PexUserRecord &user, const config::Area &area,
                            msgbase::Status status, msgbase::Message *message) {
    // The message is looked at only while the status is Ok, since only then does it hold one. Any
    // other status ends the walk and goes back as it is, so callers must tell the end of the
    // messages from a failure.
    while (status == msgbase::Status::Ok && !CountsAsNew(system, user, area, *message)) {
        status = msgbase::Next(base, message->number, 1, message);
    }
    return status;
}

}  // namespace

bool CountsAsNew(const config::System &system, const PexUserRecord &user,
                 const config::Area &area, const msgbase::Message &message) {
    if (!MaySee(system, user, message)) return false;
    // In a netmail area the sender may see his own message, but unless it is also addressed to him
    // it does not count as new.
    return !OwnMailOnly(system, user, area) || IsAddressee(user, message.to);
}

msgbase::Status FirstNew(msgbase::Base &base, const config::System &system,
                         const PexUserRecord &user, const config::Area &area,
                         msgbase::Message *message, std::string *problem) {
    msgbase::LastRead lastread;
    // When the lastread record cannot be read the walk does not start, and *message is left
    // untouched.
    if (const msgbase::Status s = msgbase::ReadLastRead(base, CallerName(user), &lastread, problem);
        s != msgbase::Status::Ok) {
        return s;
    }
    // The sum is made in 64 bits, because the highest 32-bit number plus one would wrap to 0 and
    // start the walk over. A lastread of 41 starts it at 42.
    const msgbase::Status status =
        msgbase::First(base, int64_t{lastread.last_read} + 1, 1, message);
    return PassOverOld(base, system, user, area, status, message);
}

msgbase::Status NextNew(msgbase::Base &base, const config::System &system,
                        const PexUserRecord &user, const config::Area &area, uint32_t after,
                        msgbase::Message *message) {
    // The walk keeps no position of its own: `after` alone says where to go on, so the caller may
    // pass the number of the message he was just given.
    const msgbase::Status status = msgbase::Next(base, after, 1, message);
    return PassOverOld(base, system, user, area, status, message);
}

}  // namespace mail
