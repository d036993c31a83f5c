// reader_text.cpp - the text table, the text window and paging (see reader_text.h).
#include "pellix/reader/reader_text.h"

#include <cstring>

#include "pellix/reader/reader_screen.h"
#include "pellix/shared/work_files.h"

namespace pellix {

namespace {

char g_text_table[kTextTableRows][kTextRowSize];

bool IsQuoteRow(const char *row) {
    for (int i = 0; i < 6 && row[i] != '\0'; ++i) {
        if (row[i] == '>') return true;
    }
    return false;
}

// Clears the window rows in the text attribute, so that rows past the end of the text carry
// the text's background, then draws the window and the separator below it again.
void RedrawWindowAt(const ReaderConfig &config, TextWindow *window, int top) {
    window->top = static_cast<int16_t>(top);
    HostSetColor(config.attr[kAttrText]);
    for (int row = kFirstWindowRow; row < kFirstWindowRow + kWindowRows; ++row) {
        HostGotoXY(1, row);
        HostClearEol();
    }
    DrawTextWindow(config, window);
    DrawSeparatorRow(config, kFirstWindowRow + kWindowRows);
}

}  // namespace

bool LoadMessageText(TextWindow *window) {
    std::memset(g_text_table, 0, sizeof g_text_table);
    *window = TextWindow{};
    PexFile *file = PexFopen(kMessageTextFile, "rt");
    if (file == nullptr) return false;
    int rows = 0;
    while (rows < kMaxTextRows && PexFgets(g_text_table[rows], kTextRowSize, file) != nullptr) {
        ++rows;
    }
    PexFclose(file);
    window->row_count = static_cast<int16_t>(rows);
    return true;
}

void DrawTextWindow(const ReaderConfig &config, TextWindow *window) {
    HostGotoXY(1, kFirstWindowRow);
    int shown = 0;
    while (shown < kWindowRows && window->top + shown < window->row_count) {
        const char *row = g_text_table[window->top + shown];
        HostSetColor(config.attr[IsQuoteRow(row) ? kAttrQuote : kAttrText]);
        HostClearEol();
        // The row's own line end moves the cursor to the next screen row.
        HostPrintf("%s", row);
        ++shown;
    }
    window->bottom = static_cast<int16_t>(window->top + shown);
}

void PageDown(const ReaderConfig &config, TextWindow *window) {
    if (window->bottom >= window->row_count) return;
    RedrawWindowAt(config, window, window->top + kPageStep);
}

void PageUp(const ReaderConfig &config, TextWindow *window) {
    if (window->top == 0) return;
    RedrawWindowAt(config, window, window->top < kPageStep ? 0 : window->top - kPageStep);
}

}  // namespace pellix
