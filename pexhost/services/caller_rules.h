// caller_rules.h - who the caller is to the message areas: names compared as the host compares
// them, read access, the sysop, and the reader the lastread records and counts are kept for.
//
// One place for these rules, so that the services, the area index and the mail scan agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/lastread.h"
#include "pexhost/services/host.h"

namespace services {

// Equal names, ignoring letter case (ASCII and CP437 letters); an empty name equals nothing.
bool SameName(std::string_view a, std::string_view b);

// The caller's level reaches `level` and the caller holds every flag of `flags`.
bool HasAccess(const PexUserRecord &user, int level, uint32_t flags);
bool MayRead(const PexUserRecord &user, const config::Area &area);

std::string CallerName(const PexUserRecord &user);
std::string CallerAlias(const PexUserRecord &user);
bool IsSysop(const config::System &system, const PexUserRecord &user);
bool IsSysop(const Host &host);
// The message is addressed to the caller (name or alias).
bool IsAddressee(const PexUserRecord &user, std::string_view to);

// The caller as the reader of an area's base: name and alias; in a netmail area a caller other
// than the sysop sees only his own mail, so only that counts as new.
msgbase::Reader ReaderFor(const config::System &system, const PexUserRecord &user,
                          const config::Area &area);

}  // namespace services
