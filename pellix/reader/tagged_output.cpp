// tagged_output.cpp - export and print of the tagged messages (see tagged.h).
//
// Both write the same text, in text mode: a heading line (the system's name, the date and time,
// and the names of the areas of the messages the output holds) and two empty lines, then every
// tagged message in tag-list order as "FROM => TO: SUBJECT", an empty line, the message text as
// the host writes it to MSGTMP (copied in pieces of at most 84 characters, so long lines stay
// whole) and the end mark "\n=== <EOM> ===\n\n". Print frames it with PRINTER.INI's prefix
// (line 2) and trailer (line 3), each as read, its line end included; an empty line 2 is no
// prefix (the heading starts at the first byte of the output), an empty line 3 is the trailer's
// line end.
//
// A message is written only when the caller may read it as the reader would show it: its area
// exists and grants read access, and the visibility rule lets him see it. An entry that fails
// (a message deleted since it was tagged, a tag list edited by hand) is left out, and one log
// line per export or print says how many were and names the first. A MSGTMP that the host
// cannot write or that cannot be opened gives the message's header and end mark only. The tag
// list stays as it is.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "pellix/reader/tagged.h"
#include "pellix/shared/fields.h"
#include "pellix/shared/rules.h"
#include "pellix/shared/work_files.h"

