// text_pieces.cpp - a message's display text in pieces (TextReader, see msgbase.h).
//
// The stored text is taken 32 KB at a time through the .JDT read-ahead and converted as it
// comes: up to its first NUL, lines end at CR, CR LF or LF and each gets one CR, ^A kludge
// lines are left out, and a text of another charset is converted line by line (a line longer
// than 64 KB in parts that end before a byte that starts a character, so no character is cut).
// The charset is the header's, else that of the text's first CHRS line, looked for once in a
// pass of its own. That is the text of DisplayLines, each line followed by a CR, whatever the
// pieces' sizes. Texts in CP437 (most of them) pass without conversion: a stored piece without
// LF and without ^A is handed on whole, from the read-ahead, and one whose lines all end in LF
// alone (as some tossers store them) is copied once with its LFs made CRs.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pexhost/msgbase/internal.h"

namespace msgbase {

using namespace detail;

namespace {

constexpr size_t kStoredPiece = 32768;
constexpr size_t kLineHeld = 65536;

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Sixteen bytes at a time, in the compiler's portable vectors.
using Lanes = uint8_t __attribute__((vector_size(16)));

// Every LF of the bytes made a CR, sixteen at a time: a text of LF line ends passes about as
// fast as one of CR line ends.
void LfToCr(char *bytes, size_t size) {
    size_t at = 0;
    for (; at + sizeof(Lanes) <= size; at += sizeof(Lanes)) {
        Lanes lanes;
        std::memcpy(&lanes, bytes + at, sizeof lanes);
        lanes ^= (Lanes)(lanes == '\n') & ('\n' ^ '\r');
        std::memcpy(bytes + at, &lanes, sizeof lanes);
    }
    for (; at < size; ++at) {
        if (bytes[at] == '\n') bytes[at] = '\r';
    }
}

// The stored bytes from *pos on, at most one piece, cut at a NUL (which ends the text).
Status StoredPiece(Base &base, const TextReader &r, uint64_t *pos, bool *ended,
                   std::string_view *piece) {
    *piece = {};
    if (*ended || *pos >= r.text_length) {
        *ended = true;
        return Status::Ok;
    }
    const size_t len = static_cast<size_t>(std::min<uint64_t>(kStoredPiece, r.text_length - *pos));
    bool io_error = false;
    const uint8_t *bytes =
        Fetch(base.jdt, base.texts, r.text_offset + *pos, len, kTextAhead, 1, &io_error);
    if (bytes == nullptr) {
        base.error = FileName(base.jdt_path) +
                     (io_error ? std::string(": cannot read the text of message ") +
                                     std::to_string(r.number) + ": " + std::strerror(errno)
                               : ": the text of message " + std::to_string(r.number) +
                                     " (offset " + std::to_string(r.text_offset) + ", length " +
                                     std::to_string(r.text_length) +
                                     ") runs past the end of the file");
        return Status::Error;
    }
    *pos += len;
    std::string_view stored(reinterpret_cast<const char *>(bytes), len);
    if (const void *nul = std::memchr(stored.data(), '\0', stored.size())) {
        stored = stored.substr(0, static_cast<size_t>(static_cast<const char *>(nul) -
                                                      stored.data()));
        *ended = true;
    }
    if (*pos >= r.text_length) *ended = true;
    *piece = stored;
    return Status::Ok;
}

// The charset of the text's first kludge line that names one (CHRS or CHARSET); empty when
// none does.
Status CharsetInStoredText(Base &base, const TextReader &r, std::string *charset) {
    charset->clear();
    uint64_t pos = 0;
    bool ended = false, line_start = true, in_kludge = false;
    std::string kludge;  // its ^A and up to kKludgeKept bytes in all
    for (;;) {
        std::string_view piece;
        if (Status s = StoredPiece(base, r, &pos, &ended, &piece); s != Status::Ok) return s;
        for (char byte : piece) {
            if (byte == '\r' || byte == '\n') {
                if (in_kludge) *charset = CharsetOfKludge(kludge);
                if (!charset->empty()) return Status::Ok;
                line_start = true;
                in_kludge = false;
                continue;
            }
            if (line_start) {
                line_start = false;
                in_kludge = byte == '\x01';
                kludge.clear();
            }
            if (in_kludge && kludge.size() < kKludgeKept) kludge.push_back(byte);
        }
        if (ended) break;
    }
    if (in_kludge) *charset = CharsetOfKludge(kludge);
    return Status::Ok;
}

// Converts the held part of a line from the reader's charset; keep = bytes left held.
void ConvertHeld(TextReader &r, size_t keep) {
    const size_t take = r.line.size() - keep;
    r.ready.append(ToCp437(std::string_view(r.line).substr(0, take), r.charset));
    r.line.erase(0, take);
}

// Takes bytes of one line (no line end among them) into the display text.
void TakeLineBytes(TextReader &r, std::string_view bytes) {
    if (r.as_is) {
        r.ready.append(bytes);
        return;
    }
    r.line.append(bytes);
    if (r.line.size() < kLineHeld) return;
    // Hold back from the last byte that may start a character; a line of nothing but
    // continuation bytes has no character to cut.
    size_t start = r.line.size();
    while (start > 0 && IsContinuation(r.line[start - 1])) --start;
    ConvertHeld(r, start > 1 ? r.line.size() - (start - 1) : 0);
}

void EndLine(TextReader &r) {
    if (!r.kludge) {
        if (!r.as_is) ConvertHeld(r, 0);
        r.ready.push_back('\r');
    }
    r.line_start = true;
    r.kludge = false;
}

// Converts one stored piece into r.ready, or hands it on as *direct when it is its own display
// text.
void Convert(TextReader &r, std::string_view stored, std::string_view *direct) {
    if (r.after_cr && !stored.empty() && stored.front() == '\n') {
        stored.remove_prefix(1);  // the LF of a CR LF that the piece before ended in
        r.after_cr = false;
    }
    if (stored.empty()) return;
    const bool has_lf = std::memchr(stored.data(), '\n', stored.size()) != nullptr;
    const bool plain = r.as_is && (r.line_start || !r.kludge) &&
                       std::memchr(stored.data(), '\x01', stored.size()) == nullptr;
    if (plain && !has_lf) {
        // Lines end in CR only and none is a kludge: the piece is its own display text.
        *direct = stored;
        r.line_start = stored.back() == '\r';
        r.kludge = false;
        r.after_cr = r.line_start;
        return;
    }
    if (plain && std::memchr(stored.data(), '\r', stored.size()) == nullptr) {
        // Lines end in LF alone and none is a kludge: the piece with its LFs made CRs.
        const size_t from = r.ready.size();
        r.ready.append(stored);
        LfToCr(r.ready.data() + from, stored.size());
        r.line_start = stored.back() == '\n';
        r.kludge = false;
        r.after_cr = false;
        return;
    }
    size_t pos = 0;
    while (pos < stored.size()) {
        if (r.after_cr) {
            r.after_cr = false;
            if (stored[pos] == '\n') {
                ++pos;
                continue;
            }
        }
        if (r.line_start) {
            r.line_start = false;
            r.kludge = stored[pos] == '\x01';
        }
        const char *from = stored.data() + pos;
        const size_t rest = stored.size() - pos;
        const char *end = static_cast<const char *>(std::memchr(from, '\r', rest));
        if (has_lf) {
            const size_t before = end != nullptr ? static_cast<size_t>(end - from) : rest;
            if (const void *lf = std::memchr(from, '\n', before)) {
                end = static_cast<const char *>(lf);
            }
        }
        const size_t length = end != nullptr ? static_cast<size_t>(end - from) : rest;
        if (!r.kludge) TakeLineBytes(r, std::string_view(from, length));
        if (end == nullptr) return;
        EndLine(r);
        r.after_cr = *end == '\r';
        pos += length + 1;
    }
}

// Converts the next stored piece (or hands it on as *direct), or finishes the text.
Status ConvertNext(Base &base, TextReader &r, std::string_view *direct) {
    if (!r.charset_known) {
        if (r.charset.empty()) {
            if (Status s = CharsetInStoredText(base, r, &r.charset); s != Status::Ok) return s;
        }
        r.charset_known = true;
        r.as_is = PassesAsIs(r.charset);
    }
    std::string_view stored;
    if (Status s = StoredPiece(base, r, &r.stored_done, &r.stored_ended, &stored);
        s != Status::Ok)
        return s;
    Convert(r, stored, direct);
    if (r.stored_ended) {
        if (!r.line_start) EndLine(r);
        r.finished = true;
    }
    return Status::Ok;
}

} // namespace

void RewindText(TextReader *r) {
    r->stored_done = 0;
    r->stored_ended = false;
    r->finished = false;
    r->ready.clear();
    r->ready_next = false;
    r->line_start = true;
    r->kludge = false;
    r->after_cr = false;
    r->line.clear();
}

void StartText(const Message &msg, TextReader *reader) {
    RewindText(reader);
    reader->number = msg.number;
    reader->text_offset = msg.text_offset;
    reader->text_length = msg.text_length;
    // The messages of an area mostly share their charset: its name is looked at once.
    if (msg.charset.empty() || msg.charset != reader->charset || !reader->charset_known) {
        reader->charset = msg.charset;
        reader->charset_known = false;
        reader->as_is = true;
    }
}

Status NextTextPiece(Base &base, TextReader *reader, std::string_view *piece) {
    base.error.clear();
    TextReader &r = *reader;
    *piece = {};
    if (r.ready_next) {
        r.ready_next = false;
        *piece = r.ready;
        return Status::Ok;
    }
    r.ready.clear();
    while (!r.finished) {
        std::string_view direct;
        if (Status s = ConvertNext(base, r, &direct); s != Status::Ok) return s;
        if (!direct.empty()) {
            // What the text's end converted after it (its last line end) comes next.
            r.ready_next = !r.ready.empty();
            *piece = direct;
            return Status::Ok;
        }
        if (!r.ready.empty()) {
            *piece = r.ready;
            return Status::Ok;
        }
    }
    return Status::Ok;
}

} // namespace msgbase
