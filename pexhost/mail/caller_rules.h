// caller_rules.h - who the caller is to the message areas: names compared as the host compares
// them, read and write access to areas and groups, the sysop, and the reader the lastread
// records and counts are kept for.
//
// The caller is the host's user record (abi/records.h), whichever door he came by. One place
// for these rules, so that the plug-in services, the area index, the mail scan and whatever
// else hands out or takes in mail agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/lastread.h"

namespace mail {

// Equal names, ignoring letter case (ASCII and CP437 letters); an empty name equals nothing.
bool SameName(std::string_view a, std::string_view b);

// The caller's level reaches `level` and the caller holds every flag of `flags`.
bool HasAccess(const PexUserRecord &user, int level, uint32_t flags);
bool MayRead(const PexUserRecord &user, const config::Area &area);
bool MayWrite(const PexUserRecord &user, const config::Area &area);
// The caller may enter the group (nullptr: no such group, never).
bool MayEnter(const PexUserRecord &user, const config::Group *group);

std::string CallerName(const PexUserRecord &user);
std::string CallerAlias(const PexUserRecord &user);
bool IsSysop(const config::System &system, const PexUserRecord &user);
// The message is addressed to the caller (name or alias).
bool IsAddressee(const PexUserRecord &user, std::string_view to);

// The caller may delete the message: he is the sysop, or his name is its sender's or its
// addressee's as stored.
bool MayDelete(const config::System &system, const PexUserRecord &user,
               const msgbase::Message &message);

// In a netmail area a caller other than the sysop sees only his own mail as new.
bool OwnMailOnly(const config::System &system, const PexUserRecord &user,
                 const config::Area &area);

// The caller as the reader of an area's base: name and alias; in a netmail area a caller other
// than the sysop sees only his own mail, so only that counts as new; and a private message he
// may not see (visibility.h) counts neither as new nor as personal.
msgbase::Reader ReaderFor(const config::System &system, const PexUserRecord &user,
                          const config::Area &area);

}  // namespace mail
