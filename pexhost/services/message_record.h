// message_record.h - the 192-byte message record a plug-in gets, filled from a JAM message.
//
// Field by field (layout: abi/records.h): number and key are the JAM message number; sender,
// addressee and subject are cut to their fields as mail/header_text.h gives them (in CP437,
// converted from the message's charset where its CHRS kludge names another, control bytes as
// blanks); the attribute bits are the host's own:
//   PRIVATE -> PRIVATE        READ -> RECEIVED        LOCAL -> LOCAL         SENT -> SENT
//   INTRANSIT -> IN_TRANSIT   KILLSENT -> KILL_SENT   HOLD -> HOLD           DIRECT -> DIRECT
//   FILEREQUEST -> FILE_REQUEST  CRASH -> CRASH       FILEATTACH -> FILE_ATTACH
//   TYPEECHO -> ECHOMAIL      TYPENET -> NETMAIL      LOCKED -> LOCKED
//   RECEIPTREQ -> RECEIPT_REQUEST
// and every other JAM bit (DELETED among them: such a message is never handed out) has none;
// day, month, year (from 1900) and the time of writing come from
// DateWritten, which holds local time as seconds since 1970, so it is broken down as if it were
// UTC; then the reply links, the area the record was read from, the two FidoNet addresses and
// at +0xBC the message replied to. Bytes no field claims are 0.
#pragma once

#include <cstring>
#include <string>

#include "abi/records.h"
#include "pexhost/msgbase/msgbase.h"

namespace services {

void FillMessageRecord(const msgbase::Message &message, int area, PexMessageRecord *record);

// A text field of a record, up to its first NUL (or the whole field, which it may fill).
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace services
