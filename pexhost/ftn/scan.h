// scan.h - what callers wrote in the echomail and netmail areas, out to the network.
//
// A scan walks each echomail and netmail area (not the bad mail and duplicates areas) from
// where the last one left it ("<system>/ftn/scan-marks") for messages marked LOCAL and not
// SENT. An echomail goes to every uplink that carries its area, with SEEN-BY (what it had, the
// board and those uplinks) and PATH (what it had, then the board) as the network's rules say;
// a netmail to the uplink that is its destination, else to the first uplink of its zone, else
// to the first one; straight to its destination when [ftn] direct_netmail says so or it is
// marked DIRECT (crash and hold mail get those flavours). Each next hop gets one packet per
// scan, echomail in a zip bundle ([ftn] pack = zip) or as it is, in binkd's outbound with a
// flow file line (outbound.h); only then are its messages marked SENT (and remembered in the
// history, so that a copy coming back is taken for a duplicate and a reply to it is linked).
// A node whose busy flag is held keeps its messages for the next scan.
#pragma once

#include "pexhost/config/system.h"
#include "pexhost/ftn/settings.h"
#include "pexhost/ftn/work.h"

namespace ftn {

struct ScanResult {
    int echomail = 0, netmail = 0; // sent
    int hops = 0;                  // packets placed in the outbound
    int waiting = 0;               // local messages that could not go (no uplink, busy node)
    bool failed = false;
};

// Scans (see above); the run lock must be held.
void Scan(const config::System &system, const Settings &settings, const Log &log,
          ScanResult *result);

// "5 messages sent (4 echomail, 1 netmail) in 2 packets; 1 wait".
std::string ScanSummary(const ScanResult &result);

// The scan the host runs by itself after a post in an echomail or netmail area, when
// [ftn] scan_after_post says so: at once when no toss or scan runs, else left to the one that
// runs (work.h's note). Log lines go to the system's log only.
void ScanAfterPost(const config::System &system, const config::Area &area);

} // namespace ftn
