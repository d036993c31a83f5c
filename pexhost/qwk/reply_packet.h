// reply_packet.h - a reply packet as bytes (BBSID.REP, qwk_format.h): unpacked within bounds,
// BBSID.MSG read reply by reply and each one checked as the format has it, TODOOR.EXT's area
// lines. What the board makes of the replies (areas, access, posting) is import.h's.
//
// BBSID.MSG is whole 128-byte blocks; its first names the board. A reply's header has a status
// the format knows (public ' ' '-', private '+' '*', to the sysop '~' '`'; a password's are not
// taken), its conference in the number field (else in the binary word), a block count that the
// file holds, its date and time (a date that is none stands for the moment of the import).
// Its text: lines end in 0xE3 (CR LF, LF and CR are taken too), the blanks that pad the last
// block are dropped; kludge lines (^A) go, and their CHRS names the text's charset (CP437 when
// it names none; a text said to be UTF-8 must be UTF-8). Lines of the extended format at the
// start ("To:", "From:", "Subject:") give a field in full where the header holds only its first
// 25 bytes: a line is taken when the header's field begins it (ignoring letter case), and for
// the subject also when the header's is a netmail address ("@zone:net/node"); a blank line after
// them goes too. The hash of a reply is BLAKE2b-256 of its header and text blocks as they stand,
// which a reply packet uploaded again repeats byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qwk {

struct Reply {
    int index = 0;          // 1 for the first reply of the packet
    int conference = 0;
    bool is_private = false;
    bool killed = false;    // marked to be deleted: the reader took it back
    std::string to, from, subject;  // CP437, control bytes as blanks
    std::string header_subject;     // the header's own subject (a netmail's "@address")
    uint64_t reference = 0;         // the message it answers, 0: none
    int64_t written = 0;            // JAM's local seconds; 0: the header's date is none
    std::string hash;               // hex
    std::string text;               // CP437, lines ending in CR
};

// A line of TODOOR.EXT: an area taken into the caller's packets or left out of them.
struct AreaChoice {
    int area = 0;
    bool packed = true;
};

// The bounds of a reply packet's archive: its members, each member, all of them.
inline constexpr size_t kReplyMembers = 64;
inline constexpr uint64_t kReplyBytes = 64ull << 20;

// Unpacks the reply packet `file` into `dir` (existing, empty): *replies is its BBSID.MSG,
// *to_door its TODOOR.EXT (empty when it has none). False with *error (one line) when it is no
// zip file, breaks a bound or the name rule, or holds no BBSID.MSG of this board.
bool UnpackReplyPacket(const std::filesystem::path &file, const std::filesystem::path &dir,
                       const std::string &bbs_id, std::filesystem::path *replies,
                       std::filesystem::path *to_door, std::string *error);

// Reads the replies of BBSID.MSG in order, each with its text, handing each to `each`, which
// returns false to stop (with *error said). False with *error, one line naming the reply and
// what is wrong, at the first reply the format does not allow; the ones before it have been
// handed on then.
bool ReadReplies(const std::filesystem::path &file, const std::string &bbs_id,
                 const std::function<bool(const Reply &, std::string *error)> &each,
                 std::string *error);

// TODOOR.EXT's area lines ("AREA n a|p|g" takes the area in, "AREA n D" leaves it out); other
// lines are passed over.
std::vector<AreaChoice> ReadToDoor(const std::filesystem::path &file);

}  // namespace qwk
