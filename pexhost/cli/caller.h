// caller.h - who the caller is: the user record a run starts with, the login of a remote
// caller, and what is kept of the caller when the run ends.
//
// These are the only places that decide who may call; everything else reads the user record.
#pragma once

#include <string>

#include "host/records.h"
#include "pexhost/config/system.h"
#include "pexhost/services/host.h"

namespace cli {

// Fills the record of the caller `name` (empty: the sysop); false and a message when there is
// no such caller. Until the user store is connected every caller gets the sysop's level and
// every access flag.
bool FillUserRecord(const config::System &system, const std::string &name, PexUserRecord *user,
                    std::string *error);

// A remote caller on a real line logs in before any plug-in runs; false ends the call.
bool LoginRemoteCaller(services::Host &host, std::string *error);

// Keeps the caller's current area and group for the next call.
void SaveCaller(services::Host &host);

}  // namespace cli
