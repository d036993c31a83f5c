// Feeds any bytes to the telnet protocol as a caller's client could send them, in pieces of any
// size, in key mode and in transfer mode. The caller's data must never be more than what came,
// the protocol's answers never more than twice what came (each request gets at most one answer,
// a terminal type request at most two), the terminal type only the characters of a type name,
// and what the host sends must come back unchanged when its IAC doubling is undone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pexhost/session/telnet_protocol.h"

namespace {

constexpr size_t kOpeningBytes = 18;  // six offers of three bytes

void CheckReceive(std::string_view bytes, session::TelnetProtocol::Mode mode) {
    session::TelnetProtocol protocol;
    protocol.Open();
    protocol.output().clear();
    protocol.set_mode(mode);
    // The first byte of the input chooses the piece size.
    const size_t piece = bytes.empty() ? 1 : static_cast<uint8_t>(bytes.front()) % 17 + 1;
    std::string data;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        protocol.Receive(bytes.substr(at, piece), &data);
    }
    if (data.size() > bytes.size()) std::abort();
    if (protocol.output().size() > 2 * bytes.size() + kOpeningBytes) std::abort();
    for (char c : protocol.terminal_type()) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '+' || c == '_';
        if (!kept) std::abort();
    }
    if (protocol.terminal_type().size() > 40 || protocol.columns() > 65535) std::abort();
}

// Undoes the doubling of 0xFF (and, for a text-mode client, the NUL after a lone CR).
std::string AsTheClientReadsIt(const std::string &sent, bool binary) {
    std::string data;
    for (size_t i = 0; i < sent.size(); ++i) {
        data += sent[i];
        if (sent[i] == '\xff') {
            if (i + 1 >= sent.size() || sent[i + 1] != '\xff') std::abort();
            ++i;
        } else if (!binary && sent[i] == '\r' && i + 1 < sent.size() && sent[i + 1] == '\0') {
            ++i;
        }
    }
    return data;
}

void CheckSend(std::string_view bytes) {
    for (const bool binary : {true, false}) {
        session::TelnetProtocol protocol;
        if (binary) protocol.Receive(std::string("\xff\xfd\x00", 3), nullptr);  // DO BINARY
        protocol.output().clear();
        protocol.Send(bytes);
        if (AsTheClientReadsIt(protocol.output(), binary) != bytes) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    CheckReceive(bytes, session::TelnetProtocol::Mode::Keys);
    CheckReceive(bytes, session::TelnetProtocol::Mode::Transfer);
    CheckSend(bytes);
    return 0;
}
