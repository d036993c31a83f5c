// outbound.h - the mailer's outbound folder as binkd reads it (BinkleyTerm style).
//
// Mail for a node of the board's own zone (its first address's) lies in the outbound folder
// itself, for another zone in "outbound.ZZZ" (the zone in three hex digits); a node's files are
// named by its net and node in hex ("00fa0002"), a point's lie in "00fa0002.pnt/0000PPPP". A
// flow file ("NNNNnnnn.flo"; .clo crash, .hlo hold, .dlo direct) lists the files to send, one a
// line; a leading "^" has the mailer delete the file once sent. While a program changes a
// node's files it holds "NNNNnnnn.bsy", which the mailer also takes for a session: a node busy
// so is left for the next scan. Files are placed whole (written aside, then renamed) before a
// flow file names them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "pexhost/ftn/settings.h"

namespace ftn {

enum class Flavour { Normal, Crash, Hold, Direct };

// The node's files without their extension: outbound[.ZZZ]/NNNNnnnn[.pnt/0000PPPP].
std::filesystem::path NodeStem(const Settings &settings, const msgbase::Address &node);

// The node's busy flag, held while it lives (see above).
struct BusyFlag {
    std::filesystem::path path;
    bool held = false;
    BusyFlag() = default;
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;
    ~BusyFlag();
};
// Takes the flag (making the node's folder); false when another program holds it (a flag
// whose process is gone is taken over), or with *error when it cannot be made.
bool TakeBusy(const std::filesystem::path &stem, BusyFlag *flag, std::string *error);

// Adds `file` to the node's flow file of that flavour, to be deleted once sent.
bool AddToFlow(const std::filesystem::path &stem, Flavour flavour,
               const std::filesystem::path &file, std::string *error);

// A free name for a bundle from `from` to `to` beside the stem, dated `now` (Unix seconds):
// the nets' and nodes' differences in hex and the weekday with a digit or letter
// ("0000fffe.mo0"); empty when all 36 of the day are taken.
std::filesystem::path BundleName(const std::filesystem::path &stem, const msgbase::Address &from,
                                 const msgbase::Address &to, int64_t now);

// A name for a packet made in the outbound ("6651a2b3"): the clock's seconds, or one more than
// the last this process gave. Another process may give the same: files are made with O_EXCL
// and the next name tried.
std::string UniqueStem();

} // namespace ftn
