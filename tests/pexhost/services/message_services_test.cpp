// The message services as a plug-in calls them (MSGTEST.PEX, headless): walks in both
// directions over deleted messages and gaps, reads by key, texts, MSGTMP, areas, deletes the
// host refuses whatever the plug-in did, INI values through the DOS view, damaged and replaced
// bases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "abi/pex_slots.h"
#include "pexhost/config/description.h"
#include "pexhost/services/host.h"
#include "pexhost/session/played.h"
#include "tests/harness/message_system.h"

namespace message_test {
namespace {

namespace fs = std::filesystem;

std::string Logged(const harness::RunResult &run, size_t index) {
    const std::vector<std::string> logs = run.Logs();
    // A missing line gives a text that matches no expected answer, so the comparison fails with a
    // readable message instead of reading past the vector.
    return index < logs.size() ? logs[index] : "(no log line " + std::to_string(index) + ")";
}

// The log lines that start with `prefix` (the plug-in's answers among the host's own lines).
std::vector<std::string> Answers(const harness::RunResult &run, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : run.Logs()) {
        // rfind with position 0 looks at the line's start only, so a host line that merely
        // contains the prefix is not taken.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

class MessageServices : public ::testing::Test {
protected:
    // Each test gets a system of its own with an empty area 1, which is why the first message a
    // test posts there has the key 1.
    MessageServices() {
        system_.AddArea(1, "General");
        system_.AddCaller("Ann Able");
        system_.AddCaller("Bob Brown", 10, "Bobby");
    }
    MessageSystem system_;
};

TEST_F(MessageServices, WalksPassOverDeletedMessagesInBothDirections) {
    for (int i = 1; i <= 8; ++i) {
        std::string subject = "S";
        subject += std::to_string(i);
        system_.Post(1, "Ann Able", "All", subject);
    }
    // One deleted message in the middle of each half and the last one, so 1, 2, 4, 5 and 7 remain
    // and the downward walk has to step over its very first candidate.
    system_.Delete(1, 3);
    system_.Delete(1, 6);
    system_.Delete(1, 8);
    // The start itself is not part of the walk: from 3 upward comes 4, from 6 downward comes 5. It
    // may be a deleted number, 0, a negative one or one far above the last, and a downward walk
    // from 0 finds nothing.
    const struct {
        const char *direction, *start, *walk;
    } rows[] = {
        {"1", "0", "walk 1 2 4 5 7"},         {"-1", "30000", "walk 7 5 4 2 1"},
        {"1", "3", "walk 4 5 7"},             {"1", "6", "walk 7"},
        {"-1", "6", "walk 5 4 2 1"},          {"-1", "3", "walk 2 1"},
        {"1", "8", "walk"},                   {"-1", "0", "walk"},
        {"1", "-5", "walk 1 2 4 5 7"},
    };
    for (const auto &row : rows) {
        const harness::RunResult run = system_.Run({"walk", "1", row.direction, row.start});
        EXPECT_EQ(Logged(run, 0), row.walk) << row.direction << " from " << row.start;
    }
}

TEST_F(MessageServices, NumbersStartWhereTheBaseStarts) {
    system_.AddArea(2, "Renumbered");
    // The base then holds 500, 501 and 502. With 500 deleted, an upward step from 0 has to cross
    // the empty numbers and the deleted message to reach 501.
    system_.SetFirstNumber(2, 500);
    for (int i = 0; i < 3; ++i) system_.Post(2, "Ann Able", "All", "S");
    system_.Delete(2, 500);
    const harness::RunResult run =
        system_.Run({"walk", "2", "1", "0", "+", "walk", "2", "-1", "499", "+", "next", "2", "1",
                     "0", "+", "next", "2", "-1", "0", "+", "next", "2", "1", "502"});
    // In one run the words between two "+" are one command, and each command logs its answer in
    // turn. Downward from 499 or 0 and upward from 502 lie outside the base, so these answers are
    // empty or none.
    EXPECT_EQ(run.Logs(), (std::vector<std::string>{"walk 501 502", "walk", "next 501",
                                                    "next none", "next none", "done"}));
}

TEST_F(MessageServices, ReadByKeyFindsNoDeletedOrMissingMessage) {
    system_.Post(1, "Ann Able", "Bob Brown", "First");
    system_.Post(1, "Bob Brown", "Ann Able", "Second");
    system_.Delete(1, 1);
    // After the one live message come a deleted key, one past the last, 0, -1 and an area that
    // does not exist. All five get the same answer, so a plug-in cannot tell these cases apart.
    const harness::RunResult run = system_.Run({"read", "1", "2", "+", "read", "1", "1", "+",
                                                "read", "1", "3", "+", "read", "1", "0", "+",
                                                "read", "1", "-1", "+", "read", "9", "2"});
    EXPECT_EQ(run.Logs(),
              (std::vector<std::string>{
                  "read 2 from=\"Bob Brown\" to=\"Ann Able\" subject=\"Second\"", "read none",
                  "read none", "read none", "read none", "read none", "done"}));
}

TEST_F(MessageServices, RecordAsThePlugInSeesIt) {
    msgbase::NewMessage m;
    m.from = "Ann Able";
    m.to = "Bob Brown";
    m.subject = "Netmail";
    m.date_written = 1729496525;  // 2024-10-21 07:42:05 as written
    m.attributes = jam::kLocal | jam::kPrivate | jam::kTypeNet;
    m.orig = {2, 280, 1, 7};
    m.dest = {1, 100, 200, 0};
    m.text = "hi\n";
    system_.Post(1, m);
    // Posted again as a reply to the first. The test never sets reply_first, yet record 1 must
    // show 2 there: posting the reply is what links the two.
    m.reply_to = 1;
    system_.Post(1, m);
    const harness::RunResult run = system_.Run({"record", "1", "1", "+", "record", "1", "2"});
    EXPECT_EQ(Logged(run, 0),
              "record number=1 key=1 attributes=1005 date=21.10.124 time=07:42:05 "
              "from=2:280/1.7 to=1:100/200.0 reply_to=0 reply_first=2 reply_next=0 area=1");
    // The second record differs in its number, key and reply links; in both, the year 124 is
    // counted from 1900.
    EXPECT_EQ(Logged(run, 1),
              "record number=2 key=2 attributes=1005 date=21.10.124 time=07:42:05 "
              "from=2:280/1.7 to=1:100/200.0 reply_to=1 reply_first=0 reply_next=0 area=1");
}

TEST_F(MessageServices, MessageTextIsCrLfLinesWithoutKludges) {
    msgbase::NewMessage m;
    m.from = "Ann Able";
    m.to = "All";
    m.subject = "Lines";
    // The two lines that start with 0x01 are left out, while the empty line stays.
    m.text = "\x01" "FOO: bar\nfirst line\n\nthird \x81" "ber\n\x01" "SEEN-BY: 1/1\n";
    system_.Post(1, m);
    const harness::RunResult run = system_.Run({"msgtmp", "1", "1", "+", "file", "MSGTMP"});
    EXPECT_TRUE(run.Logged("msgtmp 1"));
    // 12 bytes for the first line, 2 for the empty one and 12 for the third make 26. The stored
    // 0x81 is the ü of CP437 and one byte in the file, though the log writes it in UTF-8.
    EXPECT_TRUE(run.Logged("file 26 \"first line\\r\\n\\r\\nthird \u00fcber\\r\\n\""))
        << run.log;
    EXPECT_FALSE(system_.fixture().Exists("C:\\MSGTMP")) << "the call's work files are cleared";
}

TEST_F(MessageServices, MessageTextOfAnotherNodeGoesToItsOwnDirectory) {
    system_.Post(1, "Ann Able", "All", "Node two");
    harness::RunOptions options;
    options.command = {"msgtest", "msgtmp", "1", "1", "+", "file", "C:\\MSGTMP"};
    options.node = 2;
    // The node is set both for the harness and on the host's own command line; a change to one
    // needs the same change to the other.
    options.host_options = {"--node", "2"};
    const harness::RunResult run = system_.fixture().Run(options);
    // Post without a text stores one made from the subject: "Text of Node two" is 16 bytes, and CR
    // LF makes 18.
    EXPECT_TRUE(run.Logged("file 18 \"Text of Node two\\r\\n\"")) << run.log;
    EXPECT_FALSE(system_.fixture().Exists("C:\\MSGTMP", 1));
}

TEST_F(MessageServices, MissingMessageLeavesNoOldText) {
    system_.Post(1, "Ann Able", "All", "Kept");
    system_.Delete(1, 1);
    // A file left from before the call. The failing msgtmp has to empty it, or a plug-in that
    // ignores the 0 would show this text as the message's.
    system_.fixture().WriteFile("C:\\MSGTMP", "an old text\r\n");
    const harness::RunResult run = system_.Run({"msgtmp", "1", "1", "+", "file", "MSGTMP"});
    EXPECT_TRUE(run.Logged("msgtmp 0"));
    EXPECT_TRUE(run.Logged("file 0 \"\"")) << run.log;
}

TEST_F(MessageServices, ReadMessageTextEndsLinesInCrAndIsCutWithItsTerminator) {
    msgbase::NewMessage m;
    m.from = "Ann Able";
    m.to = "All";
    m.subject = "Short";
    m.text = "ab\ncd\n";
    system_.Post(1, m);
    // The size counts the final NUL: 4 leaves room for "ab" and its CR, and 1 for the NUL alone. A
    // cut text still answers 1, since the message was found.
    const struct {
        const char *size, *logged;
    } rows[] = {
        {"100", "text 1 \"ab\\rcd\\r\" fits"},
        {"4", "text 1 \"ab\\r\" fits"},
        {"1", "text 1 \"\" fits"},
    };
    for (const auto &row : rows) {
        const harness::RunResult run = system_.Run({"text", "1", "1", row.size});
        EXPECT_EQ(Logged(run, 0), row.logged) << row.size;
    }
    // A message that does not exist answers 0 and leaves an empty string in the buffer.
    EXPECT_EQ(Logged(system_.Run({"text", "1", "7", "100"}), 0), "text 0 \"\" fits");
}

// Slot 184 through the host's own table, as a plug-in's call reaches it: the first piece of
// the text of slot 254, 1 when found.
TEST_F(MessageServices, TheTextSlotGivesTheTextsFirstPiece) {
    system_.Post(1, "Ann Able", "All", "Short");
    const config::LoadResult loaded = config::LoadSystem(system_.fixture().root());
    ASSERT_TRUE(loaded.system);
    session::Session caller;
    session::PlayedBackend backend({});
    caller.backend = &backend;
    services::Host host;
    // The system and the session are set before InstallHost, and the slot is taken from the table
    // only afterwards.
    host.system = &*loaded.system;
    host.session = &caller;
    services::InstallHost(&host);
    const auto text = reinterpret_cast<PexFnReadMessageText>(
        host.table.slot[PEX_SLOT_READ_MESSAGE_TEXT]);
    // The area and the key are all that the call is given to find the message by; the rest of the
    // record stays zero.
    PexMessageRecord record{};
    record.area = 1;
    record.key = 1;
    char buffer[100];
    ASSERT_EQ(text(&record, buffer, sizeof buffer), 1);
    // Taken as a C string, which relies on the NUL that the call puts after the text.
    const std::string whole = buffer;
    EXPECT_EQ(whole.back(), '\r') << whole;
    ASSERT_EQ(text(&record, buffer, 4), 1);
    // A buffer of 4 holds the first three bytes of the same text and the NUL.
    EXPECT_EQ(std::string(buffer), whole.substr(0, 3));
    record.key = 7;
    EXPECT_EQ(text(&record, buffer, sizeof buffer), 0);
    // The buffer still held the piece from the call before, so this shows that a failing call
    // clears it.
    EXPECT_EQ(std::string(buffer), "");
}

// The text of a private message between others reaches neither a third caller's MSGTMP nor his
// pieces (the search's); its addressee and the sysop get it.
TEST_F(MessageServices, APrivateTextIsGivenOnlyToWhoMaySeeIt) {
    msgbase::NewMessage m;
    m.from = "Cid Carver";
    m.to = "Bob Brown";
    m.subject = "Between us";
    m.attributes = jam::kLocal | jam::kPrivate;
    m.text = "ab\n";
    system_.Post(1, m);
    // The empty name runs as the sysop. Neither Ann nor the sysop is named in the message, so it
    // is his standing alone that lets him read it.
    const struct {
        const char *user;
        bool given;
    } rows[] = {{"Ann Able", false}, {"Bob Brown", true}, {"", true}};
    for (const auto &row : rows) {
        const harness::RunResult run =
            system_.Run({"textat", "1", "1", "0", "100", "+", "msgtmp", "1", "1"}, row.user);
        // The refusal is -1, the same answer as for a message that does not exist, and not 0,
        // which stands for the end of a text.
        EXPECT_EQ(Logged(run, 0), row.given ? "textat 3 \"ab\\r\"" : "textat -1 \"\"") << row.user;
        EXPECT_EQ(Logged(run, 1), row.given ? "msgtmp 1" : "msgtmp 0") << row.user;
    }
}

TEST_F(MessageServices, TextFromAnOffsetGoesOnFromAnyPlace) {
    msgbase::NewMessage m;
    m.from = "Ann Able";
    m.to = "All";
    m.subject = "Pieces";
    m.text = "ab\ncd\nef\n";  // shown as "ab\rcd\ref\r"
    system_.Post(1, m);
    std::vector<std::string> words;
    // Each step is an offset and a size, and the size includes the NUL. "0 4" places three bytes,
    // so the next piece starts at 3; "2 5" starts in the middle, on a CR, and places four. At 9,
    // the text's length, and at 40 there is nothing left and the answer is 0.
    for (const char *step : {"0 4", "3 4", "6 100", "9 10", "2 5", "40 5"}) {
        const std::string at(step);
        words.insert(words.end(), {"textat", "1", "1", at.substr(0, at.find(' ')),
                                   at.substr(at.find(' ') + 1), "+"});
    }
    // A missing message and a missing area answer -1, so a plug-in can tell them from a text that
    // has been read to its end.
    words.insert(words.end(), {"textat", "1", "7", "0", "10", "+", "textat", "9", "1", "0", "10"});
    EXPECT_EQ(Answers(system_.Run(words), "textat"),
              (std::vector<std::string>{"textat 3 \"ab\\r\"", "textat 3 \"cd\\r\"",
                                        "textat 3 \"ef\\r\"", "textat 0 \"\"",
                                        "textat 4 \"\\rcd\\r\"", "textat 0 \"\"",
                                        "textat -1 \"\"", "textat -1 \"\""}));
}

// Texts in pieces are given as MSGTMP is written: through the safe-terminal filter, whatever
// offset a piece starts at.
TEST_F(MessageServices, TextsInPiecesPassTheSafeTerminalFilter) {
    msgbase::NewMessage m;
    m.from = "Mallory";
    m.to = "All";
    m.subject = "Escapes";
    // The status request, the title and the 0x05 are dropped and the bold is kept, which leaves 10
    // bytes with the CRs.
    m.text = "a\x1b[6nb\x1b[1mc\n\x1b]0;title\x07" "d\x05\n";  // shown as "ab\x1b[1mc\rd\r"
    system_.Post(1, m);
    const harness::RunResult run =
        system_.Run({"text", "1", "1", "100", "+", "textat", "1", "1", "2", "100", "+", "msgtmp",
                     "1", "1", "+", "file", "MSGTMP"});
    EXPECT_EQ(Logged(run, 0), "text 1 \"ab\\x1B[1mc\\rd\\r\" fits") << run.log;
    // Offsets count the filtered text: from 2, after "ab", 8 of the 10 bytes remain. Counted in
    // the stored text, 2 would fall inside the dropped request.
    EXPECT_EQ(Logged(run, 1), "textat 8 \"\\x1B[1mc\\rd\\r\"") << run.log;
    // The same 10 bytes with an LF added to each of the two line ends make 12.
    EXPECT_EQ(Answers(run, "file"),
              (std::vector<std::string>{"file 12 \"ab\\x1B[1mc\\r\\nd\\r\\n\""}))
        << run.log;
}

// The text and the next message right after a delete of this run are those of the base as it is
// now, not as the walk last saw it.
TEST_F(MessageServices, ADeleteIsSeenAtOnceByTheTextAndTheNextMessage) {
    for (int i = 1; i <= 3; ++i) system_.Post(1, "Ann Able", "All", "S" + std::to_string(i));
    // The read comes first so that the host has already used the base when the delete changes it;
    // anything it kept from before would then give the old text, or 2 as the message after 1.
    const harness::RunResult run =
        system_.Run({"read", "1", "2", "+", "delete", "1", "2", "+", "textat", "1", "2", "0",
                     "10", "+", "next", "1", "1", "1"});
    EXPECT_TRUE(run.Logged("delete 1")) << run.log;
    EXPECT_TRUE(run.Logged("textat -1 \"\"")) << run.log;
    EXPECT_TRUE(run.Logged("next 3")) << run.log;
}

// What this host's own reading marks (the addressee's READ, written through another handle of
// the base) is seen by the next step of a walk at once, whatever the walk trusts.
TEST_F(MessageServices, TheReadMarkOfThisHostIsSeenAtOnceByTheNextMessage) {
    system_.Post(1, "Ann Able", "All", "First");
    system_.Post(1, "Ann Able", "Bob Brown", "To Bob");
    system_.Post(1, "Ann Able", "All", "Third");
    // Run as Bob, because it is the addressee's reading that sets the mark. The first nextmark
    // sees message 2 unread, msgtmp gives him its text, and the same step repeated must show it as
    // received.
    const harness::RunResult run = system_.Run(
        {"nextmark", "1", "1", "1", "+", "msgtmp", "1", "2", "+", "nextmark", "1", "1", "1"},
        "Bob Brown");
    EXPECT_EQ(Answers(run, "nextmark"),
              (std::vector<std::string>{"nextmark 2 received 0", "nextmark 2 received 1"}))
        << run.log;
}

TEST_F(MessageServices, ALongTextGoesWholeToMsgtmpAndInPartToABuffer) {
    msgbase::NewMessage m;
    m.from = "Ann Able";
    m.to = "All";
    m.subject = "Long";
    // Two lines longer than 64 KiB and a short one, so that the writer of MSGTMP has to take lines
    // in pieces and still end each just once.
    m.text = std::string(100000, 'a') + "\n" + std::string(70000, 'b') + "\nend\n";
    system_.Post(1, m);
    const harness::RunResult run =
        system_.Run({"msgtmp", "1", "1", "+", "file", "MSGTMP", "+", "text", "1", "1", "6"});
    EXPECT_TRUE(run.Logged("msgtmp 1"));
    // Each line ends in CR LF in MSGTMP: 100002 + 70002 + 5 bytes.
    EXPECT_TRUE(run.Logged("file 170009 \"" + std::string(2000, 'a') + "\"")) << run.log;
    // A buffer of 6 gets five characters and the NUL, however long the line is.
    EXPECT_TRUE(run.Logged("text 1 \"aaaaa\" fits")) << run.log;
}

TEST_F(MessageServices, ASequenceAcrossTwoPiecesOfALongLineIsFilteredAsAWhole) {
    // A line longer than 64 KiB reaches MSGTMP in pieces: a sequence the first piece ends in is
    // filtered with the rest of it from the next one, neither kept in halves nor dropped.
    constexpr size_t kPiece = 65536;
    // The last row has a string that nothing but the line end closes: all of it is dropped, and
    // the next line must still come through whole.
    const struct {
        const char *what;
        std::string first, second, shown;  // the sequence's bytes in each piece; what is kept
    } rows[] = {
        {"a screen clear cut after its ESC", "\x1b", "[2J after", " after"},
        {"a colour cut after its CSI", "\x1b[", "31mred", "\x1b[31mred"},
        {"a colour cut in its parameters", "\x1b[1;3", "1mred", "\x1b[1;31mred"},
        {"a clipboard string cut in its content", "\x1b]52;c;", "QQ==\x07 after", " after"},
        {"a title cut in its terminator", "\x1b]0;title\x1b", "\\ after", " after"},
        {"a status request cut in its content", "\x1bP$", "qm\x1b\\ after", " after"},
        {"a string cut, ended by the line end", "\x1b]2;tit", "le", ""},
    };
    std::vector<std::string> command;
    for (size_t i = 0; i < std::size(rows); ++i) {
        msgbase::NewMessage m;
        m.from = "Ann Able";
        m.to = "All";
        m.subject = rows[i].what;
        // The run of a's is shortened by the length of the first part, so that part ends exactly
        // at byte 65536 and the second begins the next piece. For "\x1b[" that is 65534 a's.
        m.text = std::string(kPiece - rows[i].first.size(), 'a') + rows[i].first +
                 rows[i].second + "\nnext line\n";
        system_.Post(1, m);
        // The file is logged from four bytes before the sequence, so the answer shows "aaaa" and
        // then what became of it, not 64 KiB of a's.
        const std::string from = std::to_string(kPiece - rows[i].first.size() - 4);
        if (!command.empty()) command.push_back("+");
        command.insert(command.end(),
                       {"msgtmp", "1", std::to_string(i + 1), "+", "file", "MSGTMP", from});
    }
    const std::vector<std::string> files = Answers(system_.Run(command), "file ");
    // Must stop the test when it fails, because the loop below indexes files by row.
    ASSERT_EQ(files.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto &row = rows[i];
        // The 13 bytes are the CR LF after the long line, the 9 of "next line" and its CR LF. For
        // the first row that gives 65535 + 6 + 13 = 65554, the size of the whole file although it
        // is logged from an offset.
        const size_t size = kPiece - row.first.size() + row.shown.size() + 13;
        std::string logged;  // the log shows an ESC as \x1B
        for (const char ch : row.shown) {
            logged += ch == '\x1b' ? std::string("\\x1B") : std::string(1, ch);
        }
        EXPECT_EQ(files[i], "file " + std::to_string(size) + " \"aaaa" + logged +
                                "\\r\\nnext line\\r\\n\"")
            << row.what;
    }
}

TEST_F(MessageServices, AreasOfTheSystem) {
    // Kind and write level come from the area's own settings. Area 1 has none and shows 0 for
    // both.
    system_.AddArea(3, "Staff", "kind = echomail\ntag = STAFF\nwrite_level = 100\n");
    const harness::RunResult run =
        system_.Run({"area", "1", "+", "area", "3", "+", "area", "2", "+", "area", "0"});
    // The number after "area" is the call's result and not the area asked for, so the last two
    // answers mean that areas 2 and 0 were not found.
    EXPECT_EQ(run.Logs(), (std::vector<std::string>{"area 1 \"General\" kind 0 write 0",
                                                    "area 1 \"Staff\" kind 2 write 100", "area 0",
                                                    "area 0", "done"}));
}

TEST_F(MessageServices, OnlyTheSysopTheSenderOrTheAddresseeMayDelete) {
    // Names are compared without regard to case, as the row with ANN ABLE shows. Each row posts a
    // message of its own, so a delete in one row cannot affect the next.
    const struct {
        const char *caller;
        const char *from, *to;
        bool deleted;
    } rows[] = {
        {"Ann Able", "Bob Brown", "All", false},
        {"Ann Able", "Ann Able", "All", true},
        {"Ann Able", "Bob Brown", "ANN ABLE", true},
        {"Bobby", "Ann Able", "All", false},  // the alias names Bob; his name is not on it
        {kSysop, "Ann Able", "Bob Brown", true},
    };
    for (const auto &row : rows) {
        const uint32_t number = system_.Post(1, row.from, row.to, "Delete me");
        const std::string key = std::to_string(number);
        const harness::RunResult run =
            system_.Run({"delete", "1", key, "+", "read", "1", key}, row.caller);
        EXPECT_TRUE(run.Logged(row.deleted ? "delete 1" : "delete 0")) << row.caller;
        // Read back in the same run: the answer alone would not show whether the message is really
        // gone or still there.
        EXPECT_EQ(run.Logged("read none"), row.deleted) << row.caller;
        // The trace must name the delete when it happened and stay silent when it was refused.
        EXPECT_EQ(run.Traced("delete area=1 number=" + key), row.deleted) << row.caller;
    }
}

TEST_F(MessageServices, DeleteIsCheckedAgainstTheMessageAsStored) {
    const uint32_t number = system_.Post(1, "Bob Brown", "All", "Not yours");
    // Ann is neither the sender nor the addressee of the stored message, so the host has to refuse
    // her whatever the plug-in's record says.
    const harness::RunResult run =
        system_.Run({"forge", "1", std::to_string(number), "+", "read", "1", "1"}, "Ann Able");
    EXPECT_TRUE(run.Logged("forge 0"));
    EXPECT_TRUE(run.Logged("read 1 from=\"Bob Brown\" to=\"All\" subject=\"Not yours\""));
    EXPECT_TRUE(run.TraceStarting("delete").empty());
}

TEST_F(MessageServices, IniValuesThroughTheDosView) {
    // The two keys lie in different sections, and the rows find both without naming a section.
    system_.fixture().WriteFile("D:\\PB\\PEX\\TEST.INI",
                                "[one]\nColour = 14\n[two]\nName = Long value\n");
    system_.fixture().WriteFile("C:\\LOCAL.INI", "Key=here\r\n");
    // Written outside the DOS drives. The last two rows try to reach it through "..", from D: and
    // from C:, and get the same answer as for a missing file.
    system_.fixture().WriteHostFile("outside.ini", "Secret = yes\n");
    // File names and keys match in any case, a name without a drive is found on C:, and a size of
    // 10 leaves nine characters and the NUL, so "Long value" loses its last letter.
    const struct {
        const char *file, *key, *size, *logged;
    } rows[] = {
        {"D:\\PB\\PEX\\TEST.INI", "colour", "10", "ini 1 \"14\""},
        {"d:\\pb\\pex\\test.ini", "NAME", "10", "ini 1 \"Long valu\""},
        {"LOCAL.INI", "key", "10", "ini 1 \"here\""},
        {"D:\\PB\\PEX\\TEST.INI", "missing", "10", "ini 0 \"\""},
        {"D:\\PB\\PEX\\NONE.INI", "colour", "10", "ini 0 \"\""},
        {"D:\\..\\outside.ini", "secret", "10", "ini 0 \"\""},
        {"C:\\..\\..\\..\\..\\outside.ini", "secret", "10", "ini 0 \"\""},
    };
    for (const auto &row : rows) {
        const harness::RunResult run = system_.Run({"ini", row.file, row.key, row.size});
        EXPECT_EQ(Logged(run, 0), row.logged) << row.file << " " << row.key;
    }
}

TEST_F(MessageServices, DamagedBaseGivesOneLogLineAndNoCrash) {
    system_.Post(1, "Ann Able", "All", "One");
    // A .jhr file starts with a fixed header of 1024 bytes, so at 100 the base cannot even be
    // opened, let alone searched.
    fs::resize_file(system_.BasePath(1) + ".jhr", 100);
    const harness::RunResult run = system_.Run(
        {"walk", "1", "1", "0", "+", "walk", "1", "-1", "30000", "+", "read", "1", "1", "+",
         "msgtmp", "1", "1", "+", "text", "1", "1", "10"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(run.Logged("done"));
    int naming = 0;
    for (const std::string &line : run.Logs()) {
        // The base's files are named a and the area's number. Five calls run into the damage, but
        // the log is to name the base once, or a plug-in that keeps asking would flood it.
        if (line.find("a1") != std::string::npos && line.find("Message base") == 0) ++naming;
    }
    EXPECT_EQ(naming, 1) << run.log;
}

TEST_F(MessageServices, DamagedMessageIsPassedOverAndLoggedOnce) {
    for (int i = 1; i <= 3; ++i) system_.Post(1, "Ann Able", "All", "S" + std::to_string(i));
    msgbase::Base base;
    ASSERT_EQ(msgbase::Open(system_.BasePath(1), msgbase::Mode::Read, &base), msgbase::Status::Ok);
    msgbase::Message second;
    // Read while the message is still whole, because its header's offset is needed to find the
    // bytes to spoil.
    ASSERT_EQ(msgbase::Read(base, 2, &second), msgbase::Status::Ok);
    msgbase::Close(&base);
    {
        // Opened for reading and writing, as output alone would empty the file. The block closes
        // the stream, so the bytes are written before the host runs.
        std::fstream jhr(system_.BasePath(1) + ".jhr",
                         std::ios::in | std::ios::out | std::ios::binary);
        jhr.seekp(second.header_offset);
        jhr.write("XXXX", 4);  // the header's signature
    }
    // Two walks in one run: both must pass over message 2 and go on to 3, yet only the first may
    // log it.
    const harness::RunResult run =
        system_.Run({"walk", "1", "1", "0", "+", "walk", "1", "1", "0"});
    EXPECT_EQ(Answers(run, "walk"), (std::vector<std::string>{"walk 1 3", "walk 1 3"}));
    int passed_over = 0;
    for (const std::string &line : run.Logs()) {
        if (line.find("passed over a damaged message") != std::string::npos) ++passed_over;
    }
    EXPECT_EQ(passed_over, 1) << run.log;
}

TEST_F(MessageServices, ABaseReplacedDuringARunIsOpenedAgain) {
    // Both areas are placed on drive D, where the plug-in can reach their files by DOS names and
    // rename them while the host is running.
    system_.AddArea(5, "On drive D", "", true);
    system_.AddArea(6, "Other", "", true);
    system_.Post(5, "Ann Able", "All", "Old base");
    system_.Post(6, "Ann Able", "All", "New base");
    system_.Post(6, "Ann Able", "All", "New base too");
    std::vector<std::string> words = {"walk", "5", "1", "0"};
    // For each of the three files the old one is moved away first and the other area's then takes
    // its name, which gives six renames after the first walk.
    for (const char *ext : {"jhr", "jdt", "jdx"}) {
        const std::string old_base = std::string("D:\\msgbase\\a5.") + ext;
        const std::string new_base = std::string("D:\\msgbase\\a6.") + ext;
        const std::string kept = std::string("D:\\msgbase\\old.") + ext;
        words.insert(words.end(),
                     {"+", "rename", old_base, kept, "+", "rename", new_base, old_base});
    }
    words.insert(words.end(), {"+", "walk", "5", "1", "0", "+", "read", "5", "2"});
    const harness::RunResult run = system_.Run(words);
    EXPECT_EQ(Logged(run, 0), "walk 1");
    for (size_t i = 1; i <= 6; ++i) EXPECT_EQ(Logged(run, i), "rename 0") << i;
    // A file that is open stays the same file when it is renamed, so a handle kept from the first
    // walk would still give just message 1.
    EXPECT_EQ(Logged(run, 7), "walk 1 2");
    EXPECT_EQ(Logged(run, 8), "read 2 from=\"Ann Able\" to=\"All\" subject=\"New base too\"");
}

}  // namespace
}  // namespace message_test
