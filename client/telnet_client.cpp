// telnet_client.cpp - the client's end of the telnet protocol (see telnet_client.h).
#include "client/telnet_client.h"

namespace client {
namespace {

// Plays the caller's side of a telnet connection as a state machine fed one byte at a time.
// Receive separates plain data from commands, logs each command, and passes option requests to
// Answer and finished subnegotiations to Subnegotiation; both append their replies to output_,
// which the owner sends and clears. The state lives in members, so a command may be split between
// two calls at any byte.
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                        kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
constexpr unsigned char kTtypeIs = 0, kTtypeSend = 1;

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const char *Name(unsigned char command) {
    switch (command) {
        case kWill: return "WILL";
        case kWont: return "WONT";
        case kDo: return "DO";
        case kDont: return "DONT";
        default: return "?";
    }
}

}  // namespace

TelnetClient::TelnetClient(TerminalAnswers answers) : answers_(std::move(answers)) {}

std::string TelnetClient::Escape(std::string_view data) {
    std::string out;
    for (char c : data) {
        out += c;
        // A single 0xFF would be read by the host as the start of a command.
        if (static_cast<unsigned char>(c) == kIac) out += c;
    }
    return out;
}

void TelnetClient::Receive(std::string_view bytes, std::string *data) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
            case State::Data:
                if (byte == kIac) {
                    // A null data drops the text, while commands are still logged and answered.
                    state_ = State::Iac;
                } else if (data != nullptr) {
                    *data += c;
                }
                break;
            case State::Iac:
                if (byte == kIac) {
                    if (data != nullptr) *data += c;
                    state_ = State::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    command_ = byte;
                    state_ = State::Option;
                } else if (byte == kSb) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    // Other commands have no option byte, so the next byte is data again.
                    commands_.push_back(byte == 241 ? "NOP" : std::to_string(byte));
                    state_ = State::Data;
                }
                break;
            case State::Option:
                Command(command_, byte);
                state_ = State::Data;
                break;
            case State::Sub:
                // This may be the end (IAC SE) or a doubled 0xFF; the next byte decides.
                if (byte == kIac) {
                    state_ = State::SubIac;
                } else {
                    sub_ += c;
                }
                break;
            case State::SubIac:
                if (byte == kSe) {
                    Subnegotiation();
                    state_ = State::Data;
                } else {
                    sub_ += c;  // IAC IAC inside: one 0xFF
                    state_ = State::Sub;
                }
                break;
        }
    }
}

void TelnetClient::Command(unsigned char command, unsigned char option) {
    commands_.push_back(std::string(Name(command)) + " " + std::to_string(option));
    // WONT and DONT are logged but get no reply.
    if (command == kWill || command == kDo) Answer(command, option);
}

void TelnetClient::Answer(unsigned char command, unsigned char option) {
    // WILL and DO are kept apart, so BINARY can be answered once in each direction. A repeated
    // request gets no second reply, which keeps the two ends from answering each other endlessly.
    bool &answered = answered_[command == kWill ? 0 : 1][option];
    if (answered || !answers_.answers) return;
    answered = true;
    if (command == kWill) {
        const bool take =
            option == kEcho || option == kSga || (option == kBinary && answers_.binary);
        output_ += Bytes({kIac, take ? kDo : kDont, option});
        return;
    }
    // Starts as a refusal: DO ECHO, for one, is answered WONT 1.
    bool will = false;
    if (option == kTtype) will = !answers_.type.empty();
    if (option == kNaws) will = answers_.columns > 0;
    if (option == kBinary) will = answers_.binary;
    output_ += Bytes({kIac, will ? kWill : kWont, option});
    // The size follows the WILL at once, without a further request from the host.
    if (option == kNaws && will) {
        std::string size = Bytes({kIac, kSb, kNaws});
        // Two bytes each, high byte first: 80 x 24 goes out as 0 80 0 24. A byte of 255 is
        // doubled, so 255 columns become 0 255 255.
        for (int value : {answers_.columns >> 8, answers_.columns & 0xFF, answers_.rows >> 8,
                          answers_.rows & 0xFF}) {
            size += static_cast<char>(value);
            if (value == kIac) size += static_cast<char>(kIac);
        }
        output_ += size + Bytes({kIac, kSe});
    }
}

void TelnetClient::Subnegotiation() {
    // Missing bytes read as 0, so an empty subnegotiation is logged as "SB 0 0".
    const unsigned char option = sub_.empty() ? 0 : static_cast<unsigned char>(sub_[0]);
    const unsigned char first = sub_.size() > 1 ? static_cast<unsigned char>(sub_[1]) : 0;
    commands_.push_back("SB " + std::to_string(option) + " " + std::to_string(first));
    // Only a request to send the type is answered: 24 1 brings IAC SB 24 0, the type's name, IAC
    // SE. Unlike the options, it is answered every time it is asked.
    if (option == kTtype && first == kTtypeSend && !answers_.type.empty() && answers_.answers) {
        output_ += Bytes({kIac, kSb, kTtype, kTtypeIs}) + answers_.type + Bytes({kIac, kSe});
    }
}

}  // namespace client
