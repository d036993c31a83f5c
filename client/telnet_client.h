// telnet_client.h - the client's end of the telnet protocol, as BBS callers' programs speak it,
// for the tests and the load benchmark: written apart from the host's own protocol code, so
// that a fault there cannot hide itself by being made twice.
//
// Pure: bytes in, bytes out. The client agrees to the host's ECHO and SUPPRESS-GO-AHEAD (and
// BINARY when it is to), gives its terminal type and window size when asked (or refuses them
// when it has none), and refuses every other option. Each option is answered once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace client {

struct TerminalAnswers {
    std::string type = "xterm";  // empty: refuses TERMINAL-TYPE
    int columns = 80;            // 0: refuses NAWS
    int rows = 24;
    bool binary = true;
    bool answers = true;  // false: a client that never answers the negotiation
};

class TelnetClient {
public:
    explicit TelnetClient(TerminalAnswers answers = {});

    // Bytes from the host: its data is appended to *data, the client's answers to output().
    void Receive(std::string_view bytes, std::string *data);
    // The bytes waiting to go to the host; whoever sends them clears them.
    std::string &output() { return output_; }
    // Every command the host sent, in order: "WILL 1", "DO 24", "SB 24 1" (the option and
    // the first byte of a subnegotiation), "NOP".
    const std::vector<std::string> &commands() const { return commands_; }

    // Data for the host with every 0xFF doubled.
    static std::string Escape(std::string_view data);

private:
    void Command(unsigned char command, unsigned char option);
    void Subnegotiation();
    void Answer(unsigned char command, unsigned char option);

    TerminalAnswers answers_;
    enum class State { Data, Iac, Option, Sub, SubIac } state_ = State::Data;
    unsigned char command_ = 0;
    std::string sub_;
    std::string output_;
    std::vector<std::string> commands_;
    bool answered_[2][256] = {};  // [0]: to WILL/WONT, [1]: to DO/DONT
};

}  // namespace client
