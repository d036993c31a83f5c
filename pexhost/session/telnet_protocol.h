// telnet_protocol.h - the telnet protocol of a caller's connection, bytes in and bytes out;
// libtelnet parses and escapes (IAC sequences, subnegotiations), this owns the options: what
// the host offers, what it takes, what it refuses. No file descriptor is touched.
//
// Open() offers what BBS callers' clients expect:
//   WILL ECHO, WILL SUPPRESS-GO-AHEAD   the host echoes and keys come one at a time (a plain
//                                       telnet client leaves its line mode)
//   WILL BINARY, DO BINARY              8-bit both ways (CP437, UTF-8, a ZMODEM transfer)
//   DO TERMINAL-TYPE                    the client's first terminal type (SEND once it agrees)
//   DO NAWS                             the window size, now and whenever it changes
// Answered() is true once the terminal type and the window size have come or been refused.
//
// A subnegotiation of an option the host did not ask for on the client's side is dropped whole
// (IAC SB to IAC SE), never parsed: an unasked COMPRESS2 is no compression.
// Data from the caller (Receive) has the protocol taken out: IAC IAC is one 0xFF byte. In key
// mode Enter, which clients send as CR NUL or CR LF, is one CR (a CR at the end of a read and
// its NUL or LF in the next count the same). In transfer mode the bytes pass as they came,
// except that a client that does not send binary sends a CR as CR NUL, and the NUL goes.
// Data to the caller (Send) has every 0xFF doubled; to a client that did not agree to receive
// binary, a CR not followed by LF goes as CR NUL, as the protocol's text mode wants it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace session {

class TelnetProtocol {
public:
    enum class Mode : uint8_t { Keys, Transfer };

    TelnetProtocol();
    ~TelnetProtocol();
    TelnetProtocol(const TelnetProtocol &) = delete;
    TelnetProtocol &operator=(const TelnetProtocol &) = delete;

    // The opening offers, into output().
    void Open();
    // Bytes from the connection: the caller's data is appended to *data; the protocol's own
    // answers go into output().
    void Receive(std::string_view bytes, std::string *data);
    // Data for the caller's terminal, escaped into output().
    void Send(std::string_view data);
    // The bytes waiting to go to the connection; whoever sends them erases what went.
    std::string &output() { return output_; }

    void set_mode(Mode mode) { mode_ = mode; }
    bool Answered() const { return type_answered_ && size_answered_; }
    // The client's terminal type in lower case (letters, digits, ".", "-", "+", "_"); empty when
    // it gave none.
    const std::string &terminal_type() const { return terminal_type_; }
    // The window the client reported; 0 when it did not say.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool binary_in() const { return binary_in_; }
    bool binary_out() const { return binary_out_; }
    // The client refused to leave the echo to the host: it shows what is typed itself.
    bool echo_refused() const { return echo_refused_; }

private:
    // Where an option stands on one side: off, asked for by the host, on.
    enum class Side : uint8_t { No, Asked, Yes };

    void Offer(unsigned char command, unsigned char option);
    void TheirSide(unsigned char option, bool will);
    void OurSide(unsigned char option, bool do_it);
    static void OnEvent(telnet_t *telnet, telnet_event_t *event, void *self);
    void Handle(const telnet_event_t &event);
    void Data(std::string_view bytes);
    void Subnegotiation(const telnet_event_t &event);
    void Parse(std::string_view bytes);
    bool Heard(unsigned char option) const;
    void FilterSubnegotiation(unsigned char byte, std::string *kept);

    // Where the received bytes stand towards a subnegotiation, as libtelnet reads them: data,
    // after an IAC, after IAC WILL/WONT/DO/DONT (the option comes next, whatever byte it is),
    // after IAC SB (its option comes next), inside one, after an IAC inside one.
    enum class Sub : uint8_t { Data, Iac, Negotiation, Option, Inside, InsideIac };
    static Sub AfterCommand(unsigned char byte);

    telnet_t *telnet_ = nullptr;
    std::string output_;
    std::string *data_ = nullptr;  // where Receive puts data while it runs
    Mode mode_ = Mode::Keys;
    Side ours_[256] = {};
    Side theirs_[256] = {};
    Sub sub_ = Sub::Data;
    bool sub_dropped_ = false;  // the subnegotiation under way is not parsed
    bool after_cr_ = false;  // the last data byte was a CR
    bool type_answered_ = false;
    bool size_answered_ = false;
    bool binary_in_ = false;
    bool binary_out_ = false;
    bool echo_refused_ = false;
    std::string terminal_type_;
    int columns_ = 0;
    int rows_ = 0;
};

}  // namespace session
