// source.h - what the list needs from the host's file of its build, and how a choice goes back.
//
// Each build links one implementation: area_source.cpp (MESSAGES.PB, 500-byte records, the
// caller's current message area) or group_source.cpp (MGROUPS.PB, 100-byte records, the
// caller's current message group).
#pragma once

#include "plugin/host.h"
#include "selector/state.h"

namespace selector {

enum class RecordRead { End, Skipped, Listed };

// Reads the next record of the host's file (one fread of one record). Listed: the record passes
// the filter and its name is copied into `name` (at most kNameSize - 1 characters, terminated).
RecordRead ReadNextRecord(PexFile *file, char *name);

// The arguments of the run; only the area selector takes one (the group to list).
void ApplyArguments(int argc, char **argv);

// Stores the entries that follow the listed ones (the all-groups entry of the group selector)
// and sets list.shown.
void AddFixedEntries(SelectorList &list, const SelectorConfig &config);

// The number of the caller's current entry: the current area or the current group.
int CurrentNumber();

// Hands a chosen or typed number back through the user record.
void HandBack(const SelectorList &list, int number);

// Whether a typed number goes to the hand-back; the area selector takes 0 (or nothing typed)
// as an abort.
bool TypedNumberHandsBack(int number);

}  // namespace selector
