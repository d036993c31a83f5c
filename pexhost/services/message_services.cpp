// message_services.cpp - the message base services: areas, walking and reading messages, their
// texts, deleting.
//
// Areas are those of the loaded system; a message is found in its area's JAM base (opened once
// and kept open, area_bases.h) by its JAM message number, which is also its key. Deleted
// messages are never handed out. Nothing found leaves the plug-in's record as it was. A service
// that gets a null pointer finds nothing.
//
// The text of a message is read in pieces (HostReadMessageText is the first piece of
// HostReadMessageTextAt) through a reader kept with the base, so that a text is read on from
// where the last piece ended in bounded memory; the text of the message last handed out by
// first, next or read is read without decoding its header again, as long as the base has not
// changed as far as the last call saw. Every text a plug-in gets, in pieces or in MSGTMP, has
// passed the safe-terminal filter (safe_text.h).
//
// A text is handed out only of a message the caller may see (mail/visibility.h, the rule the
// plug-ins apply before they ask for one); any other is as a message that is not there.
//
// A text written to MSGTMP is one the caller reads: the caller's lastread moves on, and the
// addressee's reading marks the message received (read_marks.h). Texts read in pieces
// (HostReadMessageText, HostReadMessageTextAt: the search) are no reading. Writing it also
// notes its message as the one a reply posted next answers (answered.h).
//
// Deleting is checked here again, whatever the plug-in checked: only the sysop, the message's
// sender or its addressee (the caller's name, ignoring case, against the message as stored)
// may delete it. A delete is traced (`delete area=N number=M`) and logged either way.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "abi/pex_slots.h"
#include "pexhost/config/records_fill.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/mail/visibility.h"
#include "pexhost/services/answered.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/services/cannot_write.h"
#include "pexhost/services/host.h"
#include "pexhost/services/message_record.h"
#include "pexhost/services/read_marks.h"
#include "pexhost/services/service_table.h"
#include "pexhost/terminal/safe_text.h"

