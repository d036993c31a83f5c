// vistest.cpp - VISTEST.PEX, the plug-ins' copy of the visibility rule (pellix/shared/rules.h)
// as a plug-in applies it: for every message of the area given as its argument, one log line
// "visible KEY 1" or "visible KEY 0" (read back from the trace).
#include <cstdlib>

#include "pellix/shared/rules.h"
#include "plugin/host.h"

PEX_PLUGIN("vistest");

int PexMain(int argc, char **argv) {
    const int area = argc > 1 ? std::atoi(argv[1]) : 0;
    PexMessageRecord m{};
    for (int found = HostFirstMessage(&m, area, 1, 1); found == 1;
         found = HostNextMessage(&m, area, 1)) {
        HostLog(0, "visible %ld %d", static_cast<long>(m.key), pellix::MessageVisible(m) ? 1 : 0);
    }
    return 0;
}
