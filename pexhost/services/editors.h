// editors.h - what the host's own small editors (editors.cpp) give the host's C++ side beyond
// the service table's slots.
#pragma once

#include <cstddef>
#include <string>

#include "pexhost/services/host.h"

namespace services {

enum class LineEnd {
    Enter,    // the caller pressed Enter
    Wrapped,  // the line grew past its width: *carry holds the word that goes on
    Gone,     // the host asked the run to end
};

// Reads a line as the input line slot does (any character, backspace deletes, Enter ends it and
// goes to the next row), going on from *line, which is already on the screen. With `wrap`, a
// character typed into a full line (`width` characters) ends the line at its last blank: the
// word after that blank leaves the row and, with the character, goes into *carry for the next
// line (a blank typed into a full line just ends it; a line without blanks is broken where it
// is full). Without `wrap` such characters are not taken.
LineEnd InputWrappingLine(Host &host, std::string *line, size_t width, bool wrap,
                          std::string *carry);

}  // namespace services
