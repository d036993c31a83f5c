// shown_text.cpp - what a terminal shows of bytes (see shown_text.h).
#include "client/shown_text.h"

#include <algorithm>
#include <cctype>

namespace client {

std::string WithoutEscapes(std::string_view bytes) {
    std::string shown;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            shown += bytes[i];
        } else if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
        } else {
            ++i;  // ESC 7, ESC 8: the cursor saved and restored
        }
    }
    return shown;
}

size_t WidestRow(std::string_view shown) {
    size_t widest = 0, row = 0;
    for (const char c : shown) {
        if (c == '\n' || c == '\r') {
            row = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            widest = std::max(widest, ++row);
        }
    }
    return widest;
}

}  // namespace client
