// area_list.h - the message areas a caller may read, by group, with what waits in each: the data
// of the area index, the login's mail scan and `pexhost areas --user`.
//
// An area is listed when the caller has its read access (level and flags, as HostCheckAccess
// checks them). It is listed once, under the first of its groups the caller may enter (an area
// of all groups under the first such group of the system); areas in no such group come last,
// under "Other areas" (group 0). Groups in number order, areas in number order within a group.
//
// The counts are msgbase::TallyFor's, for the caller as ReaderFor makes him (caller_rules.h):
// total, new past his lastread (only messages he may see, visibility.h), personal (to his name
// or alias, not yet read), the last message's date.
// Problems of a base (cannot be opened, damaged lastread file) are handed back, not logged: the
// caller of GatherAreas decides where they go.
#pragma once

#include <string>
#include <vector>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/lastread.h"

namespace mail {

struct AreaLine {
    const config::Area *area = nullptr;
    msgbase::Tally tally;
    bool counted = false;  // the base could be read; false shows no counts
};

struct AreaGroup {
    int number = 0;  // 0: areas in no group the caller may enter
    std::string name;
    std::vector<AreaLine> areas;
};

struct BaseProblem {
    const config::Area *area = nullptr;
    std::string text;
};

struct AreaList {
    std::vector<AreaGroup> groups;
    std::vector<BaseProblem> problems;
    uint32_t personal = 0;  // the sum over every area
    int areas_with_personal = 0;
};

inline constexpr const char *kOtherAreas = "Other areas";

AreaList GatherAreas(const config::System &system, const PexUserRecord &user,
                     msgbase::Counting counting);

// The group an area is listed under for this caller (0: none of its groups).
int ListedGroup(const config::System &system, const PexUserRecord &user,
                const config::Area &area);

}  // namespace mail
