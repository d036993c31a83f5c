// rules_test.cpp - the news door's rules in this process: Message-IDs from MSGIDs and back,
// group patterns, encoded words and transfer encodings, article ranges, newsgroup names and
// the description's news settings.
#include <gtest/gtest.h>

#include "pexhost/config/description.h"
#include "pexhost/nntp/message_id.h"
#include "pexhost/nntp/mime.h"
#include "pexhost/nntp/ranges.h"
#include "pexhost/nntp/wildmat.h"
#include "tests/harness/harness.h"

namespace {

// Calls the news door's parsing and writing functions directly, with no server or connection,
// mostly through tables that pair an input with its expected result. Where a function has an
// inverse, as with Message-IDs and encoded words, the result is also read back and compared with
// the start. Board() parses the harness's default description; its address 2:280/1 appears in the
// ids the board makes itself. The last tests feed the parser extra sections and look at the
// newsgroup names or the first error that come back.
config::System Board() {
    const config::LoadResult loaded = config::ParseSystem("/tmp", harness::DefaultSystemIni());
    EXPECT_TRUE(loaded.system.has_value());
    return *loaded.system;
}

TEST(MessageIds, AreMadeFromTheMsgidAndGiveItBack) {
    const config::System board = Board();
    // The MSGID is split at its last blank: the serial goes before the @ and the rest after it, so
    // "some place 1" gives <1@some%20place>. Colons, dots, blanks, the percent sign and bytes
    // outside printable ASCII are written as % and two capital hex digits, while the slash stays.
    // The serial keeps its case.
    const struct {
        const char *msgid;
        const char *id;
    } cases[] = {
        {"2:280/1 6b3987dd", "<6b3987dd@2%3A280/1>"},
        {"2:280/1.5@fidonet 0000ABCD", "<0000ABCD@2%3A280/1%2E5%40fidonet>"},
        {"<abc@example.org> 12345678", "<12345678@%3Cabc%40example%2Eorg%3E>"},
        {"some place 1", "<1@some%20place>"},
        {"bytes \x01\xFF% 9", "<9@bytes%20%01%FF%25>"},
    };
    for (const auto &c : cases) {
        const std::string id = nntp::MessageIdOfMsgid(board, c.msgid);
        EXPECT_EQ(id, c.id) << c.msgid;
        EXPECT_TRUE(nntp::LooksLikeMessageId(id)) << id;
        // The escaping loses nothing, so the exact MSGID has to come back, odd bytes included.
        const nntp::IdTarget target = nntp::ParseMessageId(id);
        EXPECT_EQ(target.kind, nntp::IdTarget::Kind::Msgid) << id;
        EXPECT_EQ(target.msgid, c.msgid) << id;
    }
}

TEST(MessageIds, OddMsgidsAndMessagesWithoutOneGetTheBoardsOwn) {
    const config::System board = Board();
    // Without a blank there is no serial to split off, so the id is "h.", 16 characters of hash
    // and the board's own address.
    const std::string hashed = nntp::MessageIdOfMsgid(board, "no-blank-at-all");
    EXPECT_TRUE(hashed.starts_with("<h.")) << hashed;
    EXPECT_TRUE(hashed.ends_with("@2%3A280/1>")) << hashed;
    EXPECT_EQ(hashed.size(), std::string("<h.0123456789abcdef@2%3A280/1>").size());
    // A hash cannot be turned back into the MSGID, so such an id gets a kind of its own and not
    // Msgid.
    EXPECT_EQ(nntp::ParseMessageId(hashed).kind, nntp::IdTarget::Kind::Compare);
    // Written out, this MSGID would make too long an id, so it is hashed too. The second text
    // differs by one "a" more and must get another id.
    const std::string long_id = nntp::MessageIdOfMsgid(board, std::string(300, 'a') + " 1");
    EXPECT_TRUE(long_id.starts_with("<h.")) << long_id;
    EXPECT_NE(long_id, nntp::MessageIdOfMsgid(board, std::string(301, 'a') + " 1"));

    config::Area area;
    area.number = 12;
    // The message has no MSGID, so its id is built from the area number, the message number and
    // the date in hex. ParseMessageId gives the three back.
    msgbase::Message message;
    message.number = 345;
    message.date_written = 0x6b3987dd;
    const std::string own = nntp::MessageId(board, area, message);
    EXPECT_EQ(own, "<msg.12.345.6b3987dd@2%3A280/1>");
    const nntp::IdTarget target = nntp::ParseMessageId(own);
    EXPECT_EQ(target.kind, nntp::IdTarget::Kind::Board);
    EXPECT_EQ(target.area, 12);
    EXPECT_EQ(target.number, 345u);
    EXPECT_EQ(target.date_written, 0x6b3987ddu);
}

TEST(MessageIds, TextsThatAreNoneOfTheBoardsNameNothing) {
    // One MSGID must have one spelling as an id, so lower-case hex (%3a), an escape that is not
    // needed (%41 for A), a cut-off escape (%4) and a bare dot are refused. The msg form needs
    // three numbers: "msg.1.2" has too few and "msg.x.2.3" has a letter in place of one.
    for (const char *text : {"", "<>", "<a>", "<@b>", "<a@>", "a@b", "<a b@c>", "<a@b>>",
                             "<msg.1.2@b>", "<msg.x.2.3@b>", "<%3a@b>", "<%41@b>", "<a%4@b>",
                             "<a.b@c>"}) {
        EXPECT_EQ(nntp::ParseMessageId(text).kind, nntp::IdTarget::Kind::None) << text;
    }
    // This one is well formed but 254 characters long; the protocol allows a Message-ID 250.
    EXPECT_FALSE(nntp::LooksLikeMessageId("<" + std::string(250, 'a') + "@b>"));
}

TEST(Wildmats, TheLastPatternThatMatchesDecides) {
    // Order matters: "harbour.*,!harbour.chat" shuts the group out, while the same two patterns
    // the other way round let it in. A name that no pattern matches is out, so a lone "!*" or an
    // empty list matches nothing. "?" takes one character, even when it is two bytes of UTF-8. The
    // row with many stars has no "b" to find and must still come to an end.
    const struct {
        const char *wildmat;
        const char *name;
        bool matches;
    } cases[] = {
        {"*", "harbour.chat", true},
        {"harbour.*", "harbour.chat", true},
        {"harbour.*", "harbour", false},
        {"*.chat", "harbour.chat", true},
        {"h?rbour.chat", "harbour.chat", true},
        {"h?rbour.chat", "hrbour.chat", false},
        {"harbour.*,!harbour.chat", "harbour.chat", false},
        {"!harbour.chat,harbour.*", "harbour.chat", true},
        {"!*", "harbour.chat", false},
        {"ham.echo,board.*", "board.lobby", true},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"?", "\xC3\xA4", true},
        {"", "harbour.chat", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(nntp::WildmatMatches(c.wildmat, c.name), c.matches) << c.wildmat << " " << c.name;
    }
}

TEST(EncodedWords, HeaderTextsOutsideAsciiAreWrittenAndReadBack) {
    EXPECT_EQ(nntp::HeaderText("Tide tables"), "Tide tables");
    EXPECT_EQ(nntp::HeaderText("Gr\xC3\xBC\xC3\x9F" "e"), "=?UTF-8?B?R3LDvMOfZQ==?=");
    // This is pure ASCII, but it is encoded all the same, because a reader would take the "=?" for
    // the start of an encoded word.
    EXPECT_EQ(nntp::HeaderText("a =?x?= b"), "=?UTF-8?B?YSA9P3g/PSBi?=");
    EXPECT_EQ(nntp::DisplayName("Ann \"the\" Able"), "\"Ann \\\"the\\\" Able\"");
    // A long text: words of at most 64 characters, split between characters, folded.
    std::string snow;
    // Three bytes for each snowman, 90 in all. An encoded word spends 12 of its 64 characters on
    // its frame, and the other 52 hold 39 bytes or 13 snowmen, so the words carry 13, 13 and 4.
    for (int i = 0; i < 30; ++i) snow += "\xE2\x98\x83";
    const std::string written = nntp::HeaderText(snow);
    size_t words = 0;
    for (size_t at = 0; at < written.size();) {
        // Words are parted by CR LF and a blank, hence the step of 3. After the last word find()
        // gives npos, which min() brings down to the length, and that ends the loop.
        const size_t end = std::min(written.find("\r\n ", at), written.size());
        EXPECT_LE(end - at, 64u);
        ++words;
        at = end == written.size() ? end : end + 3;
    }
    EXPECT_EQ(words, 3u);
    EXPECT_EQ(nntp::DecodedHeaderText(written), snow);
    // The blank between two neighbouring encoded words is no part of the text, so folded and
    // unfolded forms decode alike.
    EXPECT_EQ(nntp::DecodedHeaderText(nntp::Unfolded(written)), snow);
}

TEST(EncodedWords, ReadFromNewsreadersInEitherEncoding) {
    // In Q encoding an underscore is a blank. The blank between two encoded words vanishes, but
    // ordinary text between them keeps its blanks. A language tag after the charset is ignored. A
    // word with an unknown charset or encoding, broken base64 or no end stays as it was written.
    const struct {
        const char *written;
        const char *text;
    } cases[] = {
        {"plain text", "plain text"},
        {"=?utf-8?q?Caf=C3=A9_au_lait?=", "Caf\xC3\xA9 au lait"},
        {"=?ISO-8859-1?Q?K=F6ln?= =?iso-8859-1?b?5g==?=", "K\xC3\xB6ln\xC3\xA6"},
        {"Re: =?UTF-8?B?R3LDvMOfZQ==?= again", "Re: Gr\xC3\xBC\xC3\x9F" "e again"},
        {"=?UTF-8*en?Q?x?=", "x"},
        {"=?koi8-r?Q?=E1?=", "=?koi8-r?Q?=E1?="},
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"=?UTF-8?B?@@@?=", "=?UTF-8?B?@@@?="},
        {"unended =?UTF-8?Q?abc", "unended =?UTF-8?Q?abc"},
        {"=?UTF-8?Q?a?= b =?UTF-8?Q?c?=", "a b c"},
    };
    for (const auto &c : cases) EXPECT_EQ(nntp::DecodedHeaderText(c.written), c.text) << c.written;
}

