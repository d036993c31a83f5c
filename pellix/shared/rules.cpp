// rules.cpp - text resource files, visibility and the tag list format (see rules.h).
#include "pellix/shared/rules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pellix {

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

PexFile *OpenResourceOrEnd(const char *file_name) {
    char path[kPathSize];
    PellixPath(path, sizeof path, file_name);
    PexFile *file = PexFopen(path, "rt");
    if (file != nullptr) return file;
    HostPrintf("%s not found.", path);
    HostWaitEnter();
    PexEnd();
}

int ReadNumberLine(PexFile *file) {
    char line[kNumberLineSize];
    if (PexFgets(line, sizeof line, file) == nullptr) return 0;
    return std::atoi(line);
}

void RemoveLineEnds(char *buffer, int size) {
    for (int i = 0; i < size; ++i) {
        if (buffer[i] == '\n') buffer[i] = '\0';
    }
}

void ReadTextLine(PexFile *file, char *buffer, int size, LineEnd line_end) {
    if (size <= 0) return;
    if (PexFgets(buffer, size, file) == nullptr) buffer[0] = '\0';
    if (line_end == LineEnd::Remove) RemoveLineEnds(buffer, size);
}

namespace {

// A caller without an alias has an empty one, which must not match an empty sender or addressee.
bool IsCallersAlias(const char *name) {
    const char *alias = PexUser()->alias;
    return alias[0] != '\0' && HostCompareText(name, alias) == 0;
}

}  // namespace

bool IsCaller(const char *name) {
    return HostCompareText(name, PexUser()->name) == 0 || IsCallersAlias(name);
}

bool CallerIsSysop() { return HostCompareText(PexUser()->name, PexSysConfig()->sysop_name) == 0; }

bool MessageVisible(const PexMessageRecord &message) {
    if ((message.attributes & PEX_MSG_PRIVATE) == 0) return true;
    return IsCaller(message.to) || IsCaller(message.from) || CallerIsSysop();
}

void TagListPath(char *out, size_t size) {
    char dir[kPathSize];
    PellixDir(dir, sizeof dir);
    std::snprintf(out, size, "%sTAG%d.LST", dir, PexNodeNumber());
}

namespace {

// The leading number of a line as atoi reads it (blanks, a sign, digits), held to the 32-bit
// range: a tag list edited by hand may carry any digits, and atoi's overflow is undefined.
int32_t LeadingNumber(const char *line) {
    while (*line == ' ' || (*line >= '\t' && *line <= '\r')) ++line;
    const bool negative = *line == '-';
    if (*line == '-' || *line == '+') ++line;
    int64_t value = 0;
    for (; *line >= '0' && *line <= '9'; ++line) {
        value = value * 10 + (*line - '0');
        if (value > INT32_MAX) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
            break;
        }
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

bool ReadTagEntry(PexFile *file, TagEntry *entry) {
    char line[kNumberLineSize];
    if (PexFgets(line, sizeof line, file) == nullptr) return false;
    entry->area = LeadingNumber(line);
    if (entry->area == 0) return false;
    if (PexFgets(line, sizeof line, file) == nullptr) return false;
    entry->key = LeadingNumber(line);
    return entry->key != 0;
}

void WriteTagEntry(PexFile *file, int area, int32_t key) {
    PexFprintf(file, "%d\n%ld\n", area, static_cast<long>(key));
}

}  // namespace pellix
