// area_source.cpp - the area selector's side of the list: MESSAGES.PB records, the group
// argument, and the hand-back of the current message area.
//
// An area is listed when the caller may read it, its name is not empty, and it belongs to the
// caller's current message group (one of its four group slots holds the group, or its all-groups
// byte is 1; with group 0 that is any area with a free slot). The hand-back asks the host for
// the area and checks read access again, so an area the caller may not read is never chosen,
// not even by typing its number.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "selector/source.h"

namespace selector {

namespace {

bool InCurrentGroup(const PexAreaRecord &area) {
    const unsigned group = PexUser()->current_group;
    if (area.all_groups == 1) return true;
    for (const uint8_t slot : area.groups) {
        if (slot == group) return true;
    }
    return false;
}

bool CallerMayRead(const PexAreaRecord &area) {
    return HostCheckAccess(area.read_level, area.read_flags) == 1;
}

}  // namespace

RecordRead ReadNextRecord(PexFile *file, char *name) {
    PexAreaRecord area;
    if (PexFread(&area, sizeof area, 1, file) != 1) return RecordRead::End;
    if (area.name[0] == '\0' || !InCurrentGroup(area) || !CallerMayRead(area)) {
        return RecordRead::Skipped;
    }
    const size_t length = strnlen(area.name, sizeof area.name);
    std::memcpy(name, area.name, length);
    name[length] = '\0';
    return RecordRead::Listed;
}

void ApplyArguments(int argc, char **argv) {
    if (argc < 2 || !std::isdigit(static_cast<unsigned char>(argv[1][0]))) return;
    PexUser()->current_group = static_cast<uint16_t>(std::atoi(argv[1]));
}

void AddFixedEntries(SelectorList &list, const SelectorConfig &) { list.shown = list.listed; }

int CurrentNumber() { return PexUser()->current_area; }

// The user record holds the area in 16 bits; a larger typed number names no area.
void HandBack(const SelectorList &, int number) {
    if (number <= 0 || number > 0xFFFF) return;
    PexAreaRecord area;
    std::memset(&area, 0, sizeof area);
    if (HostReadMsgArea(number, &area) == 0 || !CallerMayRead(area)) return;
    PexUser()->current_area = static_cast<uint16_t>(number);
}

bool TypedNumberHandsBack(int number) { return number != 0; }

}  // namespace selector
