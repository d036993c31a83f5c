// caller.h - who the caller is: the user record a run starts with, the login of a remote
// caller, and what is kept of the caller when the run ends.
//
// These are the only places that decide who may call; everything else reads the user record.
// Callers come from the user store (config::UserStore, users.db): the record gets the user's
// number, name, alias, level, access flags, flag word, current area and group. The sysop is
// the store's entry of the system's sysop name; a store without one gives the sysop's name with
// the highest level and every flag (user number 0, nothing is saved for it). Passwords are never
// logged, traced or shown.
#pragma once

#include <string>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/config/users.h"
#include "pexhost/services/host.h"

namespace call {

// Fills the record of the caller `name` (a name or an alias, ignoring case; empty: the sysop);
// false and one message when the store has no such caller or cannot be read.
bool FillUserRecord(const config::System &system, const std::string &name, PexUserRecord *user,
                    std::string *error);

// The system's user store as every command and call opens it: a take-over of an old users.ini
// is written to the system log.
std::optional<config::UserStore> OpenUserStore(const config::System &system,
                                               std::string *error);

// The user record of a user of the store.
void FillFromUser(const config::User &user, PexUserRecord *record);

// A remote caller on a real line logs in before any plug-in runs: name and password (not
// echoed), three tries, the password checked against its argon2id hash; a user without a
// password cannot log in remotely. True and host.user filled on success; false ends the call.
bool LoginRemoteCaller(services::Host &host, std::string *error);

// The log line of a remote call that the host ended on its own: the caller hung up, stayed
// silent at a prompt of the host, took the whole login time, flooded the line, or the board shut
// down. Nothing for a call the caller ended himself.
void LogCallEnd(services::Host &host);

// The callers' log (config/call_log.h) for one call: its row written once the call has its node
// (0 when it cannot be; the system log says why), the caller named once he has logged in, and
// the end with how it came (HowCallEnded). Door and address as call_log.h gives them.
int64_t StartCallRow(const config::System &system, int node, const std::string &door,
                     const std::string &address, int64_t now);
void NameCallRow(services::Host &host, int64_t call);
void EndCallRow(services::Host &host, int64_t call, bool logged_in);

// How a call ended, for the callers' log: the host's reason when it ended the call ("hangup",
// "inactivity", "login time", "flood", "shutdown", ...), "no login" when the caller did not
// log in, else "goodbye".
std::string HowCallEnded(const session::Session &caller, bool logged_in);

// Keeps the caller's current area and group (as the plug-ins left them in the user record) in
// the user store for the next call, when they changed; a failure is logged.
void SaveCaller(services::Host &host);

}  // namespace call
