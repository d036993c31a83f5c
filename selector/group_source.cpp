// group_source.cpp - the group selector's side of the list: MGROUPS.PB records, the all-groups
// entry, and the hand-back of the current message group.
//
// A group is listed when the caller has its access and its name is not empty. After the listed
// groups comes the all-groups entry (the ALLGROUP text, number 0), so the list is never empty.
// A number that is neither 0 nor a listed group's sets the current group to 0 (all groups).
#include <cstring>

#include "selector/source.h"

namespace selector {

RecordRead ReadNextRecord(PexFile *file, char *name) {
    PexGroupRecord group;
    if (PexFread(&group, sizeof group, 1, file) != 1) return RecordRead::End;
    if (HostCheckAccess(group.level, group.flags) != 1 || group.name[0] == '\0') {
        return RecordRead::Skipped;
    }
    const size_t length = strnlen(group.name, sizeof group.name);
    std::memcpy(name, group.name, length);
    name[length] = '\0';
    return RecordRead::Listed;
}

void ApplyArguments(int, char **) {}

void AddFixedEntries(SelectorList &list, const SelectorConfig &config) {
    char *name = EntryName(list, list.listed);
    std::memcpy(name, config.allgroup, sizeof config.allgroup);
    name[sizeof config.allgroup - 1] = '\0';
    list.numbers[list.listed] = 0;
    list.shown = list.listed + 1;
}

int CurrentNumber() { return PexUser()->current_group; }

void HandBack(const SelectorList &list, int number) {
    bool listed = number == 0;
    for (int i = 0; i < list.listed && !listed; ++i) listed = list.numbers[i] == number;
    PexUser()->current_group = listed ? static_cast<uint16_t>(number) : 0;
}

bool TypedNumberHandsBack(int) { return true; }

}  // namespace selector
