// pages.cpp - the list's page model.
//
// A page holds up to 17 rows; the page key table keeps the key of each row's message and the
// messages themselves are read again from the host whenever a row is drawn again. Pages are
// aligned: page 1 starts at the first visible message of the order, each later page right after
// row 17 of the page before. The state keeps the first message of the current page and the
// message of row 17, so that a rebuild of the same page starts exactly where the page started
// and a rebuild of the page before walks back only 17 visible messages, whatever the page
// number. A page fill that reaches the end of the order without placing a row wraps to page 1;
// when page 1 itself has nothing to show the fill reports it and the list cycle runs.
#include "pellix/list/pages.h"

#include <cstdint>
#include <cstring>

#include "pellix/list/rows.h"
#include "pellix/shared/rules.h"

namespace pellix {

namespace {

// Where a new page takes its first message from.
enum class StartKind { AfterBuffer, OrderStart, AtNumber, PastTheEnd };
struct PageStart {
    StartKind kind;
    int32_t number; // AtNumber: the first message numbered so in the order's direction
};

int ScreenRow(int list_row) { return list_row + kFirstListScreenRow - 1; }

void DrawLightBar(ListerState &lister) {
    HostGotoXY(1, ScreenRow(lister.bar));
    HostSetColor(lister.attributes[kAttrBarNumber]);
    HostReadMessage(lister.message, lister.page_keys[lister.bar], CurrentArea());
    PrintRow(lister, RowStyle::LightBar);
}

void PlaceRow(ListerState &lister) {
    const MessageMark mark = {lister.message->key, lister.message->number};
    lister.page_keys[lister.row_count] = mark.key;
    if (lister.row_count == 1) lister.page_first = mark;
    if (lister.row_count == kRowsPerPage) lister.row17 = mark;
    HostGotoXY(1, ScreenRow(lister.row_count));
    PrintRow(lister, RowStyle::Ordinary);
}

PageOutcome StartNewPage(ListerState &lister, PageStart start);

// The end of the order was reached.
PageOutcome EndOfOrder(ListerState &lister) {
    if (lister.row_count == 1) {
        // Page 1 always starts at the start of the order: when it is empty, so is the order.
        if (lister.page == 1) return PageOutcome::Empty;
        lister.page = 0;
        lister.bar = 1;
        return StartNewPage(lister, {StartKind::OrderStart, 0});
    }
    if (lister.bar >= lister.row_count) lister.bar = lister.row_count - 1;
    lister.state = PageState::Last;
    DrawLightBar(lister);
    return PageOutcome::Last;
}

// The row loop: places the visible messages from the one in the buffer on.
PageOutcome FillFrom(ListerState &lister, bool found) {
    const int area = CurrentArea();
    while (found) {
        if (MessageVisible(*lister.message)) {
            PlaceRow(lister);
            if (lister.row_count == kRowsPerPage) {
                lister.state = PageState::Full;
                DrawLightBar(lister);
                return PageOutcome::Full;
            }
            ++lister.row_count;
        }
        found = HostNextMessage(lister.message, area, lister.direction) != 0;
    }
    return EndOfOrder(lister);
}

bool FindStart(ListerState &lister, PageStart start) {
    const int area = CurrentArea();
    switch (start.kind) {
        case StartKind::AfterBuffer:
            return HostNextMessage(lister.message, area, lister.direction) != 0;
        case StartKind::OrderStart:
            return HostFirstMessage(lister.message, area, lister.direction, lister.order_start) != 0;
        case StartKind::AtNumber:
            return HostFirstMessage(lister.message, area, lister.direction, start.number) != 0;
        case StartKind::PastTheEnd:
            return false;
    }
    return false;
}

PageOutcome StartNewPage(ListerState &lister, PageStart start) {
    lister.row_count = 0;
    ++lister.page;
    std::memset(lister.page_keys, 0, kPageKeysCleared * sizeof lister.page_keys[0]);
    HostSetColor(lister.attributes[kAttrAddressee]);
    for (int row = 1; row <= kRowsPerPage; ++row) {
        HostGotoXY(1, ScreenRow(row));
        HostClearEol();
    }
    HostGotoXY(1, kFirstListScreenRow);
    HostPrintf("\x1b[5m%s", kWaitText);
    HostGotoXY(1, kFirstListScreenRow);
    lister.row_count = 1;
    return FillFrom(lister, FindStart(lister, start));
}

PageOutcome RebuildFirstPage(ListerState &lister) {
    lister.page = 0;
    return StartNewPage(lister, {StartKind::OrderStart, 0});
}

// The number right after `number` in the order's direction; false when there is none.
bool NumberAfter(const ListerState &lister, int32_t number, int32_t *after) {
    const int64_t next = static_cast<int64_t>(number) + lister.direction;
    if (next < 0 || next > INT32_MAX) return false;
    *after = static_cast<int32_t>(next);
    return true;
}

// Walks from the current page's first message against the order and finds the 17th visible
// message before it: the first message of the page before. False when the start of the order
// comes first.
bool FindPreviousPageStart(ListerState &lister, int32_t *start_number) {
    const int area = CurrentArea();
    const int back = -lister.direction;
    const int32_t first = lister.page_first.number;
    int found = HostFirstMessage(lister.message, area, back, first);
    int counted = 0;
    while (found != 0) {
        const int32_t number = lister.message->number;
        const bool before = lister.direction > 0 ? number < first : number > first;
        if (before && MessageVisible(*lister.message) && ++counted == kRowsPerPage) {
            *start_number = number;
            return true;
        }
        found = HostNextMessage(lister.message, area, back);
    }
    return false;
}

}  // namespace

PageOutcome FillFirstPage(ListerState &lister) {
    lister.page = 1;
    lister.row_count = 1;
    lister.bar = 1;
    HostGotoXY(1, kFirstListScreenRow);
    return FillFrom(lister, true);
}

PageOutcome NextPage(ListerState &lister) {
    if (HostReadMessage(lister.message, lister.row17.key, CurrentArea()) != 0) {
        return StartNewPage(lister, {StartKind::AfterBuffer, 0});
    }
    // Row 17's message is gone: start at the first message after its number.
    int32_t after = 0;
    if (!NumberAfter(lister, lister.row17.number, &after)) {
        return StartNewPage(lister, {StartKind::PastTheEnd, 0});
    }
    return StartNewPage(lister, {StartKind::AtNumber, after});
}

PageOutcome RebuildPage(ListerState &lister) {
    if (lister.page == 1) return RebuildFirstPage(lister);
    --lister.page;
    return StartNewPage(lister, {StartKind::AtNumber, lister.page_first.number});
}

PageOutcome RebuildPageBefore(ListerState &lister) {
    const int target = lister.page - 1;
    if (target <= 1) return RebuildFirstPage(lister);
    HostGotoXY(1, kFirstListScreenRow);
    HostPrintf("\x1b[0;1;5m%s", kWaitText);
    int32_t start = 0;
    if (!FindPreviousPageStart(lister, &start)) return RebuildFirstPage(lister);
    lister.page = target - 1;
    return StartNewPage(lister, {StartKind::AtNumber, start});
}

int LastRow(const ListerState &lister) {
    return lister.state == PageState::Full ? kRowsPerPage : lister.row_count - 1;
}

void MoveBar(ListerState &lister, int to) {
    const int area = CurrentArea();
    HostGotoXY(1, ScreenRow(lister.bar));
    HostReadMessage(lister.message, lister.page_keys[lister.bar], area);
    HostClearEol();
    PrintRow(lister, RowStyle::Ordinary);
    lister.bar = to;
    HostGotoXY(1, ScreenRow(lister.bar));
    HostReadMessage(lister.message, lister.page_keys[lister.bar], area);
    HostClearEol();
    PrintRow(lister, RowStyle::LightBar);
}

}  // namespace pellix
