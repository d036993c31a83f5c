// message_id.h - a message's Message-ID, and the message a Message-ID names.
//
// A message with a MSGID kludge ("ORIGIN SERIAL", ORIGIN usually the writer's FidoNet address)
// gets "<SERIAL@ORIGIN>", each part with every byte but ASCII letters, digits and
// "!#$&*+-/=?^_{|}~" written as "%" and two upper-case hex digits ("2:9090/17 6734a1f0" is
// "<6734a1f0@2%3A9090/17>"): a valid Message-ID for any MSGID, which gives the MSGID back. A
// reply's REPLY kludge names its parent's MSGID, so the parent's Message-ID follows from it
// whichever board wrote the parent. A MSGID without a blank, or one whose Message-ID would be
// longer than kLongestMessageId, gets "<h.HASH@BOARD>" (HASH: 16 hex digits of a hash of the
// MSGID; BOARD: the board's address written as above), found by comparing. A message without a
// MSGID gets the board's own "<msg.AREA.NUMBER.DATE@BOARD>" (its area's and its own number,
// its date written in hex), which names it as long as its base is not renumbered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"

namespace nntp {

inline constexpr size_t kLongestMessageId = 250;

// The Message-ID of a message of the area.
std::string MessageId(const config::System &system, const config::Area &area,
                      const msgbase::Message &message);
// The Message-ID of the message whose MSGID is `msgid` (not empty).
std::string MessageIdOfMsgid(const config::System &system, std::string_view msgid);

// What a Message-ID names.
struct IdTarget {
    enum class Kind { None, Msgid, Compare, Board };
    Kind kind = Kind::None;  // None: it is not a Message-ID at all
    std::string msgid;       // Msgid: the MSGID it names
    int area = 0;            // Board: the area, number and date it names
    uint32_t number = 0;
    uint32_t date_written = 0;
};
IdTarget ParseMessageId(std::string_view id);

// The text is a Message-ID: "<", at most kLongestMessageId printable ASCII bytes in all, one
// "@" inside, ">".
bool LooksLikeMessageId(std::string_view id);

}  // namespace nntp
