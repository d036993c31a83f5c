// packet.h - a packet of a caller's new mail (BBSID.QWK, qwk_format.h), made through the mail
// layer: the areas he may read (caller_rules.h), in each his new messages from his lastread on
// that he may see (new_messages.h: a private message only for its sender, its addressee and the
// sysop; in netmail only his own), and his lastread moved past what was packed once the packet
// has reached him (read_marks.h), never before.
//
// Conferences are area numbers, so that a reply names its area for good whatever the board's
// areas become. CONTROL.DAT lists every area he may read, TOREADER.EXT (the extended format)
// says of each whether he packs it ("a"), its kind (L local, E echomail, N netmail), whether
// he may answer there (R: read only) and what may be posted (O public, P private, X either).
// His choice of areas (OfferedArea::packed) is kept with him in users.db
// (config/offline_rows.h); every area he may read is packed until he leaves it out.
//
// A message's header takes the first 25 bytes of its sender, addressee and subject (CP437,
// control bytes as blanks); a field that is longer is given whole by a line of the extended
// format at the start of its text ("Subject: ..."), and a blank line follows those lines. The
// text is the message base's display text (CP437, kludge lines left out) through the
// safe-terminal filter, as a caller's terminal gets it, lines ending in 0xE3. The reference
// field holds the message it answers (JAM's ReplyTo), the private status its private bit.
// A packet holds at most [qwk] most_per_area messages of an area and most_messages in all; what
// is left stays new for the next one.
//
// Memory: one message at a time is held; MESSAGES.DAT and the indexes are written as the walk
// goes (the index of each area while its area is packed), so a packet of any size costs the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/config/user_db.h"

namespace qwk {

// The name the reader sends control messages to (an area taken in or left out) and names the
// door by.
inline constexpr const char *kControlName = "PEXHOST";

// An area as the caller's packets offer it.
struct OfferedArea {
    const config::Area *area = nullptr;
    bool packed = true;     // his packets hold its new messages
    bool writable = false;  // he may answer there
};

// The areas the caller may read, in number order, packed unless `left_out` names them.
std::vector<OfferedArea> OfferedAreas(const config::System &system, const PexUserRecord &user,
                                      const std::set<int> &left_out);

// The same with the caller's choice as the user store keeps it (none for a caller who is not in
// it, user_id 0: every area packed); false with *error when the store cannot be read.
bool CallersAreas(const config::System &system, const PexUserRecord &user, config::UserDb &db,
                  std::vector<OfferedArea> *areas, std::string *error);
// Keeps the caller's choice of one area (packed or left out) in the user store.
bool KeepChoice(const PexUserRecord &user, config::UserDb &db, int area, bool packed,
                std::string *error);

struct PackedArea {
    const config::Area *area = nullptr;
    uint32_t messages = 0;
    uint32_t through = 0;  // the last message packed
};

struct Packet {
    std::filesystem::path file;         // dir/BBSID.QWK
    uint64_t messages = 0;
    uint64_t bytes = 0;                 // of the packet file
    std::vector<PackedArea> areas;      // the areas with messages in it
    bool cut = false;                   // a bound left new messages for the next packet
    std::vector<std::string> problems;  // bases or messages passed over, one line each (log)
};

// Packs the caller's new messages of the packed areas into dir/BBSID.QWK (dir exists; the
// packet's files are made in it). `now` is the moment it is made (Unix seconds). False with
// *error (one line) when the board has no bbs_id or the packet cannot be written.
bool PackNewMail(const config::System &system, const PexUserRecord &user,
                 const std::vector<OfferedArea> &areas, const std::filesystem::path &dir,
                 int64_t now, Packet *packet, std::string *error);

// The packet reached the caller: his lastread in each of its areas moves past what it holds.
// What could not be kept is one line each in *problems.
void MarkPacketTaken(const PexUserRecord &user, const Packet &packet,
                     std::vector<std::string> *problems);

}  // namespace qwk
