// toss_run.h - what the files of the toss share (toss.h): the run's state, the inbound's
// files, the set-aside folder, and one packed message made ready for its base.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pexhost/ftn/history.h"
#include "pexhost/ftn/journal.h"
#include "pexhost/ftn/packet.h"
#include "pexhost/ftn/toss.h"
#include "pexhost/msgbase/msgbase.h"

namespace ftn::detail {

// Bounds of what a bundle may unpack to.
inline constexpr archive::Limits kBundleLimits{1000, 64ull << 20, 256ull << 20};

struct TossRun {
    const config::System &system;
    const Settings &settings;
    const Log &log;
    TossResult &result;
    History history;
    Journal journal;
    std::map<int, std::unique_ptr<msgbase::Base>> bases; // open for writing, by area number
};

// What lies in the inbound to toss, oldest first: packets and bundles apart.
void InboundFiles(const Settings &settings, std::vector<std::filesystem::path> *packets,
                  std::vector<std::filesystem::path> *bundles);
// Whether a file is a bundle (by its name, else by its first bytes) rather than a packet.
bool IsBundle(const std::filesystem::path &file);
// Unpacks a bundle into packets in the inbound (their paths appended to *packets) and removes
// it; false when it was set aside or could not be unpacked.
bool UnpackBundle(TossRun &run, const std::filesystem::path &bundle,
                  std::vector<std::filesystem::path> *packets);
// Moves a file into "inbound/bad" with a log line saying why.
void SetAside(TossRun &run, const std::filesystem::path &file, const std::string &why);

// One packed message made ready for its base.
struct Prepared {
    msgbase::NewMessage message;
    const config::Area *area = nullptr; // where it goes
    std::string scope;                  // the history's: the echo tag, or kNetmailScope
    uint64_t key = 0;
    std::string bad;                    // why it goes to bad mail; empty when it does not
};

// The JAM message and the area of a packed message from `uplink` in a packet described by
// `info`; the bad mail and duplicates areas are the caller's to choose.
void Prepare(const TossRun &run, const Uplink &uplink, const PacketInfo &info,
             const PackedText &packed, Prepared *out);

} // namespace ftn::detail
