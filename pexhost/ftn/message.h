// message.h - a FidoNet message's text as the network carries it, and as JAM keeps it.
//
// In a packet, an echomail's text opens with "AREA:TAG"; kludge lines (^A NAME: value) carry
// the MSGID, REPLY, PID, CHRS, TZUTC and the rest; the tear and origin lines end the body;
// "SEEN-BY:" lines and ^APATH lines follow. Lines end in CR (a LF is passed over). JAM keeps the
// kludges, SEEN-BY and PATH in subfields of the header and only the body in the text, without
// the AREA line (the base is the area). Both directions are here, so that what the tosser
// takes apart the scanner puts together the same way.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/msgbase/msgbase.h"

namespace ftn {

// The longest area tag the board takes (an area's tag in system.ini is at most as long).
inline constexpr size_t kLongestTag = 59;

// A packet text taken apart.
struct NetText {
    bool has_area = false;
    std::string area;                     // what follows "AREA:", as it stands
    std::vector<std::string> kludges;     // every ^A line without its ^A, in order
    std::vector<std::string> seen_by;     // what follows "SEEN-BY: " on each such line
    std::vector<std::string> path;        // what follows "PATH: " on each ^APATH line
    std::string body;                     // every other line, each ending in CR
};
NetText SplitText(std::string_view text);

// Whether an AREA line's text is a tag the board can take: 1 to kLongestTag printable bytes
// without blanks.
bool PlainTag(std::string_view tag);
// Tags compare ignoring ASCII letter case.
std::string UpperTag(std::string_view tag);

// The address an echomail's origin line ends with ("... (2:250/1)"); false when it has none.
bool OriginAddress(std::string_view body, msgbase::Address *address);

// Addresses a netmail's kludges give (INTL "dest orig", FMPT, TOPT) over those of the packed
// message's header (net and node) and the packet's zones.
void NetmailAddresses(const std::vector<std::string> &kludges, msgbase::Address *orig,
                      msgbase::Address *dest);

// The kludges, SEEN-BY and PATH of a text into a message JAM stores: MSGID, REPLY and PID into
// their fields, the others into subfields (Via lines as TRACE, FLAGS, SEEN-BY, PATH, the rest as
// they stand); INTL, FMPT and TOPT are left out (JAM keeps the addresses).
void KeepKludges(const NetText &text, msgbase::NewMessage *message);

// "DD Mon YY  HH:MM:SS" (or the older "Www DD Mon YY HH:MM") into JAM seconds; false when it
// is neither.
bool ParseDate(std::string_view date, uint32_t *jam_seconds);
// JAM seconds as "DD Mon YY  HH:MM:SS".
std::string FormatDate(uint32_t jam_seconds);

// A net and node of SEEN-BY and PATH lines (2D: the zone is the packet's).
struct NetNode {
    uint16_t net = 0, node = 0;
    auto operator<=>(const NetNode &) const = default;
};
// The net/node pairs of SEEN-BY or PATH values ("250/1 2 3 251/5"); a part that is none is
// passed over.
std::vector<NetNode> ParseNetNodes(const std::vector<std::string> &values);
// The values of lines of at most 79 bytes with their word ("SEEN-BY: "), a net written only
// where it changes.
std::vector<std::string> FormatNetNodes(const std::vector<NetNode> &nodes, size_t word_size);

// The text a packet carries for a JAM message: "AREA:TAG" for echomail (tag not empty), the
// kludges from its subfields (MSGID, REPLY, PID, then the others in stored order) after the
// `leading` ones (INTL, FMPT, TOPT of a netmail), the stored body, and the SEEN-BY and PATH
// lines given, then the `trailing` kludges (a netmail's Via line).
struct OutText {
    std::string tag;
    std::vector<std::string> leading;
    std::vector<std::string> seen_by, path; // values, without their words
    std::vector<std::string> trailing;
};
std::string JoinText(const OutText &out, const msgbase::Message &message,
                     const std::vector<msgbase::Subfield> &subfields, std::string_view body);

} // namespace ftn
