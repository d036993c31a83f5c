// reader_screen.cpp - the reader's display (see reader_screen.h).
#include "pellix/reader/reader_screen.h"

#include <cstdio>
#include <cstring>

#include "pellix/shared/rules.h"
#include "pellix/reader/reader.h"
#include "pellix/reader/reader_text.h"

namespace pellix {

namespace {

constexpr int kScreenColumns = 80;
constexpr int kAddressColumn = 37;
constexpr int kDateColumn = 56;
constexpr int kAttributeLabelColumn = 51;
constexpr int kTitleRow = 4;
constexpr int kFooterRow = 23;
constexpr char kSeparatorChar = '\xC4';
// Written as a char, like the text it is compared with, so the test in IsFooterMarker holds
// whether char is signed or not; an int 0xF8 would not match a signed char.
constexpr char kFooterF8Marker = '\xF8';

// Writes texts from a column of a row, cutting what would pass column 80.
struct RowWriter {
    // The next column to write, counted from 1; 81 means the row is full.
    int column;
};

RowWriter StartAt(int column, int row) {
    HostGotoXY(column, row);
    return RowWriter{column};
}

void Write(RowWriter *writer, const char *text, size_t length) {
    // Both ends count: from column 56 there is room for 81 - 56 = 25 characters, and at column 81
    // for none.
    const int room = kScreenColumns + 1 - writer->column;
    if (room <= 0 || length == 0) return;
    const int shown = length < static_cast<size_t>(room) ? static_cast<int>(length) : room;
    // The precision bounds the read, so text needs no terminator within length, and percent signs
    // in message data are printed rather than taken as formats.
    HostPrintf("%.*s", shown, text);
    writer->column += shown;
}

void WriteText(RowWriter *writer, const char *text) { Write(writer, text, std::strlen(text)); }

// A text field of a host record, which may fill its whole field.
template <size_t N>
void WriteField(RowWriter *writer, const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte without a terminator is not read past
    // its end.
    Write(writer, field, strnlen(field, N));
}

bool MayDelete(const PexMessageRecord &message) {
    // A compare result of 0 means the names match. Both names come from the record, so this must
    // run after HostReadMessage has filled it.
    const char *name = PexUser()->name;
    return CallerIsSysop() || HostCompareText(name, message.from) == 0 ||
           HostCompareText(name, message.to) == 0;
}

bool IsFooterMarker(char ch) { return ch == '^' || ch == kFooterF8Marker || ch == '~'; }

int FooterMarkerAttr(const ReaderConfig &config, char ch) {
    if (ch == kFooterF8Marker) return config.attr[kAttrFooterF8];
    if (ch == '~') return config.attr[kAttrFooterTilde];
    return config.attr[kAttrFooter];
}

// The markers select attributes and are not shown; the attribute in force at the end of one
// footer row carries over into the next.
void DrawFooterText(const ReaderConfig &config, const char *text, int row) {
    RowWriter writer = StartAt(1, row);
    const char *run = text;
    for (const char *p = text;; ++p) {
        // A run ends at a marker or at the terminator, so the last piece is written before the
        // return. In "^Esc~ quits" the runs are an empty one, "Esc" and " quits"; Write ignores
        // the empty one, so adjacent markers only change the attribute.
        if (*p != '\0' && !IsFooterMarker(*p)) continue;
        Write(&writer, run, static_cast<size_t>(p - run));
        if (*p == '\0') return;
        HostSetColor(FooterMarkerAttr(config, *p));
        run = p + 1;
    }
}

void DrawFrame(const ReaderConfig &config) {
    DrawSeparatorRow(config, kTitleRow);
    DrawSeparatorRow(config, kFooterRow - 1);
    // The rows are cleared before any footer text is written. This attribute also applies to text
    // standing before the first marker of the first footer.
    HostSetColor(config.attr[kAttrFooter]);
    for (int row = kFooterRow; row <= kFooterRow + 1; ++row) {
        HostGotoXY(1, row);
        HostClearEol();
    }
    DrawFooterText(config, config.footer[0], kFooterRow);
    DrawFooterText(config, config.footer[1], kFooterRow + 1);
}

// A header row: its label at column 1, the value one blank after the label.
template <size_t N>
void DrawHeaderRow(const ReaderConfig &config, int row, ReaderLabel label, ReaderAttr value_attr,
                   const char (&value)[N]) {
    HostSetColor(config.attr[kAttrHeaderLabel]);
    RowWriter writer = StartAt(1, row);
    WriteText(&writer, config.label[label]);
    HostSetColor(config.attr[value_attr]);
    // The value's place follows from the label's length alone: a label of 5 characters ends at
    // column 5, column 6 stays blank and the value starts at column 7.
    writer = StartAt(static_cast<int>(std::strlen(config.label[label])) + 2, row);
    WriteField(&writer, value);
}

void DrawAddress(const ReaderConfig &config, int row, unsigned zone, unsigned net, unsigned node,
                 unsigned point) {
    char text[32];
    std::snprintf(text, sizeof text, "(%u:%u/%u.%u)", zone, net, node, point);
    HostSetColor(config.attr[kAttrAddress]);
    RowWriter writer = StartAt(kAddressColumn, row);
    WriteText(&writer, text);
}

void DrawHeader(const ReaderConfig &config, const PexMessageRecord &message) {
    DrawHeaderRow(config, 1, kLabelSender, kAttrSender, message.from);
    DrawHeaderRow(config, 2, kLabelAddressee, kAttrAddressee, message.to);
    DrawHeaderRow(config, 3, kLabelSubject, kAttrSubject, message.subject);
    // Drawn after the header rows, so an address takes the place of whatever part of a long name
    // reaches column 37 or beyond. A switch value other than 1 leaves the addresses out.
    if (config.address_switch != 1) return;
    DrawAddress(config, 1, message.from_zone, message.from_net, message.from_node,
                message.from_point);
    DrawAddress(config, 2, message.to_zone, message.to_net, message.to_node, message.to_point);
}

// A label at column 56 and a blank; the value follows in the header value attribute.
RowWriter StartColumn56Value(const ReaderConfig &config, int row, ReaderLabel label) {
    HostSetColor(config.attr[kAttrHeaderLabel]);
    RowWriter writer = StartAt(kDateColumn, row);
    WriteText(&writer, config.label[label]);
    WriteText(&writer, " ");
    HostSetColor(config.attr[kAttrHeaderValue]);
    // Returning the writer lets the caller go on right after the label with the same column count,
    // so label and value together stay within column 80.
    return writer;
}

// "05. Nov '95": years are shown by their last two digits, so 2005 reads '05.
void DrawDate(const ReaderConfig &config, const MonthTexts &months,
              const PexMessageRecord &message) {
    RowWriter writer = StartColumn56Value(config, 1, kLabelDate);
    char text[16];
    std::snprintf(text, sizeof text, "%02d. ", message.day);
    WriteText(&writer, text);
    WriteText(&writer, MonthText(months, message.month));
    // The year counts from 1900: 95 gives 1995 % 100 = 95, and 105 gives 2005 % 100 = 5, padded to
    // 05.
    std::snprintf(text, sizeof text, " '%02d", (1900 + message.year) % 100);
    WriteText(&writer, text);
}

// The host's reply-to number, the message number and the key in brackets.
void DrawNumberLine(const ReaderConfig &config, const PexMessageRecord &message) {
    RowWriter writer = StartColumn56Value(config, 2, kLabelNumbers);
    char text[48];
    std::snprintf(text, sizeof text, "%ld %ld [%ld]", static_cast<long>(message.reply_to),
                  static_cast<long>(message.number), static_cast<long>(message.key));
    WriteText(&writer, text);
}

// "[ label area ]" centred on row 4; an area name too long for the row is cut.
void DrawTitle(const ReaderConfig &config, const PexAreaRecord &area) {
    const char *label = config.label[kLabelTitle];
    const int label_length = static_cast<int>(std::strlen(label));
    int name_length = static_cast<int>(strnlen(area.name, sizeof area.name));
    // The half width is taken from the name, the label and 2. With a 7-character name and a
    // 5-character label this is 40 - 14 / 2 = 33, and the title fills columns 33 to 49.
    int column = 40 - (name_length + label_length + 2) / 2;
    if (column < 1) column = 1;
    // The brackets and blanks take 5 characters besides the label. An 80-character name with a
    // 5-character label gives column -3, raised to 1, and room for 80 - 0 - 10 = 70 characters, so
    // the closing bracket lands on column 80.
    const int room = kScreenColumns - (column - 1) - (label_length + 5);
    if (name_length > room) name_length = room < 0 ? 0 : room;

    HostSetColor(config.attr[kAttrSeparator]);
    RowWriter writer = StartAt(column, kTitleRow);
    WriteText(&writer, "[ ");
    HostSetColor(config.attr[kAttrTitleLabel]);
    WriteText(&writer, label);
    WriteText(&writer, " ");
    HostSetColor(config.attr[kAttrAreaName]);
    Write(&writer, area.name, static_cast<size_t>(name_length));
    WriteText(&writer, " ");
    HostSetColor(config.attr[kAttrSeparator]);
    WriteText(&writer, "]");
}

void DrawAttributeLabels(const ReaderConfig &config, uint32_t attributes) {
    HostSetColor(config.attr[kAttrHeaderValue]);
    RowWriter writer = StartAt(kAttributeLabelColumn, 3);
    // The order of the rows is the order on screen, and it differs from that of the labels in
    // READER.INI. The last label needs no blank after it.
    const struct {
        uint32_t bit;
        ReaderLabel label;
        const char *after;
    } kLabels[] = {{PEX_MSG_RECEIVED, kLabelReceived, " "},
                   {PEX_MSG_PRIVATE, kLabelPrivate, " "},
                   {PEX_MSG_CRASH, kLabelCrash, " "},
                   {PEX_MSG_FILE_ATTACH, kLabelFileAttach, ""}};
    for (const auto &entry : kLabels) {
        // A label whose bit is clear does not move the writer, so the labels shown close up
        // without gaps.
        if ((attributes & entry.bit) == 0) continue;
        WriteText(&writer, config.label[entry.label]);
        WriteText(&writer, entry.after);
    }
}

}  // namespace

void DrawSeparatorRow(const ReaderConfig &config, int row) {
    char line[kScreenColumns + 1];
    std::memset(line, kSeparatorChar, kScreenColumns);
    line[kScreenColumns] = '\0';
    HostGotoXY(1, row);
    HostSetColor(config.attr[kAttrSeparator]);
    HostPrintf("%s", line);
}

int16_t DisplayMessage(ReaderState *state) {
    PexMessageRecord &message = *state->message;
    PexAreaRecord &area = *state->area_record;
    // The record must be filled first: the visibility check, the delete right and the header all
    // use it. Each early return up to the visibility check leaves the previous screen standing.
    if (HostReadMessage(&message, state->key, state->area) == 0) return kReaderNoMessage;
    if (HostReadMsgArea(state->area, &area) == 0) return kReaderNoArea;
    if (HostCheckAccess(area.read_level, area.read_flags) != 1) return kReaderNoAccess;
    // Stored for Reply, which goes back to the display when it is false; lacking the write right
    // does not stop the message from being read.
    state->write_right = HostCheckAccess(area.write_level, area.write_flags) == 1;
    if (!MessageVisible(message)) return kReaderNoAccess;
    state->delete_right = MayDelete(message);
    // This comes before LoadMessageText, which reads the file written here, and after the access
    // checks, so no text is written out for a message that is refused.
    HostWriteMessageText(&message);

    // The month texts are read on the cleared screen, so that a missing DATE.INI is reported
    // at its top rather than in the middle of the header.
    HostPrintf("\x1b[0m\x1b[2J");
    MonthTexts months;
    ReadMonthTexts(&months);
    const ReaderConfig &config = state->config;
    // The frame comes before the title, since the separator fills all of row 4 and would wipe out
    // a title drawn earlier.
    DrawFrame(config);
    DrawHeader(config, message);
    DrawDate(config, months, message);
    DrawNumberLine(config, message);
    DrawTitle(config, area);
    DrawAttributeLabels(config, message.attributes);

    // Loading replaces the shared text table and resets the window to the top, so a newly shown
    // message does not inherit the paging position of the one before.
    if (!LoadMessageText(&state->window)) return kReaderNoText;
    // Also sets window.bottom, which PageDown compares with row_count to tell whether more text
    // follows.
    DrawTextWindow(config, &state->window);
    return kReaderDone;
}

}  // namespace pellix
