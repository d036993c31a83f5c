// caller.cpp - the caller's user record from the user store, and what is saved at the end.
#include "pexhost/cli/caller.h"

#include <algorithm>

#include "pexhost/config/records_fill.h"
#include "pexhost/session/remote_line.h"

namespace cli {
namespace {

// Builds the caller's user record when a run starts and writes back the part that is kept when it
// ends. FillUserRecord finds the caller in the user store and lets FillFromUser copy the entry, or
// makes up a sysop record when the store has none. The user number ties both ends together:
// SaveCaller looks the entry up by it, and 0 marks a record that has no entry. LogCallEnd only
// reads the session's end reason and turns it into a log line.
constexpr uint16_t kSysopLevel = 32767;

// Clamps before narrowing, as a bare cast would wrap: 70000 becomes 65535 here, not 4464, and -3
// becomes 0.
uint16_t Field16(int value) { return static_cast<uint16_t>(std::clamp(value, 0, 65535)); }

}  // namespace

void FillFromUser(const config::User &user, PexUserRecord *record) {
    *record = PexUserRecord{};
    record->user_id = static_cast<uint32_t>(user.id);
    config::CopyField(record->name, sizeof record->name, user.name);
    config::CopyField(record->alias, sizeof record->alias, user.alias);
    record->level = Field16(user.level);
    record->access_flags = user.flags;
    record->flag_word = user.flag_word;
    record->current_area = Field16(user.current_area);
    record->current_group = Field16(user.current_group);
}

bool FillUserRecord(const config::System &system, const std::string &name, PexUserRecord *user,
                    std::string *error) {
    const std::string wanted = name.empty() ? system.sysop : name;
    // Checked before the store is opened. The longest name accepted is one byte shorter than the
    // record's field, and the sysop's name from the system has to meet the same limit.
    if (wanted.size() >= sizeof user->name) {
        *error = "a caller's name has 1 to " + std::to_string(sizeof user->name - 1) +
                 " characters";
        return false;
    }
    std::optional<config::UserStore> store = config::UserStore::Open(system, error);
    if (!store) return false;
    if (const config::User *found = store->Find(wanted)) {
        FillFromUser(*found, user);
        return true;
    }
    // Only an empty name may fall through to the made-up sysop record. The sysop's name given
    // outright is an error when the store lacks it.
    if (!name.empty()) {
        *error = "there is no caller '" + name + "' in the user store " +
                 system.users_file.string();
        return false;
    }
    *user = PexUserRecord{};
    // The user number stays 0 from the cleared record, which is what makes SaveCaller return at
    // once for this caller.
    config::CopyField(user->name, sizeof user->name, system.sysop);
    user->level = kSysopLevel;
    user->access_flags = 0xFFFFFFFFu;
    user->current_area = 1;
    return true;
}

void LogCallEnd(services::Host &host) {
    const session::Session &caller = *host.session;
    // A reason that matches none of the branches below logs nothing.
    if (!caller.remote || !caller.end_requested) return;
    const std::string &reason = caller.end_reason;
    if (reason == "hangup") {
        services::LogLine(host, 0, "The caller hung up");
    } else if (reason == "inactivity") {
        services::LogLine(host, 0, "The call ended: no key for " +
                                       std::to_string(caller.idle_end_ms / 1000) + " s");
    } else if (reason == "login time") {
        services::LogLine(host, 0, "The call ended: no login within " +
                                       std::to_string(host.system->login_seconds) + " s");
    } else if (reason == "flood") {
        services::LogLine(host, 0,
                          "The call ended: the caller flooded the line (more than " +
                              std::to_string(session::kFloodBurstBytes / 1024) +
                              " KiB at once, or " +
                              std::to_string(session::kFloodBytesPerSecond) +
                              " bytes a second)");
    } else if (reason == "shutdown") {
        services::LogLine(host, 0, "The call ended: the board shut down");
    }
}

void SaveCaller(services::Host &host) {
    if (host.user.user_id == 0 || host.system == nullptr) return;
    std::string error;
    // Opened afresh, so the comparison below is with what the store holds now, not with what the
    // run started from.
    std::optional<config::UserStore> store = config::UserStore::Open(*host.system, &error);
    const config::User *stored =
        store ? store->FindById(static_cast<int>(host.user.user_id)) : nullptr;
    if (stored != nullptr && stored->current_area == host.user.current_area &&
        stored->current_group == host.user.current_group) {
        return;  // nothing moved: the store is left as it is
    }
    // When the store did not open, SetCurrent is skipped and the log line carries the message from
    // Open.
    if (store && store->SetCurrent(static_cast<int>(host.user.user_id), host.user.current_area,
                                   host.user.current_group, &error)) {
        return;
    }
    services::LogLine(host, 0, "The caller's area and group could not be saved: " + error);
}

}  // namespace cli
