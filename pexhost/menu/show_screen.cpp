// show_screen.cpp - menu function 5: a text screen from the text screen directory.
//
// NAME.ANS, else NAME.ASC, read through the DOS file view in text mode (so a Ctrl-Z ends it and
// the description block some drawing tools put after it is not shown) and sent as CP437 with
// its line ends as CR LF. A missing screen shows nothing and is logged; a name with a path
// separator names no screen of the directory and is refused the same way. A Ctrl-A in a screen
// is the text screens' wait mark: what comes before it is shown, then the caller presses Enter.
#include <string>
#include <string_view>

#include "pexhost/menu/menu.h"
#include "pexhost/services/editors.h"

namespace menu {
namespace {

constexpr size_t kLargestScreen = 1 << 20;
constexpr char kWaitMark = '\x01';

bool ReadScreen(services::Host &host, const std::string &path, std::string *text) {
    std::string error;
    auto file = dosfs::Open(host.drives, path, "rt", &error);
    if (file == nullptr) return false;
    char buffer[4096];
    size_t got = 0;
    while (text->size() < kLargestScreen && (got = file->Read(buffer, 1, sizeof buffer)) > 0) {
        text->append(buffer, got);
    }
    file->Close();
    return true;
}

}  // namespace

void ShowScreen(services::Host &host, const char *data) {
    const std::string name = data;
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) {
        services::LogLine(host, 0, "Text screen '" + name + "' is not a screen name");
        return;
    }
    std::string text;
    const std::string base = host.system->screen_dir + name;
    if (!ReadScreen(host, base + ".ANS", &text) && !ReadScreen(host, base + ".ASC", &text)) {
        services::LogLine(host, 0, "Text screen " + name + " not found");
        return;
    }
    size_t start = 0;
    for (size_t mark = text.find(kWaitMark); mark != std::string::npos;
         mark = text.find(kWaitMark, start)) {
        services::SendScreen(host, std::string_view(text).substr(start, mark - start));
        services::WaitEnter(host);
        if (host.session->end_requested) return;
        start = mark + 1;
    }
    services::SendScreen(host, std::string_view(text).substr(start));
}

}  // namespace menu
