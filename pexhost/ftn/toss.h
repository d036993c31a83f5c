// toss.h - mail from the network into the board's bases.
//
// A toss takes the packets and bundles given, else those in the inbound folder (packets
// "*.pkt", bundles by the day-of-week names mailers give them, "*.mo0" to "*.saz", and "*.zip"),
// oldest first. Bundles are unpacked first (zip by libzip, other kinds by the sysop's unpacker,
// within bounds); their packets are placed in the inbound under names made from the bundle's
// (so that unpacking it again gives the same files) before the bundle is removed. A packet is
// tossed only when it comes from an uplink with that uplink's password and is addressed to the
// board; otherwise, or when it or a bundle is damaged, it is set aside in "inbound/bad" with
// one log line, and tosses nothing (a damaged packet keeps the messages before the damage).
//
// Every message goes into its area by its AREA tag (netmail for the board into the netmail
// area), keeping its sender, addressee, addresses, subject, date, MSGID/REPLY and its other
// kludges, SEEN-BY and PATH as JAM subfields; one whose MSGID (or, without one, whose text and
// header) the history knows goes to the duplicates area, one of an unknown tag (or a tag its
// uplink does not carry, or netmail for another node) to the bad mail area with its AREA line
// kept as a kludge. A reply is linked to the message its REPLY names when the history knows it.
//
// A packet is removed only once every message of it is in its base and the bases are written
// through to the disk. A journal ("<system>/ftn/toss-journal") says how far the packet in hand
// has come and, while a message is being written, into which base from which number; a toss
// stopped at any point (killed, the disk full) and run again skips what is in, finds the
// message it was writing if it got in, and goes on: nothing is lost and nothing doubled.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

#include "pexhost/config/system.h"
#include "pexhost/ftn/settings.h"
#include "pexhost/ftn/work.h"

namespace ftn {

struct TossResult {
    int packets = 0;      // tossed whole
    int messages = 0;     // into their areas
    int duplicates = 0;   // into the duplicates area
    int bad = 0;          // into the bad mail area
    int set_aside = 0;    // packets and bundles set aside
    std::set<int> areas;  // the areas that got messages
    bool failed = false;  // something could not be done (it stays for the next toss)
};

// Tosses (see above); the run lock must be held.
void Toss(const config::System &system, const Settings &settings, const Log &log,
          const std::vector<std::filesystem::path> &files, TossResult *result);

// "3 packets, 120 messages: 117 into 4 areas, 2 duplicates, 1 bad; 1 packet set aside".
std::string TossSummary(const TossResult &result);

} // namespace ftn
