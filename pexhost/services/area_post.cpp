// area_post.cpp - new messages into area bases (see area_post.h).
#include "pexhost/services/area_post.h"

#include <ctime>
#include <filesystem>

#include "pexhost/services/area_bases.h"

namespace services {
namespace {

// Builds messages from local posts and appends them to area bases. LocalMessage fills in what the
// area's kind and the system's settings decide; AppendToArea then creates the base if need be,
// draws a MSGID serial, writes through a handle of its own and tells the cache of open bases.
// PostFits stands apart: neither of the two calls it, so the size limit holds only where the
// poster checks it first.
constexpr size_t kNameLength = 35;
constexpr size_t kSubjectLength = 71;

// Netmail carries the private bit from its kind alone, so a post there is private even when
// is_private is false.
uint32_t KindBits(config::AreaKind kind) {
    switch (kind) {
        case config::AreaKind::Echomail: return jam::kTypeEcho;
        case config::AreaKind::Netmail: return jam::kTypeNet | jam::kPrivate;
        case config::AreaKind::Local: break;
    }
    return jam::kTypeLocal;
}

}  // namespace

// Adds the UTC offset in force at that very moment, daylight saving included: at two hours east of
// UTC, 1000000 becomes 1007200.
uint32_t JamLocalTime(int64_t unix_seconds) {
    const time_t when = static_cast<time_t>(unix_seconds);
    struct tm local{};
    localtime_r(&when, &local);
    return static_cast<uint32_t>(unix_seconds + local.tm_gmtoff);
}

msgbase::NewMessage LocalMessage(const config::System &system, const config::Area &area,
                                 const LocalPost &post) {
    msgbase::NewMessage message;
    // The limits count bytes, and a shorter string stays whole: a 40-byte name keeps its first 35.
    message.from = post.from.substr(0, kNameLength);
    message.to = post.to.substr(0, kNameLength);
    message.subject = post.subject.substr(0, kSubjectLength);
    message.date_written = post.date_written;
    message.attributes = jam::kLocal | KindBits(area.kind);
    if (post.is_private) message.attributes |= jam::kPrivate;
    msgbase::ParseAddress(system.address, &message.orig);
    if (area.kind == config::AreaKind::Netmail) message.dest = post.dest;
    // A netmail to the board's own address (a caller's to the sysop) is where it is to be:
    // marked sent, so that no scan gives the network a private message meant for the board.
    if (area.kind == config::AreaKind::Netmail && message.dest == message.orig) {
        message.attributes |= jam::kSent;
    }
    message.pid = kProgramId;
    message.text = post.text;
    if (area.kind == config::AreaKind::Echomail) {
        message.origin = system.origin.empty() ? system.name : system.origin;
    }
    return message;
}

bool BaseExists(const config::Area &area) {
    msgbase::Base probe;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &probe) ==
        msgbase::Status::Ok) {
        return true;
    }
    return !probe.jhr_path.empty();  // a .JHR is there, damaged or not: never create over it
}

bool PostFits(const config::System &system, size_t bytes, std::string *why) {
    // The limit itself still fits: with 1000, a text of 1000 bytes passes and one of 1001 is
    // refused.
    if (bytes <= static_cast<size_t>(system.post_limit)) return true;
    *why = "The message has " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(system.post_limit) + " this system takes.";
    return false;
}

bool CreateAreaBase(const config::Area &area, std::string *error) {
    if (BaseExists(area)) return true;
    std::error_code failure;
    // With an error_code the call reports failure instead of throwing. The code is not looked at,
    // because a directory that is still missing makes the Create below fail, and that error is the
    // one returned.
    std::filesystem::create_directories(area.jam_base.parent_path(), failure);
    msgbase::Base base;
    if (msgbase::Create(area.jam_base.string(), &base) != msgbase::Status::Ok &&
        !BaseExists(area)) {  // another node may have created it a moment ago
        *error = base.error;
        return false;
    }
    return true;
}

bool AppendToArea(const config::System &system, const config::Area &area,
                  msgbase::NewMessage message, uint32_t *number, std::string *error) {
    // Comes before the serial is drawn, so a base that cannot be created uses none up.
    if (!CreateAreaBase(area, error)) return false;
    // A message without an origin address gets no serial, and one that already has a serial keeps
    // it. The message is a copy, so the caller never sees the serial drawn here.
    if (!message.orig.Empty() && message.msgid_serial == 0 &&
        msgbase::NextMsgidSerial((system.root / kMsgidCounterFile).string(),
                                 &message.msgid_serial, error) != msgbase::Status::Ok) {
        return false;
    }
    msgbase::Base base;
    // Append runs only if the open succeeded, and base.error holds the reason for whichever of the
    // two failed.
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Write, &base) !=
            msgbase::Status::Ok ||
        msgbase::Append(base, message, number) != msgbase::Status::Ok) {
        *error = base.error;
        return false;
    }
    // The write went through a separate handle, so the cached reading base must be told; otherwise
    // a walk could go on trusting header info up to 50 ms old.
    BaseChanged(area);
    return true;
}

}  // namespace services
