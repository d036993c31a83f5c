// records_fill.cpp - config::Area, Group and System into the records plug-ins read.
#include "pexhost/config/records_fill.h"

#include <algorithm>
#include <cstring>

#include "pexhost/msgbase/msgbase.h"

namespace config {

// Narrows the loaded configuration into the fixed-size records plug-ins read. Levels and the area
// number are clamped to their fields, and texts go through CopyField. The three asserts hold
// AreaKind to the plug-in interface's values, because FillAreaRecord casts the kind straight into
// its byte without a mapping.
static_assert(static_cast<uint8_t>(AreaKind::Local) == PEX_AREA_LOCAL);
static_assert(static_cast<uint8_t>(AreaKind::Netmail) == PEX_AREA_NETMAIL);
static_assert(static_cast<uint8_t>(AreaKind::Echomail) == PEX_AREA_ECHOMAIL);

namespace {

// Clamped before the cast, so 40000 becomes 32767 instead of wrapping to a negative level, and -5
// becomes 0.
int16_t Level(int level) { return static_cast<int16_t>(std::clamp(level, 0, 32767)); }

// N is deduced from the array, so the size always matches the field.
template <size_t N>
void Copy(char (&field)[N], std::string_view text) {
    CopyField(field, N, text);
}

}  // namespace

void CopyField(char *field, size_t size, std::string_view text) {
    // With size 0, size - 1 would wrap round and the copy would overrun the field.
    if (size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    // n is at most size - 1, so at least one zero is written: "ABCDE" in 4 bytes gives "ABC" and a
    // terminator.
    std::memset(field + n, 0, size - n);
}

void FillAreaRecord(const Area &area, PexAreaRecord *record) {
    std::memset(record, 0, sizeof *record);
    record->number = static_cast<uint16_t>(std::clamp(area.number, 0, 65535));
    Copy(record->name, area.name);
    record->kind = static_cast<uint8_t>(area.kind);
    Copy(record->echo_tag, area.echo_tag);
    record->read_level = Level(area.read_level);
    record->read_flags = area.read_flags;
    record->write_level = Level(area.write_level);
    record->write_flags = area.write_flags;
    record->base_type = 1;
    Copy(record->base_path, area.jam_base.string());
    // A group number that does not fit the byte cannot be named; the slot stays free.
    size_t slot = 0;
    // Groups {300, 5} put 5 in the first slot; numbers beyond the last slot are dropped.
    for (int group : area.groups)
        if (slot < sizeof record->groups && group >= 1 && group <= 255)
            record->groups[slot++] = static_cast<uint8_t>(group);
    record->all_groups = area.all_groups ? 1 : 0;
}

void FillGroupRecord(const Group &group, PexGroupRecord *record) {
    std::memset(record, 0, sizeof *record);
    Copy(record->name, group.name);
    record->level = Level(group.level);
    record->flags = group.flags;
}

void FillSystemConfig(const System &system, PexSystemConfig *record) {
    std::memset(record, 0, sizeof *record);
    msgbase::Address address;
    // An address that does not parse leaves all four numbers 0 from the memset.
    if (msgbase::ParseWrittenAddress(system.address, &address)) {
        record->zone = address.zone;
        record->net = address.net;
        record->node = address.node;
        record->point = address.point;
    }
    Copy(record->sysop_name, system.sysop);
    Copy(record->plugin_dir, system.plugin_dir);
    Copy(record->system_name, system.name);
}

}  // namespace config
