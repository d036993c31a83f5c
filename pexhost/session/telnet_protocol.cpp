// telnet_protocol.cpp - the host's side of the telnet protocol over libtelnet (see
// telnet_protocol.h).
#include "pexhost/session/telnet_protocol.h"

#include <cstddef>

#include <libtelnet.h>

namespace session {
namespace {

constexpr char kCr = '\r';
constexpr size_t kLongestTerminalType = 40;

// What the host does and asks the client to do; every other option is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// The terminal type as the host keeps it: lower case, the characters a type name has.
std::string TypeName(const char *name) {
    std::string type;
    for (const char *c = name; *c != '\0' && type.size() < kLongestTerminalType; ++c) {
        char ch = *c;
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        const bool kept = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                          ch == '-' || ch == '+' || ch == '_';
        if (kept) type += ch;
    }
    return type;
}

}  // namespace

TelnetProtocol::TelnetProtocol() : telnet_(telnet_init(kOptions, OnEvent, 0, this)) {}

TelnetProtocol::~TelnetProtocol() {
    if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetProtocol::Open() {
    if (telnet_ == nullptr) {
        type_answered_ = size_answered_ = true;
        return;
    }
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
}

void TelnetProtocol::Receive(std::string_view bytes, std::string *data) {
    if (telnet_ == nullptr || bytes.empty()) return;
    data_ = data;
    telnet_recv(telnet_, bytes.data(), bytes.size());
    data_ = nullptr;
}

void TelnetProtocol::Send(std::string_view data) {
    if (telnet_ == nullptr || data.empty()) return;
    if (binary_out_) {
        telnet_send(telnet_, data.data(), data.size());
        return;
    }
    std::string text;
    text.reserve(data.size() + 8);
    for (size_t i = 0; i < data.size(); ++i) {
        text += data[i];
        if (data[i] == kCr && (i + 1 == data.size() || data[i + 1] != '\n')) text += '\0';
    }
    telnet_send(telnet_, text.data(), text.size());
}

void TelnetProtocol::OnEvent(telnet_t *, telnet_event_t *event, void *self) {
    static_cast<TelnetProtocol *>(self)->Handle(*event);
}

void TelnetProtocol::Data(std::string_view bytes) {
    if (data_ == nullptr) return;
    for (const char byte : bytes) {
        const bool second_of_enter = after_cr_ && (byte == '\0' || byte == '\n');
        after_cr_ = byte == kCr;
        if (mode_ == Mode::Keys && second_of_enter) continue;
        if (mode_ == Mode::Transfer && !binary_in_ && second_of_enter && byte == '\0') continue;
        *data_ += byte;
    }
}

void TelnetProtocol::Subnegotiation(const telnet_event_t &event) {
    if (event.sub.telopt != TELNET_TELOPT_NAWS) return;
    if (event.sub.size != 4) return;
    const auto *size = reinterpret_cast<const unsigned char *>(event.sub.buffer);
    columns_ = size[0] << 8 | size[1];
    rows_ = size[2] << 8 | size[3];
    size_answered_ = true;
}

void TelnetProtocol::Handle(const telnet_event_t &event) {
    switch (event.type) {
        case TELNET_EV_DATA:
            Data(std::string_view(event.data.buffer, event.data.size));
            break;
        case TELNET_EV_SEND:
            output_.append(event.data.buffer, event.data.size);
            break;
        case TELNET_EV_WILL:
            if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_in_ = true;
            break;
        case TELNET_EV_WONT:
            if (event.neg.telopt == TELNET_TELOPT_TTYPE) type_answered_ = true;
            if (event.neg.telopt == TELNET_TELOPT_NAWS) size_answered_ = true;
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_in_ = false;
            break;
        case TELNET_EV_DO:
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = true;
            if (event.neg.telopt == TELNET_TELOPT_ECHO) echo_refused_ = false;
            break;
        case TELNET_EV_DONT:
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = false;
            if (event.neg.telopt == TELNET_TELOPT_ECHO) echo_refused_ = true;
            break;
        case TELNET_EV_TTYPE:
            if (event.ttype.cmd == TELNET_TTYPE_IS && !type_answered_) {
                terminal_type_ = TypeName(event.ttype.name != nullptr ? event.ttype.name : "");
                type_answered_ = true;
            }
            break;
        case TELNET_EV_SUBNEGOTIATION:
            Subnegotiation(event);
            break;
        default:
            break;  // other commands (AYT, IP, BREAK, ...) and libtelnet's own warnings
    }
}

}  // namespace session
