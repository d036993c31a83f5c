// reader_config.h - the reader's settings: READER.INI (colours, footers, labels, address switch)
// and the short month texts of DATE.INI.
//
// READER.INI is a text resource file of the PELLIX directory, read once per call of the reader,
// 27 lines: 1-14 attributes (number lines), 15-16 footer texts (120-byte buffer, line end
// removed), 17-26 labels (at most 39 characters each, the rest of a longer line is dropped),
// 27 the address switch (1 shows the network addresses). DATE.INI is read at every display:
// its first 13 lines with a 5-byte buffer each; entry m is the short text of month m.
#pragma once

#include <cstdint>

#include "plugin/host.h"

namespace pellix {

// READER.INI lines 1 to 14: the attribute of each part of the screen.
enum ReaderAttr : int {
    kAttrHeaderLabel = 1,  // labels of rows 1 to 3 and the two labels at column 56
    kAttrSender = 2,
    kAttrAddressee = 3,
    kAttrSubject = 4,
    kAttrAddress = 5,      // the two network addresses
    kAttrHeaderValue = 6,  // date, number line, attribute labels
    kAttrTitleLabel = 7,
    kAttrAreaName = 8,
    kAttrSeparator = 9,    // rows 4 and 22 and the title brackets
    kAttrText = 10,
    kAttrQuote = 11,
    kAttrFooter = 12,      // also selected by "^" in a footer text
    kAttrFooterF8 = 13,    // selected by the character 0xF8
    kAttrFooterTilde = 14  // selected by "~"
};
inline constexpr int kReaderAttrCount = 14;

// READER.INI lines 17 to 26, by their index in ReaderConfig::label.
enum ReaderLabel : int {
    kLabelSender = 0,
    kLabelAddressee,
    kLabelSubject,
    kLabelTitle,
    kLabelDate,
    kLabelNumbers,
    kLabelPrivate,     // attribute bit 1
    kLabelCrash,       // attribute bit 0x200
    kLabelFileAttach,  // attribute bit 0x400
    kLabelReceived,    // attribute bit 2
    kReaderLabelCount
};

inline constexpr int kFooterSize = 120;
inline constexpr int kLabelSize = 40;

// A text line held in a field of kLabelSize bytes (READER.INI's labels, REPLY.INI's lines): its
// first 39 characters, line end removed; the rest of a longer line is read away, so that the
// lines after it keep their meaning.
void ReadFieldLine(PexFile *file, char *field);

struct ReaderConfig {
    int attr[kReaderAttrCount + 1];  // indexed by ReaderAttr; entry 0 unused
    char footer[2][kFooterSize];     // rows 23 and 24
    char label[kReaderLabelCount][kLabelSize];
    int address_switch;              // 1 = show the network addresses
};

// Reads READER.INI; when it cannot be opened the caller sees "%s not found." and the plug-in
// ends after Enter.
void ReadReaderConfig(ReaderConfig *config);

inline constexpr int kMonthTextSize = 5;
struct MonthTexts {
    char text[13][kMonthTextSize];  // 1 to 12: the months, line ends removed
};

// Reads the first 13 lines of DATE.INI; missing, it ends the plug-in as READER.INI does.
void ReadMonthTexts(MonthTexts *months);
// The short text of a month; empty for a month outside 1 to 12.
const char *MonthText(const MonthTexts &months, int month);

}  // namespace pellix
