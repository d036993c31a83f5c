// reply_template.cpp - expanding a reply template (see reply_template.h).
//
// The template is a stream of characters read in fgets pieces; the expansion keeps its place
// in the current template line (its start, a comment, a dropped rest, a "~" waiting for its
// code) across pieces, so a line cut into pieces by the buffer reads as the one line it is.
#include "pellix/reader/reply_template.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "pellix/reader/quote.h"
#include "pellix/shared/fields.h"
#include "pellix/shared/rules.h"

namespace pellix {

namespace {

constexpr int kTemplatePieceSize = 120;
constexpr int kShortMonthSize = 5;
constexpr int kLongMonthSize = 25;
constexpr int kMonthLines = 13;  // the texts of month 0 (not used) and months 1 to 12

struct Expansion {
    PexFile *out;
    const TemplateValues *values;
    bool line_start = true;  // the next character begins a template line
    bool comment = false;    // the current line is a comment
    bool dropped = false;    // the rest of the current line writes nothing
    bool tilde = false;      // a "~" waits for its code character
};

template <size_t N>
void WriteField(PexFile *out, const char (&field)[N]) {
    PexFprintf(out, "%.*s", FieldLength(field), field);
}

const PexMessageRecord &Message(const Expansion &x) { return *x.values->message; }

using NameField = decltype(PexMessageRecord::from);

// The reply addressee's name and the other party's.
const NameField &AddresseeName(const Expansion &x) {
    return x.values->reply_to == ReplyTo::Sender ? Message(x).from : Message(x).to;
}
const NameField &OtherName(const Expansion &x) {
    return x.values->reply_to == ReplyTo::Sender ? Message(x).to : Message(x).from;
}

// The long text of a month from DATE.INI, read afresh; empty for a month outside 1 to 12.
void LongMonthText(int month, char (&text)[kLongMonthSize]) {
    PexFile *file = OpenResourceOrEnd("DATE.INI");
    char line[kLongMonthSize];
    for (int entry = 0; entry < kMonthLines; ++entry) {
        ReadTextLine(file, line, kShortMonthSize, LineEnd::Keep);
    }
    text[0] = '\0';
    for (int entry = 0; entry < kMonthLines; ++entry) {
        ReadTextLine(file, line, kLongMonthSize, LineEnd::Remove);
        if (entry == month && month >= 1 && month <= 12) std::memcpy(text, line, sizeof text);
    }
    PexFclose(file);
}

// "05. November 2005": the year is written in full, so that years from 2000 on read right.
void WriteDate(const Expansion &x) {
    const PexMessageRecord &message = Message(x);
    char month[kLongMonthSize];
    LongMonthText(message.month, month);
    PexFprintf(x.out, "%02d. %s %d", message.day, month, 1900 + message.year);
}

// The first word of a name: its characters up to the first blank.
void WriteFirstWord(PexFile *out, const NameField &name) {
    const size_t length = strnlen(name, sizeof name);
    const char *blank = static_cast<const char *>(std::memchr(name, ' ', length));
    const size_t word = blank != nullptr ? static_cast<size_t>(blank - name) : length;
    PexFprintf(out, "%.*s", static_cast<int>(word), name);
}

void RunCode(Expansion *x, char code) {
    switch (std::tolower(static_cast<unsigned char>(code))) {
    case 'q':
        if (!WriteQuotedText(x->out, Message(*x).from, sizeof Message(*x).from)) {
            x->dropped = true;
        }
        break;
    case 'a': WriteField(x->out, x->values->area->name); break;
    case 'u': WriteField(x->out, PexUser()->name); break;
    case 'v':
        if (PexReplyText() != nullptr) PexFprintf(x->out, "%s", PexReplyText());
        break;
    case 'd': WriteDate(*x); break;
    case 'l': WriteField(x->out, AddresseeName(*x)); break;
    case 'f': WriteFirstWord(x->out, AddresseeName(*x)); break;
    case 'o': WriteField(x->out, OtherName(*x)); break;
    default: break;  // no code: the "~" swallows the character
    }
}

// Writes what a piece holds: runs of plain characters as they are, codes by their expansion.
void ExpandPiece(Expansion *x, const char *piece) {
    const char *run = piece;  // the plain characters not written yet start here
    for (const char *p = piece; *p != '\0'; ++p) {
        if (x->line_start) {
            x->comment = *p == ';';
            x->dropped = false;
        }
        x->line_start = *p == '\n';
        const bool plain = !x->comment && !x->dropped && !x->tilde && *p != '~';
        if (plain) continue;
        if (p > run) PexFwrite(run, 1, static_cast<size_t>(p - run), x->out);
        run = p + 1;
        if (x->comment || x->dropped) continue;
        if (x->tilde) RunCode(x, *p);
        x->tilde = !x->tilde;
    }
    const char *end = run + std::strlen(run);
    if (end > run) PexFwrite(run, 1, static_cast<size_t>(end - run), x->out);
}

}  // namespace

void ExpandTemplate(PexFile *template_file, PexFile *out, const TemplateValues &values) {
    Expansion x{out, &values};
    char piece[kTemplatePieceSize];
    while (PexFgets(piece, sizeof piece, template_file) != nullptr) ExpandPiece(&x, piece);
}

}  // namespace pellix
