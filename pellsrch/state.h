// state.h - the search's run state, one instance for the run, and its named constants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pellsrch/contains.h"
#include "plugin/host.h"

namespace pellsrch {

// The search text: at most 29 characters typed, and its terminator.
inline constexpr int kSearchTextMax = 29;
// The buffer the message text is read into, one piece at a time.
inline constexpr int kTextBufferSize = 4000;

struct SearchState {
    int area;                           // the area searched
    bool text_and_header;               // false: the header only
    char search_text[kSearchTextMax + 1];
    SearchText search;                  // the search text folded for the contains test
    PexMessageRecord *message;          // the message examined
    PexAreaRecord *area_record;
    char *text;                         // kTextBufferSize bytes while the search runs
    uint32_t hits;
    PexFile *tag_list;                  // open for appending while the search runs
    int spinner;                        // 0 to 3, the next character of the spinner
};

}  // namespace pellsrch
