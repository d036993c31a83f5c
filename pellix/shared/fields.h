// fields.h - the texts of the host's records: zero-terminated, but a text may fill its whole
// field, so its length is never looked for past the field.
#pragma once

#include <cstddef>
#include <cstring>

namespace pellix {

// The length of a record's text field, for "%.*s".
template <size_t N>
int FieldLength(const char (&field)[N]) {
    return static_cast<int>(strnlen(field, N));
}

}  // namespace pellix
