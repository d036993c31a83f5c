// reader_config.cpp - reading READER.INI and the month texts of DATE.INI (see reader_config.h).
#include "pellix/reader/reader_config.h"

#include <cstring>

#include "pellix/shared/rules.h"

namespace pellix {

namespace {

constexpr int kFirstLabelLine = 17;

}  // namespace

void ReadFieldLine(PexFile *file, char *field) {
    // Keeping the line end shows whether the whole line fitted. A line of exactly 39 characters
    // fills the field without its newline, so the loop below reads the lone newline away;
    // otherwise the next field would start with it.
    ReadTextLine(file, field, kLabelSize, LineEnd::Keep);
    const size_t length = std::strlen(field);
    // An empty field counts as ended, which also keeps field[length - 1] from indexing before the
    // buffer.
    bool line_ended = length == 0 || field[length - 1] == '\n';
    char rest[kNumberLineSize];
    while (!line_ended && PexFgets(rest, sizeof rest, file) != nullptr) {
        const size_t rest_length = std::strlen(rest);
        line_ended = rest_length == 0 || rest[rest_length - 1] == '\n';
    }
    RemoveLineEnds(field, kLabelSize);
}

void ReadReaderConfig(ReaderConfig *config) {
    PexFile *file = OpenResourceOrEnd("READER.INI");
    for (int line = 1; line <= kReaderAttrCount; ++line) config->attr[line] = ReadNumberLine(file);
    for (char *footer : config->footer) ReadTextLine(file, footer, kFooterSize, LineEnd::Remove);
    static_assert(kFirstLabelLine == 3 + kReaderAttrCount);
    for (char *label : config->label) ReadFieldLine(file, label);
    config->address_switch = ReadNumberLine(file);
    PexFclose(file);
}

void ReadMonthTexts(MonthTexts *months) {
    PexFile *file = OpenResourceOrEnd("DATE.INI");
    // Entry 0 takes the file's first line so that month m lands at index m; MonthText never
    // returns it.
    for (int entry = 0; entry < 13; ++entry) {
        ReadTextLine(file, months->text[entry], kMonthTextSize,
                     entry == 0 ? LineEnd::Keep : LineEnd::Remove);
    }
    PexFclose(file);
}

const char *MonthText(const MonthTexts &months, int month) {
    if (month < 1 || month > 12) return "";
    return months.text[month];
}

}  // namespace pellix