TEST(TransferEncodings, AreUndone) {
    std::string out;
    // "=" at a line end joins the lines, with LF or CR LF, and also at the end of the text with a
    // blank behind it. "=4x" is no hex pair and stays as it is.
    nntp::DecodeQuotedPrintable("a=3Db=\nc =\r\nd=41=4x= ", &out);
    EXPECT_EQ(out, "a=bc dA=4x");
    // The line break inside the base64 is skipped, and the result replaces what `out` held before.
    EXPECT_TRUE(nntp::DecodeBase64("SGVs\nbG8=", &out));
    EXPECT_EQ(out, "Hello");
    EXPECT_FALSE(nntp::DecodeBase64("!!!", &out));
}

TEST(Ranges, AreReadAsTheProtocolWritesThem) {
    // An open end reads as UINT32_MAX. "9-5" is accepted and kept in that order, not swapped.
    // Eleven digits are too big for 32 bits and are cut down to UINT32_MAX, but seventeen are
    // refused, since the protocol allows an article number 16.
    const struct {
        const char *text;
        bool ok;
        uint32_t low, high;
    } cases[] = {
        {"5", true, 5, 5},
        {"5-", true, 5, UINT32_MAX},
        {"5-9", true, 5, 9},
        {"9-5", true, 9, 5},
        {"0", true, 0, 0},
        {"99999999999", true, UINT32_MAX, UINT32_MAX},
        {"", false, 0, 0},
        {"-5", false, 0, 0},
        {"5-x", false, 0, 0},
        {"1 2", false, 0, 0},
        {"12345678901234567", false, 0, 0},
    };
    for (const auto &c : cases) {
        nntp::Range range;
        EXPECT_EQ(nntp::ParseRange(c.text, &range), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(range.low, c.low) << c.text;
        EXPECT_EQ(range.high, c.high) << c.text;
    }
}

TEST(Newsgroups, AreNamedByTheDescriptionOrFromTheArea) {
    // An echo tag wins over the name. Otherwise letters become lower case, runs of blanks and dots
    // become one dot, none is left at either end, and apostrophes and bytes outside ASCII are
    // dropped. When nothing remains, the area's number makes the name, as in area.7.
    const struct {
        const char *name, *tag, *group;
    } cases[] = {
        {"Saltmarsh General", "", "saltmarsh.general"},
        {"Newcomers' Lounge", "", "newcomers.lounge"},
        {"Vintage PC Echo", "VINTAGE.PC", "vintage.pc"},
        {"  Odd...  Spacing ", "", "odd.spacing"},
        {"J\x94rg's C+ Corner", "", "jrgs.c+.corner"},
        {"\x94\x81", "", "area.7"},
    };
    for (const auto &c : cases) {
        config::Area area;
        area.number = 7;
        area.name = c.name;
        area.echo_tag = c.tag;
        EXPECT_EQ(config::DefaultNewsgroup(area), c.group) << c.name;
        // Derived names have to pass the same check as those written in the description.
        EXPECT_TRUE(config::IsNewsgroupName(config::DefaultNewsgroup(area)));
    }
    for (const char *bad : {"", ".a", "a.", "a..b", "A.b", "a b", "a*b", "a,b", "g\xC3\xA4"}) {
        EXPECT_FALSE(config::IsNewsgroupName(bad)) << bad;
    }
}

TEST(Newsgroups, TheDescriptionsSettingsAreChecked) {
    // Areas 1 and 2 both derive "chat", and area 3 claims that name outright. It comes last, so
    // the derived names can only be settled once the areas have been read.
    const std::string areas =
        "[area 1]\nname = Chat\njam = a1\n"
        "[area 2]\nname = Chat\njam = a2\n"
        "[area 3]\nname = Other\njam = a3\nnewsgroup = chat\n";
    const config::LoadResult loaded =
        config::ParseSystem("/tmp", harness::DefaultSystemIni() + areas);
    ASSERT_TRUE(loaded.system) << (loaded.errors.empty() ? "" : loaded.errors.front());
    // The name the description gives wins; defaults that meet another get their number.
    EXPECT_EQ(loaded.system->areas[0].newsgroup, "chat.1");
    EXPECT_EQ(loaded.system->areas[1].newsgroup, "chat.2");
    EXPECT_EQ(loaded.system->areas[2].newsgroup, "chat");
    // Each text adds its fault to a description that is otherwise good, and `error` must be part
    // of the first error reported.
    const struct {
        const char *text;
        const char *error;
    } faults[] = {
        {"[area 1]\nname = A\njam = a\nnewsgroup = Bad Name\n", "is no newsgroup name"},
        {"[area 1]\nname = A\njam = a\nnewsgroup = x\n[area 2]\nname = B\njam = b\nnewsgroup = x\n",
         "'newsgroup' = 'x' is area 1's newsgroup already"},
        {"[news]\nguest_areas = 1, 9\n[area 1]\nname = A\njam = a\n",
         "'guest_areas' names area 9, which is not defined"},
        {"[news]\nguest_areas = one\n", "is not an area number"},
        {"[news]\nlastread = maybe\n", "yes or no"},
        {"[news]\npath_host = bad host!\n", "a host name of letters"},
        {"[news]\nidle_seconds = 0\n", "out of range"},
        {"[serve]\nnntp = nowhere\n", "is not HOST:PORT"},
    };
    for (const auto &fault : faults) {
        const config::LoadResult result =
            config::ParseSystem("/tmp", harness::DefaultSystemIni() + fault.text);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_FALSE(result.errors.empty()) << fault.text;
        EXPECT_NE(result.errors.front().find(fault.error), std::string::npos)
            << result.errors.front();
    }
}

}  // namespace
