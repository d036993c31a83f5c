// binkd_config.h - a binkd.conf for the board's network settings, for the sysop to start from:
// its addresses, the inbound and outbound the tosser uses, where to listen, and a node line
// for each uplink with its password (the session's password is the packets' one). The text
// holds the passwords: the command writes it into a file only its owner may read.
#pragma once

#include <string>

#include "pexhost/config/system.h"
#include "pexhost/ftn/settings.h"

namespace ftn {

std::string BinkdConfig(const config::System &system, const Settings &settings);

} // namespace ftn
