// state.h - the lister's run state, shared by its start-up, frame, page model and commands.
//
// One ListerState lives from the start of the lister to its end. It holds the three buffers the
// lister allocates through the host (message buffer, area record buffer, page key table), the
// order the caller chose, the page model (page number, rows placed, light-bar row, the first
// message of the page) and the list attributes and month texts read at every list cycle.
#pragma once

#include <cstdint>

#include "plugin/host.h"

namespace pellix {

inline constexpr const char *kVersion = "1.6+";

inline constexpr int kRowsPerPage = 17;
// The page key table: entry r holds the key of list row r (1 to 17); entries 0 to 18 are
// cleared at every new page, the rest is room the table has always had.
inline constexpr int kPageKeyEntries = 21;
inline constexpr int kPageKeysCleared = 19;
// List row r sits on screen row r + kFirstListScreenRow - 1.
inline constexpr int kFirstListScreenRow = 5;

// The descending order starts above every message number of the area: JAM numbers pass 30000,
// and a lower start would hide the newest messages.
inline constexpr int32_t kDescendingOrderStart = 0x7FFFFFFF;

// Shown at the top of the list while a page is filled or a rebuild walks back (at most 39
// characters).
inline constexpr const char *kWaitText = "Please wait ...";

inline constexpr int kListAttributeCount = 14;
inline constexpr int kMonthEntries = 13;
inline constexpr int kMonthEntrySize = 5;

enum class PageState { Full, Last };

// A message as the page model remembers it: the key reads it again, the number positions the
// host's message stream on it (or on the next one when it is gone).
struct MessageMark {
    int32_t key;
    int32_t number;
};

struct ListerState {
    PexMessageRecord *message; // the message last read from the host
    PexAreaRecord *area;       // the current area's record
    int32_t *page_keys;        // kPageKeyEntries message keys of the current page's rows

    int direction;       // +1 ascending, -1 descending message numbers
    int32_t order_start; // where the order starts: 0 or kDescendingOrderStart

    int page;        // 1 for the first page of the list
    int row_count;   // rows placed on the page; one past the last row on a last page
    int bar;         // light-bar row, 1 to 17
    PageState state; // how the last page fill ended
    MessageMark page_first; // the first message of the current page
    MessageMark row17;      // the message of row 17 of a full page

    int16_t attributes[kListAttributeCount + 1]; // LISTER3.INI lines 1 to 14, by line number
    char months[kMonthEntries][kMonthEntrySize]; // DATE.INI lines 1 to 13
};

// The caller's current message area (user record).
inline int CurrentArea() { return PexUser()->current_area; }

}  // namespace pellix
