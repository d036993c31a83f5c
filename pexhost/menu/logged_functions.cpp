// logged_functions.cpp - menu functions 23 (host-defined), 27 (post a message) and 32
// (download). The host-defined function does nothing but leave a log line; posting and download
// are logged the same way until the message base and the transfer are connected.
#include <string>

#include "pexhost/menu/menu.h"

namespace menu {
namespace {

void LogCall(services::Host &host, int number, const char *data) {
    services::LogLine(host, 0, "Menu function " + std::to_string(number) + " " + data);
}

}  // namespace

void HostDefinedFunction(services::Host &host, const char *data) {
    LogCall(host, PEX_MENU_HOST_DEFINED, data);
}

void PostMessageFunction(services::Host &host, const char *data) {
    LogCall(host, PEX_MENU_POST_MESSAGE, data);
}

void DownloadFunction(services::Host &host, const char *data) {
    LogCall(host, PEX_MENU_DOWNLOAD, data);
}

}  // namespace menu
