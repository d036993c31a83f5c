// new_messages.h - the walk of a caller's new messages in an area, from his lastread on: what a
// packet of his new mail or a newsreader's unread articles hold.
//
// New to the caller are the messages past his lastread that he may see (visibility.h), and in a
// netmail area, for anyone but the sysop, only those addressed to him: the messages the area's
// new count counts (area_list.h). The walk goes forward in number order and passes over deleted
// and damaged messages as every walk of the message base does.
//
//   msgbase::Message m;
//   for (auto s = mail::FirstNew(base, system, user, area, &m, &problem); s == Status::Ok;
//        s = mail::NextNew(base, system, user, area, m.number, &m)) ...
#pragma once

#include <cstdint>
#include <string>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace mail {

// The message counts as new to the caller once it is past his lastread.
bool CountsAsNew(const config::System &system, const PexUserRecord &user,
                 const config::Area &area, const msgbase::Message &message);

// The caller's first new message in the area's base (open for reading); NotFound when there is
// none. A damaged lastread record (the caller then has read nothing) is named in *problem.
msgbase::Status FirstNew(msgbase::Base &base, const config::System &system,
                         const PexUserRecord &user, const config::Area &area,
                         msgbase::Message *message, std::string *problem);

// The caller's next new message after number `after`; NotFound at the end.
msgbase::Status NextNew(msgbase::Base &base, const config::System &system,
                        const PexUserRecord &user, const config::Area &area, uint32_t after,
                        msgbase::Message *message);

}  // namespace mail
