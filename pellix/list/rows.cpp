// rows.cpp - list rows: LISTER3.INI and DATE.INI, and the printing of one message as a row.
//
// A row is printed in pieces, each in its own attribute: number "%-5ld" (columns 1 to 5, wider
// for longer numbers, which shifts the rest), sender " %-19.18s", addressee "%-20.19s", subject
// " %-27.26s", a clear to the end of the line in the date attribute, then the day in two digits and
// the month text as DATE.INI gave it, line end included. A number of six digits still leaves the
// date inside column 80; one of seven or more takes what it needs beyond that from the sender's
// field, so that the row keeps to 80 columns.
#include "pellix/list/rows.h"

#include <cstdio>

#include "pellix/shared/rules.h"

namespace pellix {

namespace {

// A month byte above 12 has no text; the row still ends with a line end.
constexpr const char *kNoMonthText = "\n";
// The sender's field and the characters of the name shown in it; numbers of up to six digits
// leave them whole.
constexpr int kSenderField = 19;
constexpr int kSenderShown = 18;
constexpr int kWidestFittingNumber = 6;

struct RowAttributes {
    int number, sender, sender_is_caller, addressee, addressee_is_caller, subject, date;
};

RowAttributes AttributesFor(const ListerState &lister, RowStyle style) {
    const int16_t *a = lister.attributes;
    if (style == RowStyle::LightBar) {
        return {a[kAttrBarNumber],  a[kAttrBarSender],           a[kAttrBarSenderIsCaller],
                a[kAttrBarAddressee], a[kAttrBarAddresseeIsCaller], a[kAttrBarSubject],
                a[kAttrBarDate]};
    }
    return {a[kAttrNumber],    a[kAttrSender],           a[kAttrSenderIsCaller], a[kAttrAddressee],
            a[kAttrAddresseeIsCaller], a[kAttrSubject], a[kAttrDate]};
}

const char *MonthText(const ListerState &lister, int month) {
    if (month >= kMonthEntries) return kNoMonthText;
    return lister.months[month];
}

}  // namespace

void LoadRowSettings(ListerState &lister) {
    PexFile *file = OpenResourceOrEnd("LISTER3.INI");
    for (int line = 1; line <= kListAttributeCount; ++line) {
        lister.attributes[line] = static_cast<int16_t>(ReadNumberLine(file));
    }
    PexFclose(file);

    file = OpenResourceOrEnd("DATE.INI");
    for (auto &month : lister.months) {
        ReadTextLine(file, month, kMonthEntrySize, LineEnd::Keep);
    }
    PexFclose(file);
}

void PrintRow(const ListerState &lister, RowStyle style) {
    const PexMessageRecord &m = *lister.message;
    const RowAttributes attr = AttributesFor(lister, style);
    HostSetColor(attr.number);
    char number[16];
    const int digits = std::snprintf(number, sizeof number, "%-5ld", static_cast<long>(m.number));
    const int beyond = digits > kWidestFittingNumber ? digits - kWidestFittingNumber : 0;
    HostPrintf("%s", number);
    HostSetColor(IsCaller(m.from) ? attr.sender_is_caller : attr.sender);
    HostPrintf(" %-*.*s", kSenderField - beyond, kSenderShown - beyond, m.from);
    HostSetColor(IsCaller(m.to) ? attr.addressee_is_caller : attr.addressee);
    HostPrintf("%-20.19s", m.to);
    HostSetColor(attr.subject);
    HostPrintf(" %-27.26s", m.subject);
    HostSetColor(attr.date);
    HostClearEol();
    HostPrintf("%02d %s", m.day, MonthText(lister, m.month));
}

}  // namespace pellix
