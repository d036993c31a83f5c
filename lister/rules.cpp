// rules.cpp - text resource files, visibility and the tag list format (see rules.h).
#include "lister/rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pellix {

// Adds no separator after plugin_dir, so that setting must end in one itself; the result ends in a
// backslash, so a file name can follow directly.
void PellixDir(char *out, size_t size) {
    std::snprintf(out, size, "%sPELLIX\\", PexSysConfig()->plugin_dir);
}

void PellixPath(char *out, size_t size, const char *file_name) {
    char dir[kPathSize];
    PellixDir(dir, sizeof dir);
    std::snprintf(out, size, "%s%s", dir, file_name);
}

PexFile *OpenResource(const char *file_name) {
    char path[kPathSize];
    PellixPath(path, sizeof path, file_name);
    return PexFopen(path, "rt");
}

// Callers use the result without a null check, so PexEnd must not return here.
PexFile *OpenResourceOrEnd(const char *file_name) {
    char path[kPathSize];
    PellixPath(path, sizeof path, file_name);
    PexFile *file = PexFopen(path, "rt");
    if (file != nullptr) return file;
    HostPrintf("%s not found.", path);
    HostWaitEnter();
    PexEnd();
}

// End of file and a line without a leading number both give 0, so a file cut short reads as zeros
// from there on.
int ReadNumberLine(PexFile *file) {
    char line[kNumberLineSize];
    if (PexFgets(line, sizeof line, file) == nullptr) return 0;
    return std::atoi(line);
}

// Goes on past the terminator, so size must not exceed the buffer.
void RemoveLineEnds(char *buffer, int size) {
    for (int i = 0; i < size; ++i) {
        if (buffer[i] == '\n') buffer[i] = '\0';
    }
}

void ReadTextLine(PexFile *file, char *buffer, int size, LineEnd line_end) {
    if (size <= 0) return;
    // At end of file only the first byte is cleared; a caller that reads past the terminator must
    // zero the buffer beforehand.
    if (PexFgets(buffer, size, file) == nullptr) buffer[0] = '\0';
    if (line_end == LineEnd::Remove) RemoveLineEnds(buffer, size);
}

bool IsCaller(const char *name) {
    const PexUserRecord *user = PexUser();
    return HostCompareText(name, user->name) == 0 || HostCompareText(name, user->alias) == 0;
}

bool CallerIsSysop() { return HostCompareText(PexUser()->name, PexSysConfig()->sysop_name) == 0; }

bool MessageVisible(const PexMessageRecord &message) {
    if ((message.attributes & PEX_MSG_PRIVATE) == 0) return true;
    const PexUserRecord *user = PexUser();
    return HostCompareText(message.to, user->name) == 0 ||
           HostCompareText(message.to, user->alias) == 0 ||
           HostCompareText(message.from, user->name) == 0 ||
           HostCompareText(message.from, user->alias) == 0 || CallerIsSysop();
}

// Each node has its own list: node 3 gets TAG3.LST.
void TagListPath(char *out, size_t size) {
    char dir[kPathSize];
    PellixDir(dir, sizeof dir);
    std::snprintf(out, size, "%sTAG%d.LST", dir, PexNodeNumber());
}

// A zero area or key ends the list just as end of file does; entry may already be partly
// overwritten when this returns false.
bool ReadTagEntry(PexFile *file, TagEntry *entry) {
    char line[kNumberLineSize];
    if (PexFgets(line, sizeof line, file) == nullptr) return false;
    entry->area = std::atoi(line);
    if (entry->area == 0) return false;
    if (PexFgets(line, sizeof line, file) == nullptr) return false;
    entry->key = static_cast<int32_t>(std::atol(line));
    return entry->key != 0;
}

void WriteTagEntry(PexFile *file, int area, int32_t key) {
    PexFprintf(file, "%d\n%ld\n", area, static_cast<long>(key));
}

}  // namespace pellix
