// caller_rules.cpp - names, access, the sysop and the caller as a reader.
#include "pexhost/services/caller_rules.h"

#include <cstring>

#include "pexhost/codepage/cp437.h"

namespace services {

bool SameName(std::string_view a, std::string_view b) {
    // Refusing empty names keeps a caller without an alias from matching a message with an empty
    // addressee.
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts keep bytes above 127 from becoming negative where char is signed.
        if (codepage::Cp437Upper(static_cast<uint8_t>(a[i])) !=
            codepage::Cp437Upper(static_cast<uint8_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool HasAccess(const PexUserRecord &user, int level, uint32_t flags) {
    // The mask leaves the required flags the user lacks: 0110 required and 0010 held leaves 0100,
    // so access is denied. Flags of 0 ask for nothing.
    return user.level >= level && (flags & ~user.access_flags) == 0;
}

bool MayRead(const PexUserRecord &user, const config::Area &area) {
    return HasAccess(user, area.read_level, area.read_flags);
}

std::string CallerName(const PexUserRecord &user) {
    return std::string(user.name, strnlen(user.name, sizeof user.name));
}

std::string CallerAlias(const PexUserRecord &user) {
    return std::string(user.alias, strnlen(user.alias, sizeof user.alias));
}

bool IsSysop(const config::System &system, const PexUserRecord &user) {
    // Only the name counts, not the alias, and with no sysop configured nobody matches.
    return SameName(CallerName(user), system.sysop);
}

bool IsSysop(const Host &host) {
    // The null test must come first, since the system is dereferenced after it.
    return host.system != nullptr && IsSysop(*host.system, host.user);
}

bool IsAddressee(const PexUserRecord &user, std::string_view to) {
    return SameName(to, CallerName(user)) || SameName(to, CallerAlias(user));
}

msgbase::Reader ReaderFor(const config::System &system, const PexUserRecord &user,
                          const config::Area &area) {
    msgbase::Reader reader;
    reader.name = CallerName(user);
    reader.alias = CallerAlias(user);
    // Outside netmail, and for the sysop, this stays false.
    reader.own_mail_only = area.kind == config::AreaKind::Netmail && !IsSysop(system, user);
    return reader;
}

}  // namespace services
