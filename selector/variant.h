// variant.h - what differs between the two builds of the selector.
//
// The compile definition SELECTOR_GROUPS picks the build: 0 is the message-area selector
// DOVEPICK.PEX over MESSAGES.PB, 1 the message-group selector WRENPICK.PEX over MGROUPS.PB.
// Everything else about the two is one code base; the record handling of each build lives in
// its own file (area_source.cpp, group_source.cpp), chosen by the build as well.
#pragma once

#ifndef SELECTOR_GROUPS
#error "SELECTOR_GROUPS must be defined: 0 for the area selector, 1 for the group selector"
#endif

namespace selector {

struct SelectorVariant {
    const char *ini_file;       // in the plug-in directory
    const char *banner_name;    // program name and version on the banner line
    const char *gathering_text; // at column 1 of row 3 while the host's file is read
    const char *host_file;      // formatted with the system directory
    int extra_entries;          // table entries after the listed ones
    int names_error_line;       // error exit line when the name table cannot be allocated
    int numbers_error_line;     // ... the number table
};

#if SELECTOR_GROUPS
inline constexpr bool kGroupSelector = true;
// Extra entries: the all-groups entry and the end marker.
inline constexpr SelectorVariant kVariant = {
    "WRENPICK.INI", "Wrenpick v1.5",
    "\x1b[0m\x1b[5mGathering BBS message group configuration ...", "%sMGROUPS.PB", 2, 48, 49};
#else
inline constexpr bool kGroupSelector = false;
// Extra entry: the end marker.
inline constexpr SelectorVariant kVariant = {
    "DOVEPICK.INI", "Dovepick v1.5",
    "\x1b[0m\x1b[5mGathering BBS message area configuration ...", "%sMESSAGES.PB", 1, 61, 62};
#endif

}  // namespace selector
