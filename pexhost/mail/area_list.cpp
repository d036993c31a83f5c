// area_list.cpp - gathering the caller's areas and their counts.
#include "pexhost/mail/area_list.h"

#include <algorithm>
#include <map>

#include "pexhost/mail/caller_rules.h"

namespace mail {
namespace {

// Builds the list of areas a caller may read, sorted into groups, with the message counts of each.
// GatherAreas walks the system's areas once, asks ListedGroup for the single group to file each
// under, and has Count open the area's base and tally it. Problems of a base are collected in the
// list beside the counts, so one bad base does not stop the walk.
const config::Group *FindGroup(const config::System &system, int number) {
    for (const config::Group &group : system.groups) {
        if (group.number == number) return &group;
    }
    return nullptr;
}

// The counts of one area; a problem of its base goes to `problems`.
AreaLine Count(const config::System &system, const PexUserRecord &user, const config::Area &area,
               msgbase::Counting counting, std::vector<BaseProblem> *problems) {
    AreaLine line;
    line.area = &area;
    msgbase::Base base;
    std::string problem;
    if (msgbase::Open(area.jam_base.string(), msgbase::Mode::Read, &base) ==
            msgbase::Status::Ok &&
        msgbase::TallyFor(base, ReaderFor(system, user, area), counting, &line.tally,
                          &problem) == msgbase::Status::Ok) {
        line.counted = true;
    } else {
        problems->push_back({&area, base.error});
    }
    // This is checked whether or not the tally succeeded, so an area can be counted and still
    // report a problem, or report two.
    if (!problem.empty()) problems->push_back({&area, problem});
    return line;
}

}  // namespace

int ListedGroup(const config::System &system, const PexUserRecord &user,
                const config::Area &area) {
    if (area.all_groups) {
        for (const config::Group &group : system.groups) {
            if (MayEnter(user, &group)) return group.number;
        }
        return 0;
    }
    // The order of the area's own group list decides. With groups 5 and 2, both open to the
    // caller, the area is listed under 5.
    for (int number : area.groups) {
        if (MayEnter(user, FindGroup(system, number))) return number;
    }
    return 0;
}

AreaList GatherAreas(const config::System &system, const PexUserRecord &user,
                     msgbase::Counting counting) {
    AreaList list;
    std::map<int, AreaGroup> groups;  // by number; 0 (other areas) is moved last below
    for (const config::Area &area : system.areas) {
        if (!MayRead(user, area)) continue;
        const int number = ListedGroup(system, user, area);
        AreaGroup &group = groups[number];
        // An empty group was just made by the map lookup above, so number and name are filled in
        // once, with its first area.
        if (group.areas.empty()) {
            group.number = number;
            const config::Group *found = FindGroup(system, number);
            group.name = found != nullptr ? found->name : kOtherAreas;
        }
        group.areas.push_back(Count(system, user, area, counting, &list.problems));
        const uint32_t personal = group.areas.back().tally.personal;
        list.personal += personal;
        list.areas_with_personal += personal > 0 ? 1 : 0;
    }
    for (auto &[number, group] : groups) {
        // The map iterates in ascending number order. Entry 0 is skipped here, not moved from, so
        // it is still whole when it is appended last.
        if (number != 0) list.groups.push_back(std::move(group));
    }
    if (groups.count(0) != 0) list.groups.push_back(std::move(groups[0]));
    return list;
}

}  // namespace mail