namespace services {
namespace {

constexpr const char *kMessageTextFile = "MSGTMP";

struct AreaAndBase {
    const config::Area *area = nullptr;
    msgbase::Base *base = nullptr;
    BaseMemory *memory = nullptr;
    OpenBase *open = nullptr;
};

AreaAndBase Open(Host &host, int number, Freshness freshness = Freshness::Now) {
    AreaAndBase found;
    found.area = config::FindArea(*host.system, number);
    OpenBase *open = found.area != nullptr ? AreaBase(host, *found.area, freshness) : nullptr;
    if (open != nullptr) {
        found.open = open;
        found.base = &open->base;
        found.memory = &open->memory;
    }
    return found;
}

int Direction(int direction) { return direction < 0 ? -1 : 1; }

// The outcome of one call on a base that decoded into at.memory->last: logged when it was a
// problem; 1 and the record filled when a message was found.
int Deliver(Host &host, const AreaAndBase &at, msgbase::Status status, void *record) {
    ReportBase(host, *at.area, *at.base, status);
    BaseMemory &memory = *at.memory;
    memory.has_last = status == msgbase::Status::Ok;
    if (!memory.has_last) return 0;
    memory.last_mod_counter = at.base->info.mod_counter;
    FillMessageRecord(memory.last, at.area->number, static_cast<PexMessageRecord *>(record));
    return 1;
}

// The message a record names (its area and key), as the base holds it now.
bool Reread(Host &host, const PexMessageRecord &record, AreaAndBase *at,
            msgbase::Message *message, Freshness freshness = Freshness::Now) {
    *at = Open(host, record.area, freshness);
    if (at->base == nullptr || record.key <= 0) return false;
    const msgbase::Status status =
        msgbase::Read(*at->base, static_cast<uint32_t>(record.key), message);
    ReportBase(host, *at->area, *at->base, status);
    return status == msgbase::Status::Ok;
}

// Hands the display text of the message a record names to `sink` in pieces, so that a text of
// any size takes bounded memory (msgbase::StreamDisplayText). The text reaches the caller's
// terminal: only what draws passes (safe_text.h), each line filtered as a whole even when it
// comes in several pieces.
bool TextOf(Host &host, const PexMessageRecord &record, const msgbase::TextSink &sink) {
    AreaAndBase at;
    msgbase::Message message;
    if (!Reread(host, record, &at, &message) || !mail::MaySee(*host.system, host.user, message))
        return false;
    terminal::SafeTextStream safe;
    std::string drawn;
    const auto shown = [&](std::string_view piece, bool line_end) {
        drawn.clear();
        safe.Feed(piece, &drawn);
        if (line_end) safe.EndText();
        return sink(drawn, line_end);
    };
    const msgbase::Status status = msgbase::StreamDisplayText(*at.base, message, shown);
    ReportBase(host, *at.area, *at.base, status);
    return status == msgbase::Status::Ok;
}

// The message of that key as the base holds it: the one last handed out when the base has not
// changed since, else read again into *scratch. nullptr when it is not there.
const msgbase::Message *MessageOfKey(Host &host, const AreaAndBase &at, int32_t key,
                                     msgbase::Message *scratch) {
    const BaseMemory &memory = *at.memory;
    if (memory.has_last && static_cast<int64_t>(memory.last.number) == key &&
        memory.last_mod_counter == at.base->info.mod_counter) {
        return &memory.last;
    }
    if (key <= 0) return nullptr;
    const msgbase::Status status = msgbase::Read(*at.base, static_cast<uint32_t>(key), scratch);
    ReportBase(host, *at.area, *at.base, status);
    return status == msgbase::Status::Ok ? scratch : nullptr;
}

// A piece of a message's display text into a plug-in's buffer (see HostReadMessageTextAt):
// the bytes placed, or -1. A piece from where the last one of the same message ended goes on
// with the same reader; any other starts it again.
int TextPiece(const void *record, int64_t offset, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return -1;
    buffer[0] = '\0';
    if (record == nullptr || offset < 0) return -1;
    Host &host = CurrentHost();
    const PexMessageRecord &named = *static_cast<const PexMessageRecord *>(record);
    const AreaAndBase at = Open(host, named.area, Freshness::Walk);
    if (at.base == nullptr) return -1;
    msgbase::Message scratch;
    const msgbase::Message *message = MessageOfKey(host, at, named.key, &scratch);
    if (message == nullptr || !mail::MaySee(*host.system, host.user, *message)) return -1;
    CallerText &reader = at.memory->text;
    if (offset == 0 || reader.display.number != message->number ||
        reader.display.text_offset != message->text_offset ||
        reader.display.text_length != message->text_length) {
        StartCallerText(*message, &reader);
    }
    size_t placed = 0;
    const msgbase::Status status =
        ReadCallerText(*at.base, &reader, static_cast<uint64_t>(offset), buffer,
                       static_cast<size_t>(size) - 1, &placed);
    ReportBase(host, *at.area, *at.base, status);
    if (status != msgbase::Status::Ok) {
        reader = CallerText{};
        return -1;
    }
    buffer[placed] = '\0';
    return static_cast<int>(placed);
}

std::string MessageName(int area, int32_t number) {
    return "message " + std::to_string(number) + " of area " + std::to_string(area);
}

extern "C" {

static int ReadMsgArea(int area, void *record) {
    return Guarded(0, [=] {
        const config::Area *found = config::FindArea(*CurrentHost().system, area);
        if (found == nullptr || record == nullptr) return 0;
        config::FillAreaRecord(*found, static_cast<PexAreaRecord *>(record));
        return 1;
    });
}

static int FirstMessage(void *record, int area, int direction, int32_t start) {
    return Guarded(0, [=] {
        Host &host = CurrentHost();
        const AreaAndBase at = Open(host, area);
        if (at.base == nullptr || record == nullptr) return 0;
        const msgbase::Status status =
            msgbase::First(*at.base, start, Direction(direction), &at.memory->last);
        return Deliver(host, at, status, record);
    });
}

static int NextMessage(void *record, int area, int direction) {
    return Guarded(0, [=] {
        Host &host = CurrentHost();
        const AreaAndBase at = Open(host, area, Freshness::Walk);
        if (at.base == nullptr || record == nullptr) return 0;
        const int32_t after = static_cast<const PexMessageRecord *>(record)->number;
        msgbase::Message &message = at.memory->last;
        msgbase::Status status = msgbase::Status::NotFound;
        if (after > 0) {
            status = msgbase::Next(*at.base, static_cast<uint32_t>(after), Direction(direction),
                                   &message);
        } else if (Direction(direction) > 0) {  // before the first number: the first message
            status = msgbase::First(*at.base, 1, 1, &message);
        }
        return Deliver(host, at, status, record);
    });
}

static int ReadMessage(void *record, int32_t key, int area) {
    return Guarded(0, [=] {
        Host &host = CurrentHost();
        const AreaAndBase at = Open(host, area);
        if (at.base == nullptr || record == nullptr || key <= 0) return 0;
        const msgbase::Status status =
            msgbase::Read(*at.base, static_cast<uint32_t>(key), &at.memory->last);
        return Deliver(host, at, status, record);
    });
}

static int ReadMessageText(const void *record, char *buffer, int size) {
    return Guarded(0, [=] { return TextPiece(record, 0, buffer, size) >= 0 ? 1 : 0; });
}

static int ReadMessageTextAt(const void *record, int64_t offset, char *buffer, int size) {
    return Guarded(-1, [=] { return TextPiece(record, offset, buffer, size); });
}

// The text goes to MSGTMP in text mode, so each line ends in CR LF on disk. A message that is
// not there leaves an empty MSGTMP, never the text of the message before.
static int WriteMessageText(const void *record) {
    return Guarded(0, [=] {
        Host &host = CurrentHost();
        std::string error;
        auto file = dosfs::Open(host.drives, kMessageTextFile, "wt", &error);
        if (file == nullptr) {
            if (!ReportCannotWrite(host, kMessageTextFile, errno)) {
                LogLine(host, 0, std::string(kMessageTextFile) + " cannot be written: " + error);
            }
            return 0;
        }
        // Piece by piece as the base hands them on: a text of any size takes bounded memory.
        bool written = true;
        int failure = 0;  // the errno of the first write that failed
        const auto write = [&](std::string_view piece, bool line_end) {
            written = written && file->Write(piece.data(), 1, piece.size()) == piece.size() &&
                      (!line_end || file->Write("\n", 1, 1) == 1);
            if (!written && failure == 0) failure = errno;
            return written;
        };
        const bool found = record != nullptr &&
                           TextOf(host, *static_cast<const PexMessageRecord *>(record), write);
        if (file->Close() != 0 && written) {
            written = false;
            failure = errno;
        }
        if (!written && !ReportCannotWrite(host, kMessageTextFile, failure)) {
            LogLine(host, 0, std::string(kMessageTextFile) + " could not be written");
        }
        if (found && written) NoteMessageRead(host, *static_cast<const PexMessageRecord *>(record));
        NoteTextShown(host, found && written ? static_cast<const PexMessageRecord *>(record)
                                             : nullptr);
        return found && written ? 1 : 0;
    });
}

static int DeleteMessage(const void *record) {
    return Guarded(0, [=] {
        if (record == nullptr) return 0;
        Host &host = CurrentHost();
        const PexMessageRecord &named = *static_cast<const PexMessageRecord *>(record);
        AreaAndBase at;
        msgbase::Message message;
        if (!Reread(host, named, &at, &message)) return 0;
        const std::string name = MessageName(at.area->number, named.key);
        if (!mail::MayDelete(*host.system, host.user, message)) {
            LogLine(host, 0, "Delete of " + name + " refused: it is neither from nor to " +
                                 host.user.name);
            return 0;
        }
        std::string problem;
        msgbase::Base *writer = AreaWriter(*at.area, *at.open, &problem);
        if (writer != nullptr && msgbase::Delete(*writer, message.number) != msgbase::Status::Ok) {
            problem = writer->error;
            writer = nullptr;
        }
        if (writer == nullptr) {
            ReportBaseProblem(host, *at.area, problem);
            return 0;
        }
        BaseChanged(*at.area);
        TraceEvent(host, "delete area=" + std::to_string(at.area->number) +
                             " number=" + std::to_string(named.key));
        LogLine(host, 0, "Deleted " + name);
        return 1;
    });
}

}  // extern "C"

}  // namespace

void FillMessageServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_READ_MSG_AREA] = AsSlot(ReadMsgArea);
    table->slot[PEX_SLOT_READ_MESSAGE] = AsSlot(ReadMessage);
    table->slot[PEX_SLOT_WRITE_MESSAGE_TEXT] = AsSlot(WriteMessageText);
    table->slot[PEX_SLOT_FIRST_MESSAGE] = AsSlot(FirstMessage);
    table->slot[PEX_SLOT_NEXT_MESSAGE] = AsSlot(NextMessage);
    table->slot[PEX_SLOT_DELETE_MESSAGE] = AsSlot(DeleteMessage);
    table->slot[PEX_SLOT_READ_MESSAGE_TEXT] = AsSlot(ReadMessageText);
    table->slot[PEX_SLOT_READ_MESSAGE_TEXT_AT] = AsSlot(ReadMessageTextAt);
}

}  // namespace services
