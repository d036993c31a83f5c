// rules.h - the rules the lister shares with the reader and the search: where the lister's files
// live, how a text resource file is read, who may see a message, and the tag list format.
//
// Text resource files are plain text files in the PELLIX directory; a line's meaning is its
// position. Each file is opened when needed, read from its start one fgets at a time, and closed
// at once: a number line is read with an 85-byte buffer and converted with atoi (a missing line
// counts 0); a text line is read with the buffer its file gives, and either keeps its line end or
// has every line feed in it replaced by a terminator; a missing text line is empty. A line longer
// than its buffer arrives in two reads, and the rest of the file moves down by one line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/host.h"

namespace pellix {

inline constexpr int kNumberLineSize = 85;
inline constexpr size_t kPathSize = 160;

// "%sPELLIX\" formatted with the plug-in directory of the system configuration record.
void PellixDir(char *out, size_t size);
// The PELLIX directory followed by a file name ("ORDER.INI", "TEMPLATE\DEFAULT.TPL").
void PellixPath(char *out, size_t size, const char *file_name);

// Opens a mandatory text resource file of the PELLIX directory; when it cannot be opened the
// caller sees "%s not found." with the full path, Enter is awaited, and the plug-in ends.
PexFile *OpenResourceOrEnd(const char *file_name);
// Opens an optional one: nullptr when it cannot be opened.
PexFile *OpenResource(const char *file_name);

enum class LineEnd { Keep, Remove };

// One line of a text resource file (see the top of this file).
int ReadNumberLine(PexFile *file);
void ReadTextLine(PexFile *file, char *buffer, int size, LineEnd line_end);
// Replaces every line feed in the buffer by a terminator.
void RemoveLineEnds(char *buffer, int size);

// The caller's name or alias equals the text.
bool IsCaller(const char *name);
// The caller's name equals the sysop name of the system configuration record.
bool CallerIsSysop();
// A message is shown when it is not private, or the caller (name or alias) is its sender or
// addressee, or the caller's name is the sysop name.
bool MessageVisible(const PexMessageRecord &message);

// The node's tag list: "%sTAG%d.LST" in the PELLIX directory; entries of two lines, the area
// number and the message key.
void TagListPath(char *out, size_t size);
struct TagEntry {
    int area;
    int32_t key;
};
// Reads the next entry by the tag list's reading rule: two lines of at most 84 characters,
// each converted like atoi (a line without leading digits counts 0); false at the end of the
// file or at the first area or key line whose value is 0. Keys are read back in full 32 bits
// (JAM message numbers pass 32767); a number beyond the 32-bit range counts as the nearest
// 32-bit one.
bool ReadTagEntry(PexFile *file, TagEntry *entry);
void WriteTagEntry(PexFile *file, int area, int32_t key);

}  // namespace pellix