namespace pellix {

namespace {

constexpr const char *kExportFile = "C:\\TAGMAILS.TXT";
constexpr const char *kDownloadData = "/A /F=C:\\TAGMAILS.TXT /I /K=Z /N /Q /T";
constexpr int kTextPieceSize = 85;
constexpr int kPrinterLineSize = 80;
// Area numbers are 16 bits wide in the user record; each has one entry in the area table.
constexpr int kAreaNumbers = 65536;

// What is known of an area while the output is written; a named one is readable, and in the
// heading.
enum AreaCheck : uint8_t { kAreaUnchecked = 0, kAreaReadable, kAreaUnreadable, kAreaNamed };

struct Output {
    PexFile *file;
    PexFile *tags;
    PexMessageRecord *record;
    PexAreaRecord *area;   // scratch record for the area checks
    uint8_t *area_checks;  // kAreaNumbers AreaCheck entries
    int left_out;
    TagEntry first_left_out;
};

bool AreaInRange(int area) { return area > 0 && area < kAreaNumbers; }

// An area not checked before: reads its record into out->area and notes whether the caller may
// read it; true when he may.
bool CheckArea(Output *out, int area) {
    const bool readable = HostReadMsgArea(area, out->area) != 0 &&
                          HostCheckAccess(out->area->read_level, out->area->read_flags) == 1;
    out->area_checks[area] = readable ? kAreaReadable : kAreaUnreadable;
    return readable;
}

bool AreaReadable(Output *out, int area) {
    if (!AreaInRange(area)) return false;
    if (out->area_checks[area] == kAreaUnchecked) return CheckArea(out, area);
    return out->area_checks[area] == kAreaReadable || out->area_checks[area] == kAreaNamed;
}

// The entry's message is one the output holds (its area readable, the caller may see it) in an
// area the heading does not name yet.
bool HeldInAreaNotNamed(Output *out, const TagEntry &entry) {
    if (!AreaReadable(out, entry.area) || out->area_checks[entry.area] == kAreaNamed) {
        return false;
    }
    return HostReadMessage(out->record, entry.key, entry.area) != 0 &&
           MessageVisible(*out->record);
}

// "System - 2023-11-14 22:13 - Area one, Area two", then two empty lines. The area names come
// from a first pass over the tag list: each area of a message the output holds, once, in the
// order first tagged (an area whose tagged messages are all left out is not named).
void WriteHeading(Output *out) {
    const std::time_t when = static_cast<std::time_t>(PexTime(nullptr));
    std::tm local{};
    char date[32] = "";
    if (localtime_r(&when, &local) != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    }
    const PexSystemConfig *config = PexSysConfig();
    PexFprintf(out->file, "%.*s - %s", FieldLength(config->system_name), config->system_name,
               date);
    const char *separator = " - ";
    TagEntry entry{};
    while (ReadTagEntry(out->tags, &entry)) {
        if (!HeldInAreaNotNamed(out, entry) || HostReadMsgArea(entry.area, out->area) == 0) {
            continue;
        }
        out->area_checks[entry.area] = kAreaNamed;
        PexFprintf(out->file, "%s%.*s", separator, FieldLength(out->area->name),
                   out->area->name);
        separator = ", ";
    }
    PexFprintf(out->file, "\n\n\n");
    PexRewind(out->tags);
}

// Copies MSGTMP as it stands; nothing when it cannot be opened.
void CopyMessageText(PexFile *to) {
    PexFile *text = PexFopen(kMessageTextFile, "r");
    if (text == nullptr) return;
    char piece[kTextPieceSize];
    while (PexFgets(piece, sizeof piece, text) != nullptr) {
        PexFwrite(piece, 1, std::strlen(piece), to);
    }
    PexFclose(text);
}

// One tagged message: header line, empty line, text, end mark; or nothing when the caller may
// not read it.
void WriteMessage(Output *out, const TagEntry &entry) {
    PexMessageRecord &message = *out->record;
    if (!AreaReadable(out, entry.area) ||
        HostReadMessage(&message, entry.key, entry.area) == 0 || !MessageVisible(message)) {
        if (out->left_out++ == 0) out->first_left_out = entry;
        return;
    }
    // MSGTMP goes before the host writes it anew: a file emptied and written again is flushed
    // to disk when it is closed on some file systems (ext4), milliseconds a message on a busy
    // disk; a new file is not. When the host cannot write MSGTMP it may still hold the text of
    // another message, so nothing of it is copied then.
    PexRemove(kMessageTextFile);
    const bool text_written = HostWriteMessageText(&message) != 0;
    PexFprintf(out->file, "%.*s => %.*s: %.*s\n\n", FieldLength(message.from), message.from,
               FieldLength(message.to), message.to, FieldLength(message.subject),
               message.subject);
    if (text_written) CopyMessageText(out->file);
    PexFprintf(out->file, "\n=== <EOM> ===\n\n");
}

// The heading and every tagged message, from the start of the tag list.
void WriteTaggedMessages(PexFile *file, PexFile *tags, PexMessageRecord *record,
                         const char *what) {
    Output out{};
    out.file = file;
    out.tags = tags;
    out.record = record;
    out.area = static_cast<PexAreaRecord *>(PexCalloc(1, sizeof(PexAreaRecord)));
    out.area_checks = static_cast<uint8_t *>(PexCalloc(kAreaNumbers, 1));
    if (out.area == nullptr || out.area_checks == nullptr) PexEnd();

    WriteHeading(&out);
    TagEntry entry{};
    while (ReadTagEntry(tags, &entry)) WriteMessage(&out, entry);
    if (out.left_out > 0) {
        HostLog(0, "%s of the tagged messages: %d %s left out, not readable (the first: area %d "
                   "message %ld)",
                what, out.left_out, out.left_out == 1 ? "entry" : "entries",
                out.first_left_out.area, static_cast<long>(out.first_left_out.key));
    }
    PexFree(out.area_checks);
    PexFree(out.area);
}

// The prefix as read, its line end included; a line that holds nothing but its line end is no
// prefix, so that the heading starts at the first byte of the output.
void WritePrefix(PexFile *file, const char *line) {
    if (std::strcmp(line, "\n") != 0) PexFprintf(file, "%s", line);
}

PexFile *OpenTagList() {
    char path[kPathSize];
    TagListPath(path, sizeof path);
    return PexFopen(path, "rt");
}

}  // namespace

void ExportTaggedMessages(PexMessageRecord *record) {
    PexFile *tags = OpenTagList();
    if (tags == nullptr) return;
    PexFile *file = PexFopen(kExportFile, "wt");
    if (file == nullptr) {
        HostLog(0, "Export of the tagged messages: %s cannot be created", kExportFile);
        PexFclose(tags);
        return;
    }
    WriteTaggedMessages(file, tags, record, "Export");
    PexFclose(tags);
    PexFclose(file);
    HostMenuFunction(PEX_MENU_DOWNLOAD, kDownloadData);
}

void PrintTaggedMessages(PexMessageRecord *record) {
    PexFile *settings = OpenResource("PRINTER.INI");
    if (settings == nullptr) return;
    char target[kPrinterLineSize];
    char prefix[kPrinterLineSize];
    char trailer[kPrinterLineSize];
    ReadTextLine(settings, target, sizeof target, LineEnd::Remove);
    ReadTextLine(settings, prefix, sizeof prefix, LineEnd::Keep);
    ReadTextLine(settings, trailer, sizeof trailer, LineEnd::Keep);
    PexFclose(settings);

    PexFile *tags = OpenTagList();
    if (tags == nullptr) return;
    PexFile *file = PexFopen(target, "wt");
    if (file == nullptr) {
        HostLog(0, "Print of the tagged messages: %s cannot be opened", target);
        PexFclose(tags);
        return;
    }
    WritePrefix(file, prefix);
    WriteTaggedMessages(file, tags, record, "Print");
    PexFprintf(file, "%s", trailer);  // as read: an empty line is its line end
    PexFclose(tags);
    PexFclose(file);
}

}  // namespace pellix
