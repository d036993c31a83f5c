// upload_message.cpp - __UPLMSG: a plain text file the caller uploads becomes the text of a
// new message in his current area, through menu function 27's questions (menu.h,
// PostGivenText).
//
// His write access to the area is checked before he is asked for the file. The file comes as
// every upload does (menu/transfer.h). Its text is taken as UTF-8 when it says so (a byte order
// mark: it must be UTF-8 then) or when it is UTF-8 with characters beyond ASCII, else as CP437;
// a file with NUL bytes is no plain text. What it holds that CP437 lacks becomes '?'.
#include <fstream>
#include <iterator>

#include "pexhost/actions/actions.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/mail/caller_rules.h"
#include "pexhost/menu/menu.h"
#include "pexhost/menu/prompts.h"
#include "pexhost/menu/transfer.h"

namespace actions {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's bytes as a message text in CP437; false with *error when it is no plain text.
bool PlainText(std::string bytes, std::string *text, std::string *error) {
    if (bytes.find('\0') != std::string::npos) {
        *error = "The file is no plain text (it holds NUL bytes); nothing was posted.";
        return false;
    }
    const bool marked = std::string_view(bytes).starts_with(kByteOrderMark);
    if (marked) bytes.erase(0, kByteOrderMark.size());
    const size_t bad = codepage::FirstNotUtf8(bytes);
    if (marked && bad != std::string::npos) {
        *error = "The file says it is UTF-8, but byte " + std::to_string(bad + 4) +
                 " is not; nothing was posted.";
        return false;
    }
    const bool beyond_ascii =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    *text = (marked || (beyond_ascii && bad == std::string::npos)) ? codepage::Utf8ToCp437(bytes)
                                                                   : bytes;
    return true;
}

}  // namespace

void UploadMessage(services::Host &host, const std::vector<std::string> &) {
    const int number = host.user.current_area;
    const config::Area *area = config::FindArea(*host.system, number);
    session::Send(*host.session, menu::ScreenFrame(host.session->output, host.system->name,
                                                   "A message from a file"));
    if (area == nullptr || !mail::MayWrite(host.user, *area)) {
        menu::Tell(host, area == nullptr ? "  There is no message area " + std::to_string(number) +
                                               ".\n"
                                         : "  You may not write in " + area->name + ".\n");
        services::LogLine(host, 0, "A message from a file refused: no write access to area " +
                                       std::to_string(number));
        menu::WaitEnter(host);
        return;
    }
    menu::Tell(host, "  The text of your file becomes a new message in " + area->name + ".\n");
    const std::optional<std::filesystem::path> file = menu::ReceiveFromCaller(host, "message text");
    if (!file) {
        menu::WaitEnter(host);
        return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    menu::ClearUploads(host);
    std::string text, error;
    if (!PlainText(std::move(bytes), &text, &error)) {
        menu::Tell(host, "\n" + error + "\n");
        services::LogLine(host, 0, "A message from a file refused: not plain text");
        menu::WaitEnter(host);
        return;
    }
    menu::PostGivenText(host, number, text);
}

}  // namespace actions
