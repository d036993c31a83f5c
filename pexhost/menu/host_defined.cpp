// host_defined.cpp - menu function 23, the host-defined function: harmless, it only leaves a
// log line (and, like every menu function, its trace line).
#include <string>

#include "pexhost/menu/menu.h"

namespace menu {

void HostDefinedFunction(services::Host &host, const char *data) {
    services::LogLine(host, 0, LogName(PEX_MENU_HOST_DEFINED) + " " + data);
}

}  // namespace menu
