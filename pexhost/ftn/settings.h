// settings.h - the board's network settings: [ftn] and [uplink N] of system.ini (docs/system.md).
//
// The description's loader keeps these sections as they stand (config/system.h); they are read
// and checked here, with messages in the loader's form ("system.ini:12: ..."), by every
// `pexhost ftn` command, by the host before a scan it runs after a post, and by the edits of
// `pexhost ftn uplink`. An uplink's password is a secret: nothing here or in the tosser logs or
// shows it; only the binkd.conf written for the sysop holds it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/archive/archive.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace ftn {

inline constexpr int kLeastHistory = 1000;
inline constexpr int kMostHistory = 10000000;

struct Uplink {
    int number = 0; // [uplink N]
    int line = 0;   // of its section
    msgbase::Address address;
    std::string password;           // at most 8 bytes; empty: none
    std::vector<std::string> areas; // echo tags it carries, upper case
    bool all_areas = false;         // "areas = *": every echomail area
    std::string host = "-";         // binkd's word for where it is: HOST[:PORT], "-" or "*"
};

struct Settings {
    std::vector<msgbase::Address> akas; // [system] address, then [ftn] akas
    std::string domain = "fidonet";
    std::filesystem::path inbound, outbound; // absolute
    std::filesystem::path work;              // <system>/ftn: history, journal, lock, marks
    int bad_area = 0, dupe_area = 0;         // area numbers; 0: none given
    int netmail_area = 0;                    // 0: the first area of kind netmail
    std::map<archive::Kind, std::vector<std::string>> unpackers; // kinds other than zip
    bool pack_zip = true;                    // echomail leaves in zip bundles (else packets)
    bool scan_after_post = false;
    bool direct_netmail = false;             // netmail to its destination, not via an uplink
    int dupe_history = 200000;               // messages the duplicate check remembers
    std::string binkp = "0.0.0.0:24554";     // where binkd.conf has binkd listen
    std::vector<Uplink> uplinks;             // by number
};

// The settings of a loaded system; false with *errors when they are faulty.
bool LoadSettings(const config::System &system, Settings *settings,
                  std::vector<std::string> *errors);
// The same check for the description's update (config::DescriptionUpdate::check).
std::vector<std::string> CheckSettings(const config::System &system);

// The uplink of that node or point (domains ignored); nullptr when it is none.
const Uplink *UplinkOf(const Settings &settings, const msgbase::Address &address);
// Whether the address is one of the board's.
bool IsOurs(const Settings &settings, const msgbase::Address &address);
// The board's address for mail to `to`: its first AKA in that zone, else its first.
const msgbase::Address &OurAddressFor(const Settings &settings, const msgbase::Address &to);
// Whether the uplink carries the echo tag (any case).
bool Carries(const Uplink &uplink, std::string_view tag);
// The area netmail for the board goes into.
const config::Area *NetmailArea(const config::System &system, const Settings &settings);

} // namespace ftn
