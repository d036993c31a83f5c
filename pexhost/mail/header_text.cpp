// header_text.cpp - header texts as a caller is given them (see header_text.h).
#include "pexhost/mail/header_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pexhost/msgbase/msgbase.h"
#include "pexhost/terminal/safe_text.h"

namespace mail {
namespace {

// Turns a message's header text into CP437 and copies it into fixed fields, using one test of the
// charset name to decide whether conversion is needed at all.
bool StoredAsCp437(const std::string &charset) {
    return charset.empty() || charset.rfind("CP437", 0) == 0 || charset.rfind("IBMPC", 0) == 0;
}

}  // namespace

std::string Cp437Header(const std::string &text, const std::string &charset) {
    if (StoredAsCp437(charset)) return text;
    const std::vector<std::string> lines = msgbase::DisplayLines(text, charset);
    // Conversion yields display lines, and a header is a single line, so only the first is kept.
    return lines.empty() ? std::string() : lines.front();
}

void CopyHeaderText(char *field, size_t size, const std::string &text, const std::string &charset) {
    if (size == 0) return;
    const bool as_stored = StoredAsCp437(charset);
    const std::string converted = as_stored ? std::string() : Cp437Header(text, charset);
    const std::string &line = as_stored ? text : converted;
    // One byte is held back for the closing zero: a field of 36 takes at most 35 bytes.
    const size_t length = std::min(line.size(), size - 1);
    for (size_t i = 0; i < length; ++i) field[i] = terminal::SafeHeaderByte(line[i]);
    // At least one byte is left to clear, so the field ends in zero and keeps nothing of its
    // former contents.
    std::memset(field + length, 0, size - length);
}

}  // namespace mail
