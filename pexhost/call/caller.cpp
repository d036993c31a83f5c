// caller.cpp - the caller's user record from the user store, and what is saved at the end.
#include "pexhost/call/caller.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "pexhost/codepage/cp437.h"
#include "pexhost/config/call_log.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/config/user_db.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/session/remote_line.h"

namespace call {
namespace {

constexpr uint16_t kSysopLevel = 32767;

// Clamps before narrowing, because a bare cast would wrap: 70000 would become 4464 and -1 would
// become 65535, while here they give 65535 and 0.
uint16_t Field16(int value) { return static_cast<uint16_t>(std::clamp(value, 0, 65535)); }

}  // namespace

std::optional<config::UserStore> OpenUserStore(const config::System &system,
                                               std::string *error) {
    std::string note;
    std::optional<config::UserStore> store = config::UserStore::Open(system, error, &note);
    // The note is logged before the store is looked at, so one that comes with a failed open is
    // logged too; the error itself is left to the calling function.
    if (!note.empty()) services::WriteLogLine(system, "users", note, std::time(nullptr));
    return store;
}

// The record is cleared first, so nothing of an earlier caller stays in it and fields not set here
// are zero.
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
    // Checked before the store is opened: a name must be at least one character shorter than the
    // record's field. An alias given as the name is held to the same limit.
    if (wanted.size() >= sizeof user->name) {
        *error = "a caller's name has 1 to " + std::to_string(sizeof user->name - 1) +
                 " characters";
        return false;
    }
    std::optional<config::UserStore> store = OpenUserStore(system, error);
    if (!store) return false;
    if (const std::optional<config::User> found = store->Find(wanted)) {
        FillFromUser(*found, user);
        return true;
    }
    // An empty name alone falls through to the built-in record; the sysop's name spelled out gets
    // this error when the store lacks it.
    if (!name.empty()) {
        *error = "there is no caller '" + name + "' in the user store " +
                 system.users_file.string();
        return false;
    }
    *user = PexUserRecord{};
    // user_id stays 0 from the reset above, which is what makes SaveCaller return without writing.
    config::CopyField(user->name, sizeof user->name, system.sysop);
    user->level = kSysopLevel;
    user->access_flags = 0xFFFFFFFFu;
    user->current_area = 1;
    return true;
}

// Compares the session's reason text word for word, so a reason without a branch here writes no
// line, though EndCallRow still records it.
void LogCallEnd(services::Host &host) {
    const session::Session &caller = *host.session;
    if (!caller.remote || !caller.end_requested) return;
    const std::string &reason = caller.end_reason;
    if (reason == "hangup") {
        services::LogLine(host, 0, "The caller hung up");
    } else if (reason == "inactivity") {
        // The limit is held in milliseconds: 300000 is logged as 300 s.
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
    std::optional<config::UserStore> store = OpenUserStore(*host.system, &error);
    // If the store did not open, SetCurrent is skipped and error still holds the reason for the
    // log line below. The failure goes no further, so the call carries on.
    if (store && store->SetCurrent(static_cast<int>(host.user.user_id), host.user.current_area,
                                   host.user.current_group, &error)) {
        return;
    }
    services::LogLine(host, 0, "The caller's area and group could not be saved: " + error);
}

// The returned number is the key that NameCallRow and EndCallRow need. A failure returns 0, and
// both then return at once, so the call goes on without a row.
int64_t StartCallRow(const config::System &system, int node, const std::string &door,
                     const std::string &address, int64_t now) {
    std::string error;
    std::optional<config::UserStore> store = OpenUserStore(system, &error);
    config::CallRow row;
    row.node = node;
    row.door = door;
    row.address = address;
    row.process = ::getpid();
    row.started = now;
    const int64_t call = store ? config::StartCall(store->database(), row, &error) : 0;
    if (call == 0) {
        // There is no host here to log through, so the node and the time are passed by hand, the
        // time being the row's own start.
        services::WriteLogLine(system, std::to_string(node),
                               "The call is not in the callers' log: " + error, now);
    }
    return call;
}

// Needs host.user filled by the login. The name is converted from code page 437 to UTF-8 for the
// database.
void NameCallRow(services::Host &host, int64_t call) {
    if (call == 0) return;
    std::string error;
    std::optional<config::UserStore> store = OpenUserStore(*host.system, &error);
    if (!store ||
        !config::NameCaller(store->database(), call, static_cast<int>(host.user.user_id),
                            codepage::Cp437ToUtf8(mail::CallerName(host.user)), host.node,
                            &error)) {
        services::LogLine(host, 0, "The caller is not named in the callers' log: " + error);
    }
}

// Reads the length of the call from the session's backend, so it must run while the session still
// has one.
void EndCallRow(services::Host &host, int64_t call, bool logged_in) {
    if (call == 0) return;
    std::string error;
    std::optional<config::UserStore> store = OpenUserStore(*host.system, &error);
    if (!store || !config::EndCall(store->database(), call, host.session->backend->Seconds(),
                                          HowCallEnded(*host.session, logged_in), &error)) {
        services::LogLine(host, 0, "The call's end is not in the callers' log: " + error);
    }
}

std::string HowCallEnded(const session::Session &caller, bool logged_in) {
    // The host's reason goes before the login state: a caller who hangs up at the password prompt
    // gives "hangup", not "no login". An end requested without a reason falls through to the login
    // state.
    if (caller.end_requested && !caller.end_reason.empty()) return caller.end_reason;
    return logged_in ? "goodbye" : "no login";
}

}  // namespace call
