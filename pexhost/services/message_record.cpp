// message_record.cpp - a JAM message into the plug-ins' message record (see message_record.h).
#include "pexhost/services/message_record.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "pexhost/mail/header_text.h"

namespace services {
namespace {

// Header fields are single lines shown in lists and headers: a control byte in one (an escape
// sequence from another system, say) would act on the caller's terminal and break the screen.
template <size_t N>
void CopyHeaderText(char (&field)[N], const std::string &text, const std::string &charset) {
    // N is deduced from the array itself, so the size passed on is always that of the field being
    // filled.
    mail::CopyHeaderText(field, N, text, charset);
}

// The host's attribute bits of a message with these JAM bits.
uint32_t HostAttributes(uint32_t jam_attributes) {
    // Each row is tested on its own, so several bits can carry over together: kPrivate with kLocal
    // gives PEX_MSG_PRIVATE | PEX_MSG_LOCAL. A bit without a row is dropped.
    static constexpr struct {
        uint32_t jam;
        uint32_t host;
    } kMap[] = {
        {jam::kPrivate, PEX_MSG_PRIVATE},
        {jam::kRead, PEX_MSG_RECEIVED},
        {jam::kLocal, PEX_MSG_LOCAL},
        {jam::kSent, PEX_MSG_SENT},
        {jam::kInTransit, PEX_MSG_IN_TRANSIT},
        {jam::kKillSent, PEX_MSG_KILL_SENT},
        {jam::kHold, PEX_MSG_HOLD},
        {jam::kDirect, PEX_MSG_DIRECT},
        {jam::kFileRequest, PEX_MSG_FILE_REQUEST},
        {jam::kCrash, PEX_MSG_CRASH},
        {jam::kFileAttach, PEX_MSG_FILE_ATTACH},
        {jam::kTypeEcho, PEX_MSG_ECHOMAIL},
        {jam::kTypeNet, PEX_MSG_NETMAIL},
        {jam::kLocked, PEX_MSG_LOCKED},
        {jam::kReceiptReq, PEX_MSG_RECEIPT_REQUEST},
    };
    uint32_t host = 0;
    for (const auto &m : kMap) {
        if (jam_attributes & m.jam) host |= m.host;
    }
    return host;
}

// Numbers above INT32_MAX are held there instead of turning negative: 3000000000 becomes
// 2147483647. The services take a key of 0 or less as no message.
int32_t AsNumber(uint32_t number) {
    return static_cast<int32_t>(std::min<uint32_t>(number, INT32_MAX));
}

}  // namespace

void FillMessageRecord(const msgbase::Message &message, int area, PexMessageRecord *record) {
    // This also wipes the number a walk passes in through the same record, so NextMessage reads it
    // before Deliver calls here.
    std::memset(record, 0, sizeof *record);
    record->number = AsNumber(message.number);
    // Later calls find the message again by this key and the area below, not by number.
    record->key = record->number;
    CopyHeaderText(record->from, message.from, message.charset);
    CopyHeaderText(record->to, message.to, message.charset);
    CopyHeaderText(record->subject, message.subject, message.charset);
    record->attributes = HostAttributes(message.attributes);

    using namespace std::chrono;
    const sys_seconds written{seconds{message.date_written}};
    // Rounding down to midnight leaves 0 to 86399 seconds for the time of day: 90061 gives 2
    // January 1970, 01:01:01.
    const sys_days day = floor<days>(written);
    const year_month_day date{day};
    const hh_mm_ss time{written - day};
    record->day = static_cast<uint8_t>(static_cast<unsigned>(date.day()));
    record->month = static_cast<uint8_t>(static_cast<unsigned>(date.month()));
    // The field is one byte: 1995 is stored as 95 and 2024 as 124, while years before 1900 give 0
    // and those after 2155 give 255.
    record->year = static_cast<uint8_t>(std::clamp(static_cast<int>(date.year()) - 1900, 0, 255));
    record->hour = static_cast<uint8_t>(time.hours().count());
    record->minute = static_cast<uint8_t>(time.minutes().count());
    record->second = static_cast<uint8_t>(time.seconds().count());

    record->reply_first = AsNumber(message.reply_first);
    record->reply_next = AsNumber(message.reply_next);
    record->reply_to = AsNumber(message.reply_to);
    // Clamped because a plain cast would wrap to another area's number: 70000 would become 4464.
    record->area = static_cast<uint16_t>(std::clamp(area, 0, 65535));

    record->from_zone = message.orig.zone;
    record->from_net = message.orig.net;
    record->from_node = message.orig.node;
    record->from_point = message.orig.point;
    record->to_zone = message.dest.zone;
    record->to_net = message.dest.net;
    record->to_node = message.dest.node;
    record->to_point = message.dest.point;
}

}  // namespace services
