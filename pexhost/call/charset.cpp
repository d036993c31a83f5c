// charset.cpp - the terminal types that take CP437 and send 0x7F for Delete (see charset.h).
#include "pexhost/call/charset.h"

namespace call {
namespace {

// Terminal types whose programs show CP437 bytes as they are: the DOS ANSI driver's types,
// the PC and SCO consoles, and the BBS terminal programs that name themselves.
constexpr std::string_view kCp437Types[] = {
    "ansi",   "ansi-bbs",  "ansi.sys", "ansi.sysk", "ansi-pc", "pcansi",
    "pc-ansi", "scoansi",  "syncterm", "cterm",     "netrunner",
};

bool Cp437Type(std::string_view terminal_type) {
    for (std::string_view type : kCp437Types) {
        if (type == terminal_type) return true;
    }
    return false;
}

}  // namespace

bool SendsCp437(config::Charset setting, std::string_view terminal_type) {
    switch (setting) {
        case config::Charset::Cp437: return true;
        case config::Charset::Utf8: return false;
        case config::Charset::ByTerminal: break;
    }
    return Cp437Type(terminal_type);
}

bool SendsDelete7f(config::Key7f setting, std::string_view terminal_type) {
    return config::Delete7f(setting, Cp437Type(terminal_type));
}

}  // namespace call
