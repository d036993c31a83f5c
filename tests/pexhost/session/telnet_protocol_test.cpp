// The telnet protocol as bytes in and bytes out: the opening offers, Enter in its forms, IAC
// escapes both ways, data of a transfer, the terminal type and the window size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pexhost/session/telnet_protocol.h"

namespace {

using session::TelnetProtocol;
using namespace std::string_literals;

// Feeds a TelnetProtocol the bytes a client would send and checks the two results apart: what
// output() holds for the client, and what Receive adds to the caller's data. The object remembers
// negotiated options, a CR or IAC at the end of a read and a half-read subnegotiation, so table
// rows each get a fresh one, and split reads go to the same one. Where a reply is compared exactly
// after Open or a negotiation, output() is cleared first, so that earlier bytes do not count.
constexpr char kIac = '\xff';
// The s suffix matters: option 0 is a NUL byte, and a plain literal turned into a std::string
// would stop before it and leave a two-byte command.
const std::string kWillBinary = "\xff\xfb\x00"s;
const std::string kDoBinary = "\xff\xfd\x00"s;
const std::string kWillTtype = "\xff\xfb\x18"s;
const std::string kWontTtype = "\xff\xfc\x18"s;
const std::string kWontNaws = "\xff\xfc\x1f"s;

// Gives IAC SB NAWS, the width and the height as two bytes each with the high one first, then IAC
// SE. For 300 columns the width bytes are 0x01 0x2C; for 255 they are 0x00 0xFF, and the doubling
// makes that 0x00 0xFF 0xFF.
std::string Naws(int columns, int rows) {
    std::string sub = "\xff\xfa\x1f"s;
    for (int value : {columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF}) {
        sub += static_cast<char>(value);
        if (value == 0xFF) sub += kIac;  // a size byte of 255 is doubled like any IAC
    }
    return sub + "\xff\xf0"s;
}

// The bytes after IAC SB are option 24, the terminal type, and 0 for IS. The name goes in without
// doubling, so it must hold no 0xFF.
std::string TypeIs(const std::string &name) { return "\xff\xfa\x18\x00"s + name + "\xff\xf0"s; }

// What the caller's data comes out as when the reads are these.
std::string DataOf(TelnetProtocol &protocol, const std::vector<std::string> &reads) {
    // One string takes the data of every read, so this relies on Receive appending. The protocol
    // is the caller's own and keeps its state from one read to the next.
    std::string data;
    for (const std::string &read : reads) protocol.Receive(read, &data);
    return data;
}

// Each offer is searched for on its own, so neither their order nor a further offer fails the
// test.
TEST(TelnetProtocol, OpensWithTheOffersBbsClientsExpect) {
    TelnetProtocol protocol;
    protocol.Open();
    const std::string &sent = protocol.output();
    const std::string offers[] = {"\xff\xfb\x01"s /* WILL ECHO */, "\xff\xfb\x03"s /* WILL SGA */,
                                  kWillBinary,           kDoBinary,
                                  "\xff\xfd\x18"s /* DO TTYPE */, "\xff\xfd\x1f"s /* DO NAWS */};
    for (const std::string &offer : offers) {
        EXPECT_NE(sent.find(offer), std::string::npos) << testing::PrintToString(offer);
    }
    EXPECT_FALSE(protocol.Answered());
}

// An empty answer means the protocol must stay silent.
struct AnswerCase {
    const char *name;
    std::string received;
    std::string answer;
};

// A request that confirms what Open offered changes nothing more and gets no reply, since replies
// to confirmations could go back and forth without end. DONT ECHO after DO ECHO does switch
// something off and is acknowledged, while DONT SGA only declines an offer that was not yet in
// force.
TEST(TelnetProtocol, AnswersEachRequestOnceAndRefusesWhatItDoesNotDo) {
    const AnswerCase cases[] = {
        {"DO ECHO, as asked: no answer", "\xff\xfd\x01"s, ""},
        {"DO ECHO twice: still none", "\xff\xfd\x01\xff\xfd\x01"s, ""},
        {"DO LINEMODE: WONT", "\xff\xfd\x22"s, "\xff\xfc\x22"s},
        {"WILL LINEMODE: DONT", "\xff\xfb\x22"s, "\xff\xfe\x22"s},
        {"WILL NAWS, as asked: no answer", "\xff\xfb\x1f"s, ""},
        {"WILL TTYPE twice: one SEND", kWillTtype + kWillTtype, "\xff\xfa\x18\x01\xff\xf0"s},
        {"DONT ECHO after DO ECHO: WONT", "\xff\xfd\x01\xff\xfe\x01"s, "\xff\xfc\x01"s},
        {"DONT SGA, asked only: no answer", "\xff\xfe\x03"s, ""},
    };
    for (const AnswerCase &c : cases) {
        TelnetProtocol protocol;
        protocol.Open();
        protocol.output().clear();
        // These rows carry negotiation without keys, so there is no string to take data.
        protocol.Receive(c.received, nullptr);
        EXPECT_EQ(protocol.output(), c.answer) << c.name;
    }
}

// Each element of reads goes to a Receive call of its own; data is what they give together.
struct KeyCase {
    const char *name;
    std::vector<std::string> reads;
    std::string data;
};

// A CR has to be remembered past the end of a read, so that the NUL or LF after it is swallowed
// when it comes later. In CR CR NUL the first CR stands alone and the second takes the NUL, which
// makes two Enters.
TEST(TelnetProtocol, EnterInEveryFormIsOneCrAndIacIacIsOneByte) {
    // Some literals are broken after \xff because a hex escape takes in every hex digit that
    // follows, and b is one.
    const KeyCase cases[] = {
        {"CR NUL", {"a\r\0b"s}, "a\rb"},
        {"CR LF", {"a\r\nb"}, "a\rb"},
        {"bare CR", {"a\rb"}, "a\rb"},
        {"two Enters", {"\r\0\r\0"s}, "\r\r"},
        {"CR CR NUL", {"\r\r\0"s}, "\r\r"},
        {"NUL after CR in the next read", {"a\r", "\0b"s}, "a\rb"},
        {"LF after CR in the next read", {"a\r", "\nb"}, "a\rb"},
        {"a lone LF stays", {"a\nb"}, "a\nb"},
        {"IAC IAC", {"a\xff\xff" "b"}, "a\xff" "b"},
        {"IAC IAC split", {"a\xff", "\xff" "b"}, "a\xff" "b"},
        {"IAC NOP and AYT are no data", {"a\xff\xf1" "b\xff\xf6"}, "ab"},
        {"a negotiation between keys", {"a" + kWillBinary + "b"}, "ab"},
    };
    for (const KeyCase &c : cases) {
        TelnetProtocol protocol;
        EXPECT_EQ(DataOf(protocol, c.reads), c.data) << c.name;
    }
}

TEST(TelnetProtocol, TransferDataPassesAsItCameFromABinaryClient) {
    TelnetProtocol binary;
    // The client may offer binary without having been asked: Open was not called here, and the
    // offer still takes effect.
    binary.Receive(kWillBinary, nullptr);
    ASSERT_TRUE(binary.binary_in());
    binary.set_mode(TelnetProtocol::Mode::Transfer);
    // In a transfer CR NUL and CR LF are file bytes and stay; the seven bytes become six because
    // IAC IAC is still one 0xFF.
    EXPECT_EQ(DataOf(binary, {"\x18\r\0\r\n\xff\xff"s}), "\x18\r\0\r\n\xff"s);

    TelnetProtocol text_mode;
    // Without binary the client must send a bare CR as CR NUL, so that NUL is removed. The LF
    // after the second CR belongs to the file, unlike in key input, where it would be swallowed.
    text_mode.set_mode(TelnetProtocol::Mode::Transfer);
    EXPECT_EQ(DataOf(text_mode, {"\r\0\r\nz"s}), "\r\r\nz") << "only the NUL of CR NUL goes";
}

// binary says whether the client has asked for binary output before data is sent.
struct SendCase {
    const char *name;
    bool binary;
    std::string data;
    std::string sent;
};

// In text mode a CR not followed by LF needs a NUL, even as the last byte of a Send: "a\rb\r" goes
// out with two NULs added.
TEST(TelnetProtocol, OutputDoublesIacAndKeepsCrAsTheClientReadsIt) {
    const SendCase cases[] = {
        {"0xFF doubled", true, "a\xff" "b\xff", "a\xff\xff" "b\xff\xff"},
        {"CP437 and UTF-8 bytes pass", true, "\xdb\xc3\xa4", "\xdb\xc3\xa4"},
        {"binary: a bare CR passes", true, "a\rb", "a\rb"},
        {"text mode: a bare CR goes as CR NUL", false, "a\rb\r", "a\r\0b\r\0"s},
        {"text mode: CR LF stays", false, "a\r\nb", "a\r\nb"},
        {"text mode: 0xFF doubled", false, "\xff", "\xff\xff"},
    };
    for (const SendCase &c : cases) {
        TelnetProtocol protocol;
        if (c.binary) protocol.Receive("\xff\xfd\x00"s, nullptr);  // DO BINARY
        ASSERT_EQ(protocol.binary_out(), c.binary) << c.name;
        // Drops the reply to DO BINARY, so that the comparison sees the bytes of Send alone.
        protocol.output().clear();
        protocol.Send(c.data);
        EXPECT_EQ(protocol.output(), c.sent) << c.name;
    }
}

TEST(TelnetProtocol, AskedForItsTypeTheClientGivesItsFirstOne) {
    TelnetProtocol protocol;
    protocol.Open();
    protocol.output().clear();
    protocol.Receive(kWillTtype, nullptr);
    EXPECT_EQ(protocol.output(), "\xff\xfa\x18\x01\xff\xf0"s) << "SB TERMINAL-TYPE SEND";
    std::string data;
    const std::string answer = TypeIs("XTERM-256color");
    // Six bytes are the four of the head and "XT", so the cut falls inside the name and the first
    // part must be kept until the next read.
    protocol.Receive(answer.substr(0, 6), &data);  // a subnegotiation split over two reads
    protocol.Receive(answer.substr(6) + Naws(132, 50), &data);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(protocol.terminal_type(), "xterm-256color");
    EXPECT_EQ(protocol.columns(), 132);
    EXPECT_EQ(protocol.rows(), 50);
    EXPECT_TRUE(protocol.Answered());
    protocol.Receive(TypeIs("vt100"), &data);
    EXPECT_EQ(protocol.terminal_type(), "xterm-256color") << "the first answer counts";
}

TEST(TelnetProtocol, TypeNamesKeepOnlyTheCharactersOfATypeName) {
    TelnetProtocol protocol;
    protocol.Open();
    // The blank, ESC, [ and ; are dropped and the letters made small, so "AN SI", ESC and "[2J;"
    // leave "ansi2j".
    protocol.Receive(kWillTtype + TypeIs("AN SI\x1b[2J;") + kWontNaws, nullptr);
    EXPECT_EQ(protocol.terminal_type(), "ansi2j");
}

TEST(TelnetProtocol, WindowSizesOf255AndMoreAndChangesAreRead) {
    TelnetProtocol protocol;
    protocol.Open();
    // The width arrives as 0x00 0xFF 0xFF; taken without undoing the doubling, it would shift the
    // height by a byte.
    protocol.Receive(Naws(255, 24), nullptr);
    EXPECT_EQ(protocol.columns(), 255);
    // A later size replaces the earlier one, unlike the terminal type, where the first answer
    // stays.
    protocol.Receive(Naws(300, 0xFF), nullptr);
    EXPECT_EQ(protocol.columns(), 300);
    EXPECT_EQ(protocol.rows(), 255);
    // Two bytes came where a size has four, so the 0x50 (80) is not taken and the 300 stays.
    protocol.Receive("\xff\xfa\x1f\x00\x50\xff\xf0"s, nullptr);  // too short: no size
    EXPECT_EQ(protocol.columns(), 300);
}

TEST(TelnetProtocol, SubnegotiationsTheHostDidNotAskForAreDroppedWhole) {
    // COMPRESS2 (86) was never agreed to: libtelnet would inflate what follows it (`deflated`,
    // 36 bytes of "AB" as zlib makes them, which libtelnet would hand on inflated).
    const std::string compress2 = "\xff\xfa\x56\xff\xf0"s;
    // None of these bytes is 0xFF or CR, so as keys they pass unchanged; getting them back as they
    // were shows that nothing was inflated.
    const std::string deflated = "\x78\xda\x73\x74\x72\x24\x08\x01\xaa\x82\x09\x37"s;
    const KeyCase cases[] = {
        {"COMPRESS2, then keys", {compress2 + "hello"}, "hello"},
        {"COMPRESS2 split in every place", {"a\xff", "\xfa", "\x56\xff", "\xf0" "b"}, "ab"},
        {"an unknown option with IAC IAC and IAC SE inside",
         {"a\xff\xfa\xc8x\xff\xffy\xff\xf0" "b"}, "ab"},
        {"the window size never asked for", {Naws(80, 24) + "c"}, "c"},
        // An IAC after WILL is its option, not the start of IAC SB.
        {"COMPRESS2 after a WILL of option 255", {"\xff\xfb\xff"s + compress2 + deflated},
         deflated},
        // IAC WILL inside a subnegotiation ends it, as libtelnet reads it.
        {"COMPRESS2 after a WILL that ended another subnegotiation",
         {"\xff\xfa\xc8x\xff\xfb\xff"s + compress2 + deflated}, deflated},
    };
    for (const KeyCase &c : cases) {
        TelnetProtocol protocol;
        EXPECT_EQ(DataOf(protocol, c.reads), c.data) << c.name;
        // The host did not ask for a size here, as Open was not called, so even the well-formed 80
        // by 24 must leave the columns at 0.
        EXPECT_EQ(protocol.columns(), 0) << c.name;
    }
    TelnetProtocol asked;
    // Open asks for the window size, so the same kind of subnegotiation now counts, while
    // COMPRESS2 is still dropped.
    asked.Open();
    EXPECT_EQ(DataOf(asked, {"\xff\xfb\x1f"s + Naws(100, 40) + compress2 + "ok"}), "ok");
    EXPECT_EQ(asked.columns(), 100) << "a WILL and its subnegotiation in one read";
    // IAC SB inside a subnegotiation ends it and begins another, as libtelnet reads it.
    TelnetProtocol typed;
    typed.Open();
    EXPECT_EQ(DataOf(typed, {"\xff\xfb\x18\xff\xfa\x18\x00xterm"s + compress2 + deflated}),
              deflated);
    EXPECT_EQ(typed.terminal_type(), "xterm") << "the subnegotiation it ended";
}

TEST(TelnetProtocol, AClientThatRefusesEverythingHasAnsweredWithNothing) {
    TelnetProtocol protocol;
    protocol.Open();
    // Nothing here answers the offers of binary or SGA, and Answered still turns true: refusals of
    // type and size settle it without waiting for those.
    protocol.Receive(kWontTtype + kWontNaws + "\xff\xfe\x01"s /* DONT ECHO */, nullptr);
    EXPECT_TRUE(protocol.Answered());
    EXPECT_TRUE(protocol.terminal_type().empty());
    EXPECT_EQ(protocol.columns(), 0);
    EXPECT_TRUE(protocol.echo_refused());
}

}  // namespace
