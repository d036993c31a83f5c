// fields.h - the fields of a packet's records as values: texts padded with blanks, ASCII numbers,
// little-endian words, the old BASIC float of an index record, dates and times (qwk_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pexhost/qwk/qwk_format.h"

namespace qwk {

// `text` into a field of `size` bytes: at most `size` of its bytes, blanks after them.
void PutText(char *field, size_t size, std::string_view text);
// A field's text without the blanks and NULs that pad it at its end.
std::string FieldText(const char *field, size_t size);

// A number into a field, left-aligned, blanks after it; 0 leaves the field blank when `blank`.
void PutNumber(char *field, size_t size, uint64_t number, bool blank_for_zero = false);
// A field's number: digits with blanks around them; a blank field is 0. False when it holds
// anything else.
bool FieldNumber(const char *field, size_t size, uint64_t *number);

void PutWord(uint8_t *field, uint16_t value);
uint16_t Word(const uint8_t *field);

// A block number (1 to 2^24) as the index records hold it.
void PutBasicSingle(uint8_t *field, uint32_t number);

// JAM's local seconds as the header's date (MM-DD-YY) and time (HH:MM), and as CONTROL.DAT's
// moment (MM-DD-YYYY,HH:MM:SS).
std::string HeaderDate(int64_t local_seconds);
std::string HeaderTime(int64_t local_seconds);
std::string ControlMoment(int64_t local_seconds);
// The header's date and time as JAM's local seconds; false when they are no date.
bool HeaderMoment(std::string_view date, std::string_view time, int64_t *local_seconds);

// Blocks a message of `text_bytes` takes, its header block included.
inline uint64_t BlocksFor(uint64_t text_bytes) { return 1 + (text_bytes + kBlock - 1) / kBlock; }

}  // namespace qwk
