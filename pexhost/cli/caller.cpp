// caller.cpp - the caller's user record and login.
#include "pexhost/cli/caller.h"

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

constexpr uint16_t kSysopLevel = 32767;

void CopyText(char *field, size_t size, const std::string &text) {
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

bool FillUserRecord(const config::System &system, const std::string &name, PexUserRecord *user,
                    std::string *error) {
    const std::string caller = name.empty() ? system.sysop : name;
    if (caller.empty() || caller.size() >= sizeof user->name) {
        *error = "a caller's name has 1 to " + std::to_string(sizeof user->name - 1) + " characters";
        return false;
    }
    *user = PexUserRecord{};
    user->user_id = 1;
    CopyText(user->name, sizeof user->name, caller);
    user->level = kSysopLevel;
    user->access_flags = 0xFFFFFFFFu;
    user->current_area = 1;
    user->current_group = 0;
    return true;
}

bool LoginRemoteCaller(services::Host &, std::string *error) {
    // Without the user store no password can be checked, so no remote caller gets in.
    *error = "remote callers cannot log in: this host has no user store";
    return false;
}

void SaveCaller(services::Host &) {}

}  // namespace cli
