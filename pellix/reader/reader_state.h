// reader_state.h - the state of one call of the reader.
//
// Every call of ShowMessage has its own state (calls nest: a marked walk inside a reader runs
// further readers); only the text table of reader_text.cpp is shared static storage. The two
// records are allocated once per call and released when the call ends.
#pragma once

#include <cstdint>

#include "plugin/host.h"
#include "pellix/reader/reader_config.h"

namespace pellix {

// The part of the text table on screen: rows top to bottom - 1 of row_count loaded rows.
struct TextWindow {
    int16_t row_count;
    int16_t top;
    int16_t bottom;
};

struct ReaderState {
    int32_t key;                 // the message shown; changes with the previous and next steps
    int16_t area;
    int16_t mode;                // ReaderMode
    PexMessageRecord *message;   // the message shown
    PexAreaRecord *area_record;  // the record of area
    bool write_right;            // the caller may write in the area
    bool delete_right;           // the caller is the sysop, the sender or the addressee
    ReaderConfig config;
    TextWindow window;
};

}  // namespace pellix
