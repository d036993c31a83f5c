// fields.cpp - texts, numbers, words, index floats and dates of a packet's records (fields.h).
#include "pexhost/qwk/fields.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "pexhost/common/local_time.h"

namespace qwk {

// Converts between the fixed-width fields of packet records and ordinary values, keeping no state.
// Numbers are written through PutText, so they get the same cut and blank padding as texts, with
// no terminating NUL. Date texts and HeaderMoment treat local seconds as if they were UTC, so no
// time zone shifts them in either direction.
void PutText(char *field, size_t size, std::string_view text) {
    const size_t length = std::min(size, text.size());
    std::memcpy(field, text.data(), length);
    std::memset(field + length, ' ', size - length);
}

std::string FieldText(const char *field, size_t size) {
    size_t length = size;
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) --length;
    return std::string(field, length);
}

void PutNumber(char *field, size_t size, uint64_t number, bool blank_for_zero) {
    // A number with more digits than the field would lose its last ones, so the caller has to keep
    // it within the width.
    PutText(field, size, blank_for_zero && number == 0 ? "" : std::to_string(number));
}

bool FieldNumber(const char *field, size_t size, uint64_t *number) {
    size_t at = 0;
    while (at < size && field[at] == ' ') ++at;
    uint64_t value = 0;
    size_t digits = 0;
    for (; at < size && field[at] >= '0' && field[at] <= '9'; ++at, ++digits) {
        value = value * 10 + static_cast<uint64_t>(field[at] - '0');
    }
    // Only padding may follow the digits: "12  " is 12, while "12 3" and "12x" are refused.
    for (; at < size; ++at) {
        if (field[at] != ' ' && field[at] != '\0') return false;
    }
    *number = digits == 0 ? 0 : value;
    return true;
}

void PutWord(uint8_t *field, uint16_t value) {
    field[0] = static_cast<uint8_t>(value & 0xFF);
    field[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t Word(const uint8_t *field) {
    return static_cast<uint16_t>(field[0] | (field[1] << 8));
}

void PutBasicSingle(uint8_t *field, uint32_t number) {
    // Zero has no set bit for the search below to stop at; the float format marks it by an
    // exponent of 0.
    if (number == 0) {
        std::memset(field, 0, 4);
        return;
    }
    // number = 0.1mmm... (binary) * 2^(exponent - 128): the top bit is the hidden one.
    int top = 31;
    while ((number & (1u << top)) == 0) --top;
    // For 5 (binary 101) top is 2: 5 << 21 is 0xA00000, less the hidden bit 0x200000, and the
    // exponent is 131, so the bytes are 00 00 20 83.
    const uint32_t mantissa =
        (top <= 23 ? number << (23 - top) : number >> (top - 23)) & 0x7FFFFFu;
    field[0] = static_cast<uint8_t>(mantissa & 0xFF);
    field[1] = static_cast<uint8_t>((mantissa >> 8) & 0xFF);
    field[2] = static_cast<uint8_t>((mantissa >> 16) & 0x7F);  // the sign bit stays clear
    field[3] = static_cast<uint8_t>(129 + top);
}

std::string HeaderDate(int64_t local_seconds) {
    return common::UtcTimeText(local_seconds, "%m-%d-%y");
}

std::string HeaderTime(int64_t local_seconds) {
    return common::UtcTimeText(local_seconds, "%H:%M");
}

std::string ControlMoment(int64_t local_seconds) {
    return common::UtcTimeText(local_seconds, "%m-%d-%Y,%H:%M:%S");
}

namespace {

// Two digits at `at` of the text; -1 when they are none.
int TwoDigits(std::string_view text, size_t at) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
        text[at + 1] > '9') {
        return -1;
    }
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

bool HeaderMoment(std::string_view date, std::string_view time, int64_t *local_seconds) {
    // TwoDigits checks the length itself, so these calls may come before the size checks below.
    const int month = TwoDigits(date, 0), day = TwoDigits(date, 3), year = TwoDigits(date, 6);
    const int hour = TwoDigits(time, 0), minute = TwoDigits(time, 3);
    if (date.size() < 8 || date[2] != '-' || date[5] != '-' || time.size() < 5 ||
        time[2] != ':' || month < 1 || month > 12 || day < 1 || day > 31 || year < 0 ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return false;
    }
    std::tm broken{};
    // 95 becomes 95 (1995) and 07 becomes 107 (2007), as tm_year counts from 1900; the window ends
    // with 79, which is 2079.
    broken.tm_year = (year < 80 ? 100 : 0) + year;  // two-digit years from 1980 on
    broken.tm_mon = month - 1;
    broken.tm_mday = day;
    broken.tm_hour = hour;
    broken.tm_min = minute;
    *local_seconds = static_cast<int64_t>(timegm(&broken));
    return true;
}

}  // namespace qwk
