// reader.h - the full-screen message reader of the mail lister.
//
// ShowMessage shows one message (header, addresses, date, attribute labels, paged text) from
// READER.INI and the host's text file MSGTMP, and runs the reader's key commands until the caller
// leaves. Calls nest: a marked walk started inside a reader runs further readers.
#pragma once

#include <cstdint>

namespace pellix {

enum ReaderMode : int16_t { kReaderListMode = 0, kReaderMarkedWalk = 1 };

enum ReaderResult : int16_t {
    kReaderDone = 0,
    kReaderNoMessage = 1,
    kReaderNoArea = 2,
    kReaderNoAccess = 3,
    kReaderNoText = 5
};

int16_t ShowMessage(int32_t key, int16_t area, int16_t mode);

}  // namespace pellix
