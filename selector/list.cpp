// list.cpp - the counting and filling passes over MESSAGES.PB / MGROUPS.PB and the name rule.
//
// The file is read front to back one record at a time, twice: the first pass counts the records
// that pass the filter, the second stores them (number = 1-based record position) until the
// counted entries are filled or the file ends, so the tables hold what the second pass found
// if the file changed in between. Records past position 65535 are not listed: the number table
// and the user record hold 16-bit numbers.
#include "selector/list.h"

#include <cstdio>
#include <cstring>

#include "plugin/host.h"
#include "selector/ending.h"
#include "selector/source.h"
#include "selector/variant.h"

namespace selector {

namespace {

constexpr long kHighestNumber = 0xFFFF;

int CountPass(PexFile *file) {
    char name[kNameSize];
    int count = 0;
    long position = 0;
    for (RecordRead read; (read = ReadNextRecord(file, name)) != RecordRead::End;) {
        ++position;
        if (read == RecordRead::Listed && position <= kHighestNumber) ++count;
    }
    return count;
}

void FillPass(PexFile *file, SelectorList &list, int counted) {
    char name[kNameSize];
    long position = 0;
    list.listed = 0;
    while (list.listed < counted) {
        const RecordRead read = ReadNextRecord(file, name);
        if (read == RecordRead::End) break;
        ++position;
        if (read == RecordRead::Skipped || position > kHighestNumber) continue;
        std::memcpy(EntryName(list, list.listed), name, kNameSize);
        list.numbers[list.listed] = static_cast<uint16_t>(position);
        ++list.listed;
    }
}

void AllocateTables(SelectorList &list, PexFile *file, int entries) {
    list.names = static_cast<char *>(PexCalloc(static_cast<size_t>(entries), kNameSize));
    if (list.names == nullptr) {
        PexFclose(file);
        ErrorExit(list, kVariant.names_error_line);
    }
    list.numbers =
        static_cast<uint16_t *>(PexCalloc(static_cast<size_t>(entries), sizeof(uint16_t)));
    if (list.numbers == nullptr) {
        PexFclose(file);
        ErrorExit(list, kVariant.numbers_error_line);
    }
}

// A name whose first byte, taken as a signed 8-bit value, is 32 or less (a control character,
// a blank, or a byte of 0x80 and above) starts with a blank instead.
void ApplyNameRule(SelectorList &list, int entries) {
    for (int i = 0; i < entries; ++i) {
        char *name = EntryName(list, i);
        if (static_cast<signed char>(name[0]) <= ' ') name[0] = ' ';
    }
}

}  // namespace

bool BuildList(SelectorState &state) {
    SelectorList &list = state.list;
    HostGotoXY(1, kFirstListRow);
    HostPrintf("%s", kVariant.gathering_text);

    char path[160];
    std::snprintf(path, sizeof path, kVariant.host_file, PexSystemDir());
    PexFile *file = PexFopen(path, "rb");
    if (file == nullptr) return false;

    const int counted = CountPass(file);
    PexRewind(file);
    HostGotoXY(1, kFirstListRow);
    HostClearEol();

    const int entries = counted + kVariant.extra_entries;
    AllocateTables(list, file, entries);
    FillPass(file, list, counted);
    PexFclose(file);

    AddFixedEntries(list, state.config);
    ApplyNameRule(list, entries);
    return true;
}

int FindCurrentEntry(const SelectorList &list) {
    const int current = CurrentNumber();
    for (int i = 0; i < list.shown; ++i) {
        if (list.numbers[i] == current) return i;
    }
    return -1;
}

void FreeList(SelectorList &list) {
    PexFree(list.names);
    PexFree(list.numbers);
    list.names = nullptr;
    list.numbers = nullptr;
}

}  // namespace selector
