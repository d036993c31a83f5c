// caller_rules.cpp - names, access, the sysop and the caller as a reader.
#include "pexhost/mail/caller_rules.h"

#include <cstring>

#include "pexhost/codepage/cp437.h"
#include "pexhost/mail/visibility.h"

namespace mail {

// Answers who a caller is and what he may do, from his user record and the system's configuration.
// Names go through SameName and levels and flags through HasAccess, and the other rules are built
// on these two. ReaderFor joins them into the reader that the message base counts for.
bool SameName(std::string_view a, std::string_view b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast keeps bytes from 128 up from turning negative where char is signed.
        if (codepage::Cp437Upper(static_cast<uint8_t>(a[i])) !=
            codepage::Cp437Upper(static_cast<uint8_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool HasAccess(const PexUserRecord &user, int level, uint32_t flags) {
    // Flags the caller lacks survive the mask: required 6 against held 2 leaves 4, so access is
    // denied. Required flags of 0 ask for nothing, and the level must still be reached.
    return user.level >= level && (flags & ~user.access_flags) == 0;
}

bool MayRead(const PexUserRecord &user, const config::Area &area) {
    return HasAccess(user, area.read_level, area.read_flags);
}

bool MayWrite(const PexUserRecord &user, const config::Area &area) {
    return HasAccess(user, area.write_level, area.write_flags);
}

bool MayEnter(const PexUserRecord &user, const config::Group *group) {
    return group != nullptr && HasAccess(user, group->level, group->flags);
}

std::string CallerName(const PexUserRecord &user) {
    // The length is bounded by the field, so a name that fills it without a closing zero is not
    // read past its end.
    return std::string(user.name, strnlen(user.name, sizeof user.name));
}

std::string CallerAlias(const PexUserRecord &user) {
    return std::string(user.alias, strnlen(user.alias, sizeof user.alias));
}

bool IsSysop(const config::System &system, const PexUserRecord &user) {
    // SameName fails on empty names, so an empty sysop setting makes nobody the sysop.
    return SameName(CallerName(user), system.sysop);
}

bool IsAddressee(const PexUserRecord &user, std::string_view to) {
    return SameName(to, CallerName(user)) || SameName(to, CallerAlias(user));
}

bool MayDelete(const config::System &system, const PexUserRecord &user,
               const msgbase::Message &message) {
    const std::string caller = CallerName(user);
    // The alias is not compared here, unlike in IsAddressee.
    return IsSysop(system, user) || SameName(caller, message.from) ||
           SameName(caller, message.to);
}

bool OwnMailOnly(const config::System &system, const PexUserRecord &user,
                 const config::Area &area) {
    return area.kind == config::AreaKind::Netmail && !IsSysop(system, user);
}

msgbase::Reader ReaderFor(const config::System &system, const PexUserRecord &user,
                          const config::Area &area) {
    msgbase::Reader reader;
    reader.name = CallerName(user);
    reader.alias = CallerAlias(user);
    reader.own_mail_only = OwnMailOnly(system, user, area);
    if (!IsSysop(system, user)) {  // the sysop sees every message: nothing to look at
        // The system is captured by reference and must outlive the reader; the user record is
        // copied, so later changes to the caller's record do not reach the test.
        reader.sees_private = [&system, user](const msgbase::Message &message) {
            return MaySee(system, user, message);
        };
    }
    return reader;
}

}  // namespace mail
