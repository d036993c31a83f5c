// rdrtest.cpp - RDRTEST.PEX, a test plug-in that runs the reader alone.
//
// Arguments: KEY [AREA [MODE]]. AREA becomes the caller's current area, as the lister's area
// argument does (without it the current area is used); MODE defaults to the list mode. The
// reader's result goes to the host log as "reader result N".
#include <cstdlib>

#include "plugin/host.h"
#include "pellix/reader/reader.h"
#include "plugin/keyinput.h"

PEX_PLUGIN("rdrtest");

int PexMain(int argc, char **argv) {
    KeyInputStart();
    if (argc < 2) return 0;
    const int32_t key = std::atoi(argv[1]);
    if (argc > 2) PexUser()->current_area = static_cast<uint16_t>(std::atoi(argv[2]));
    const int area = PexUser()->current_area;
    const int mode = argc > 3 ? std::atoi(argv[3]) : pellix::kReaderListMode;
    const int result = pellix::ShowMessage(key, static_cast<int16_t>(area), static_cast<int16_t>(mode));
    HostLog(0, "reader result %d", result);
    return 0;
}
