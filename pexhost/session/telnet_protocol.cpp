// telnet_protocol.cpp - the host's side of the telnet protocol over libtelnet (see
// telnet_protocol.h).
#include "pexhost/session/telnet_protocol.h"

#include <cstddef>
#include <initializer_list>

#include <libtelnet.h>

namespace session {
namespace {

constexpr char kCr = '\r';
constexpr size_t kLongestTerminalType = 40;

// The options the host takes on its own side (WILL) and on the client's (DO); every other one
// is refused. libtelnet runs in proxy mode, which hands every negotiation over: its automatic
// negotiation reports no refusal of what the host asked for, and the host must know those.
constexpr unsigned char kOurOptions[] = {TELNET_TELOPT_ECHO, TELNET_TELOPT_SGA,
                                         TELNET_TELOPT_BINARY};
constexpr unsigned char kTheirOptions[] = {TELNET_TELOPT_BINARY, TELNET_TELOPT_SGA,
                                           TELNET_TELOPT_TTYPE, TELNET_TELOPT_NAWS};

template <size_t N>
bool Among(const unsigned char (&options)[N], unsigned char option) {
    for (unsigned char known : options) {
        if (known == option) return true;
    }
    return false;
}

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

TelnetProtocol::TelnetProtocol()
    : telnet_(telnet_init(nullptr, OnEvent, TELNET_FLAG_PROXY, this)) {}

TelnetProtocol::~TelnetProtocol() {
    if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetProtocol::Open() {
    if (telnet_ == nullptr) {
        type_answered_ = size_answered_ = true;
        return;
    }
    for (unsigned char option : kOurOptions) Offer(TELNET_WILL, option);
    Offer(TELNET_DO, TELNET_TELOPT_BINARY);
    Offer(TELNET_DO, TELNET_TELOPT_TTYPE);
    Offer(TELNET_DO, TELNET_TELOPT_NAWS);
}

void TelnetProtocol::Offer(unsigned char command, unsigned char option) {
    Side &side = command == TELNET_WILL ? ours_[option] : theirs_[option];
    if (side != Side::No) return;
    side = Side::Asked;
    telnet_negotiate(telnet_, command, option);
}

void TelnetProtocol::Receive(std::string_view bytes, std::string *data) {
    if (telnet_ == nullptr || bytes.empty()) return;
    data_ = data;
    std::string kept;
    kept.reserve(bytes.size());
    for (const char byte : bytes) {
        if (sub_ == Sub::Option) {
            // What came before the option byte may be the client's WILL of that option.
            Parse(kept);
            kept.clear();
        }
        FilterSubnegotiation(static_cast<unsigned char>(byte), &kept);
    }
    Parse(kept);
    data_ = nullptr;
}

void TelnetProtocol::Parse(std::string_view bytes) {
    if (!bytes.empty()) telnet_recv(telnet_, bytes.data(), bytes.size());
}

// A subnegotiation is for the host only when it asked for the option on the client's side;
// any other is dropped whole before libtelnet sees it (an unasked COMPRESS2 would have it
// inflate what follows).
bool TelnetProtocol::Heard(unsigned char option) const {
    return Among(kTheirOptions, option) && theirs_[option] != Side::No;
}

// Where a command byte after an IAC outside a subnegotiation leads (IAC SB is not kept yet: its
// option decides).
TelnetProtocol::Sub TelnetProtocol::AfterCommand(unsigned char byte) {
    if (byte == TELNET_SB) return Sub::Option;
    const bool negotiation = byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO ||
                             byte == TELNET_DONT;
    return negotiation ? Sub::Negotiation : Sub::Data;
}

// One byte through the watch for subnegotiations: what libtelnet is to parse goes to *kept.
// The watch follows libtelnet's reading byte for byte, so that libtelnet never begins a
// subnegotiation the watch did not see begin.
void TelnetProtocol::FilterSubnegotiation(unsigned char byte, std::string *kept) {
    constexpr unsigned char kIac = TELNET_IAC, kSb = TELNET_SB, kSe = TELNET_SE;
    const auto keep = [kept](std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes) *kept += static_cast<char>(b);
    };
    switch (sub_) {
        case Sub::Data:
            if (byte == kIac) {
                sub_ = Sub::Iac;
            } else {
                keep({byte});
            }
            return;
        case Sub::Iac:
            sub_ = AfterCommand(byte);
            if (sub_ != Sub::Option) keep({kIac, byte});
            return;
        case Sub::Negotiation:
            keep({byte});
            sub_ = Sub::Data;
            return;
        case Sub::Option:
            sub_dropped_ = !Heard(byte);
            if (!sub_dropped_) keep({kIac, kSb, byte});
            sub_ = Sub::Inside;
            return;
        case Sub::Inside:
            if (!sub_dropped_) keep({byte});
            if (byte == kIac) sub_ = Sub::InsideIac;
            return;
        case Sub::InsideIac:
            if (byte == kSe || byte == kIac) {
                if (!sub_dropped_) keep({byte});
                sub_ = byte == kSe ? Sub::Data : Sub::Inside;
                return;
            }
            // Any other command ends the subnegotiation and is read as a command: a kept one
            // is ended with its SE, so that IAC SB's option is watched as any other's.
            sub_ = AfterCommand(byte);
            if (sub_dropped_) {
                if (sub_ != Sub::Option) keep({kIac, byte});
            } else {
                keep({sub_ == Sub::Option ? kSe : byte});
            }
            return;
    }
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

// The client's WILL or WONT of an option on its side: agreed to, refused, or an answer to
// what the host asked (RFC 1143 in short: an option already in the state asked for gets no
// answer, so that two sides never answer each other for ever).
void TelnetProtocol::TheirSide(unsigned char option, bool will) {
    Side &side = theirs_[option];
    if (will && !Among(kTheirOptions, option)) {
        telnet_negotiate(telnet_, TELNET_DONT, option);
        return;
    }
    if (will) {
        if (side == Side::Yes) return;
        if (side == Side::No) telnet_negotiate(telnet_, TELNET_DO, option);
        side = Side::Yes;
        if (option == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
        if (option == TELNET_TELOPT_BINARY) binary_in_ = true;
        return;
    }
    if (side == Side::Yes) telnet_negotiate(telnet_, TELNET_DONT, option);
    side = Side::No;
    if (option == TELNET_TELOPT_TTYPE) type_answered_ = true;
    if (option == TELNET_TELOPT_NAWS) size_answered_ = true;
    if (option == TELNET_TELOPT_BINARY) binary_in_ = false;
}

// The client's DO or DONT of an option on the host's side.
void TelnetProtocol::OurSide(unsigned char option, bool do_it) {
    Side &side = ours_[option];
    if (do_it && !Among(kOurOptions, option)) {
        telnet_negotiate(telnet_, TELNET_WONT, option);
        return;
    }
    if (do_it) {
        if (side == Side::Yes) return;
        if (side == Side::No) telnet_negotiate(telnet_, TELNET_WILL, option);
        side = Side::Yes;
        if (option == TELNET_TELOPT_BINARY) binary_out_ = true;
        if (option == TELNET_TELOPT_ECHO) echo_refused_ = false;
        return;
    }
    if (side == Side::Yes) telnet_negotiate(telnet_, TELNET_WONT, option);
    side = Side::No;
    if (option == TELNET_TELOPT_BINARY) binary_out_ = false;
    if (option == TELNET_TELOPT_ECHO) echo_refused_ = true;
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
        case TELNET_EV_WONT:
            TheirSide(event.neg.telopt, event.type == TELNET_EV_WILL);
            break;
        case TELNET_EV_DO:
        case TELNET_EV_DONT:
            OurSide(event.neg.telopt, event.type == TELNET_EV_DO);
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
