// message_export.cpp - the export of the message in the reader (see message_export.h).
#include "pellix/reader/message_export.h"

#include "pellix/shared/fields.h"
#include "pellix/shared/work_files.h"

namespace pellix {

namespace {

constexpr const char *kExportFile = "C:\\MESSAGE.TXT";
// Repeats the path of kExportFile, so the two constants must change together or the download
// offers another file than the one written.
constexpr const char *kDownloadData = "/A /F=C:\\MESSAGE.TXT /I /K=Z /N /Q /T";
constexpr int kExportPieceSize = 79;

}  // namespace

KeyOutcome ExportMessage(ReaderState *state) {
    PexFile *out = PexFopen(kExportFile, "w");
    if (out == nullptr) return KeyOutcome::kLeave;
    const PexMessageRecord &message = *state->message;
    PexFprintf(out, "%.*s -> %.*s, '%.*s'\n\n", FieldLength(message.from), message.from,
               FieldLength(message.to), message.to, FieldLength(message.subject),
               message.subject);
    PexFile *text = PexFopen(kMessageTextFile, "r");
    if (text != nullptr) {
        char piece[kExportPieceSize];
        while (PexFgets(piece, sizeof piece, text) != nullptr) PexFprintf(out, "%s", piece);
        PexFclose(text);
    }
    // Closed before the download starts, so that buffered text has reached the file when the host
    // reads it.
    PexFclose(out);
    HostMenuFunction(PEX_MENU_DOWNLOAD, kDownloadData);
    // Makes RunReader return kReaderDone, whereas Forward returns kDisplay and stays in the
    // reader.
    return KeyOutcome::kLeave;
}

}  // namespace pellix
