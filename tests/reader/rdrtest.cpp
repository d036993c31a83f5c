// rdrtest.cpp - RDRTEST.PEX, a test plug-in that runs the reader alone.
//
// Arguments: KEY [AREA [MODE]]; AREA defaults to the caller's current area, MODE to the list
// mode. The reader's result goes to the host log as "reader result N".
#include <cstdlib>

#include "host/host.h"
#include "reader/reader.h"
#include "support/keyinput.h"

PEX_PLUGIN("rdrtest");

int PexMain(int argc, char **argv) {
    KeyInputStart();
    if (argc < 2) return 0;
    const int32_t key = std::atoi(argv[1]);
    const int area = argc > 2 ? std::atoi(argv[2]) : PexUser()->current_area;
    const int mode = argc > 3 ? std::atoi(argv[3]) : pellix::kReaderListMode;
    const int result = pellix::ShowMessage(key, static_cast<int16_t>(area), static_cast<int16_t>(mode));
    HostLog(0, "reader result %d", result);
    return 0;
}
