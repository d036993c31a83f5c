// reply.cpp - the reply from the reader (see reply.h).
#include "pellix/reader/reply.h"

#include <cstdio>
#include <cstring>

#include "pellix/reader/reader_config.h"
#include "pellix/reader/reply_template.h"
#include "pellix/shared/fields.h"
#include "pellix/shared/rules.h"
#include "pellix/shared/work_files.h"

namespace pellix {

namespace {

constexpr int kSubjectInputLength = 30;
constexpr int kPostDataSize = 256;

enum ReplyIniLine { kSubjectLabel, kKeepQuestion, kNewSubjectPrompt, kUnused, kReplyIniLines };

struct ReplyTexts {
    char line[kReplyIniLines][kLabelSize];
};

bool ReadReplyTexts(ReplyTexts *texts) {
    PexFile *file = OpenResource("REPLY.INI");
    if (file == nullptr) return false;
    for (char *line : texts->line) ReadFieldLine(file, line);
    PexFclose(file);
    return true;
}

// Shows the subject and asks whether it stays; on No the caller types a new one into the
// message record, where it lives until the reader ends.
void AskSubject(const ReplyTexts &texts, PexMessageRecord *message) {
    HostPrintf("\x1b[1m%s \x1b[36m%.*s\n\n\x1b[37m%s ", texts.line[kSubjectLabel],
               FieldLength(message->subject), message->subject, texts.line[kKeepQuestion]);
    if (HostAskYesNo(1) != 0) return;
    HostPrintf("\n\n\x1b[0;1m%s ", texts.line[kNewSubjectPrompt]);
    HostInputLine(message->subject, kSubjectInputLength, PEX_INPUT_ANY);
}

// Ends the plug-in after telling which template file is missing.
[[noreturn]] void MissingTemplate(const char *format, const char *path) {
    HostPrintf(format, path);
    HostWaitEnter();
    PexEnd();
}

// The first template that opens: the current area's, the message area's first group's, the
// default; "o" then takes COMREPLY.TPL in its place.
PexFile *OpenTemplate(const PexAreaRecord &area, ReplyKey key) {
    char dir[kPathSize];
    PellixPath(dir, sizeof dir, "TEMPLATE\\");
    char path[kPathSize + 16];
    std::snprintf(path, sizeof path, "%s%d.TPL", dir, PexUser()->current_area);
    PexFile *file = PexFopen(path, "rt");
    if (file == nullptr) {
        std::snprintf(path, sizeof path, "%s%d.TPL", dir, area.groups[0]);
        file = PexFopen(path, "rt");
    }
    if (file == nullptr) {
        std::snprintf(path, sizeof path, "%sDEFAULT.TPL", dir);
        file = PexFopen(path, "rt");
        if (file == nullptr) MissingTemplate("%s not found :(", path);
    }
    if (key != ReplyKey::Addressee) return file;
    PexFclose(file);
    std::snprintf(path, sizeof path, "%sCOMREPLY.TPL", dir);
    file = PexFopen(path, "rt");
    if (file == nullptr) MissingTemplate("%s not found", path);
    return file;
}

// Expands the template into MSGTEMP and makes it MSGTMP!; false when MSGTEMP cannot be written
// or cannot take the place of MSGTMP!. MSGTMP, the text answered, is removed either way.
bool WriteReplyText(PexFile *template_file, const TemplateValues &values) {
    PexFile *out = PexFopen(kReplyWorkFile, "w");
    if (out == nullptr) {
        PexFclose(template_file);
        return false;
    }
    ExpandTemplate(template_file, out, values);
    PexFclose(template_file);
    const bool written = PexFclose(out) == 0;
    PexRemove(kMessageTextFile);
    PexRemove(kPostTextFile);
    if (written && PexRename(kReplyWorkFile, kPostTextFile) == 0) return true;
    PexRemove(kReplyWorkFile);
    HostLog(0, "The reply text could not be written to %s; nothing was posted", kPostTextFile);
    return false;
}

// A text field without its double quotes, so that it stays within the quotes of the data text.
template <size_t N>
void WithoutQuotes(const char (&field)[N], char (&out)[N]) {
    size_t at = 0;
    for (size_t i = 0; i < N && field[i] != '\0'; ++i) {
        if (field[i] != '"') out[at++] = field[i];
    }
    out[at < N ? at : N - 1] = '\0';
}

// The post data text: area, the netmail address, the reply addressee and the subject.
void FormatPostData(const ReaderState &state, ReplyKey key, int area, char (&data)[kPostDataSize]) {
    const PexMessageRecord &message = *state.message;
    const bool to_addressee = key == ReplyKey::Addressee;
    char name[sizeof message.from];
    WithoutQuotes(to_addressee ? message.to : message.from, name);
    char subject[sizeof message.subject];
    WithoutQuotes(message.subject, subject);
    if (state.area_record->kind != PEX_AREA_NETMAIL) {
        std::snprintf(data, sizeof data, "%d /T=\"%s\" /S=\"%s\"", area, name, subject);
        return;
    }
    const unsigned zone = to_addressee ? message.to_zone : message.from_zone;
    const unsigned net = to_addressee ? message.to_net : message.from_net;
    const unsigned node = to_addressee ? message.to_node : message.from_node;
    const unsigned point = to_addressee ? message.to_point : message.from_point;
    std::snprintf(data, sizeof data, "%d /N=%u:%u/%u.%u /T=\"%s\" /S=\"%s\"", area, zone, net,
                  node, point, name, subject);
}

}  // namespace

KeyOutcome Reply(ReaderState *state, ReplyKey key) {
    if (!state->write_right) return KeyOutcome::kDisplay;
    HostPrintf("\x1b[0m\x1b[2J");
    ReplyTexts texts;
    if (!ReadReplyTexts(&texts)) return KeyOutcome::kLeave;
    AskSubject(texts, state->message);

    PexFile *template_file = OpenTemplate(*state->area_record, key);
    const TemplateValues values{state->message, state->area_record,
                                key == ReplyKey::Addressee ? ReplyTo::Addressee : ReplyTo::Sender};
    if (!WriteReplyText(template_file, values)) return KeyOutcome::kLeave;

    if (key == ReplyKey::OtherArea) HostMenuFunction(PEX_MENU_RUN_PLUGIN, "DOVEPICK.PEX 0");
    char data[kPostDataSize];
    FormatPostData(*state, key, PexUser()->current_area, data);
    HostMenuFunction(PEX_MENU_POST_MESSAGE, data);
    return KeyOutcome::kLeave;
}

}  // namespace pellix
