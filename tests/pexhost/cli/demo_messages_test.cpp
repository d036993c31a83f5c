// The demo's message source format: files that are message files, every header key, the text
// rules, and the faults named with their file and line.
#include <gtest/gtest.h>

#include "pexhost/cli/demo_messages.h"

namespace cli {
namespace {

// Feeds made-up file names and source texts straight to the two functions that read the demo's
// messages, with no file or process involved. DemoFileArea takes an area number from a name, and
// ParseDemoMessages turns a file's text into a list of messages or a single error string. Good
// input is compared field by field, bad input by the exact wording and line number of its fault,
// so a change to either shows up here.
TEST(DemoMessages, FileNames) {
    const struct {
        const char *name;
        int area;  // 0: not a message file
    } rows[] = {
        {"01-general.txt", 1}, {"12-backroom.txt", 12}, {"002-net-mail2.txt", 2},
        {"README.md", 0},      {"01-General.txt", 0},   {"01-.txt", 0},
        {"-general.txt", 0},   {"00-zero.txt", 0},      {"01-general.txt~", 0},
        {"1x-general.txt", 0},
    };
    for (const auto &row : rows) {
        int area = 0;
        // The return value decides, so a refused name counts as 0 whatever was left in area.
        // Leading zeros are no part of the number: "002-net-mail2.txt" gives 2.
        EXPECT_EQ(DemoFileArea(row.name, &area) ? area : 0, row.area) << row.name;
    }
}

TEST(DemoMessages, EveryKeyAndTheTextRules) {
    // Line endings, letter case of keys and blanks around values are mixed on purpose, and the
    // last message ends right after its headers.
    const std::string text =
        "a comment before the first message\n"
        "%%\n"
        "From: Rupert Blakemore\n"
        "To: All\n"
        "Subject: Fog horn at the point\n"
        "Date: 2024-10-21 07:42\n"
        "\n"
        "First line.\r\n"
        "\n"
        "Third line.\n"
        "\n"
        "\n"
        "%%\n"
        "from: Ines Calloway\n"
        "TO:   Rupert Blakemore  \n"
        "Subject: Fog horn at the point\n"
        "Date: 2024-10-22 23:59\n"
        "Private: yes\n"
        "From-Address: 2:9020/3\n"
        "To-Address: 2:9090/17.1\n"
        "Reply-To: 1\n"
        "Flags: received crash  file-attach\n"
        "\n"
        "RB> First line.\n"
        "%%\n"
        "From: A\nTo: B\nSubject: C\nDate: 2024-10-23 00:00\n";
    std::vector<DemoMessage> messages;
    std::string error;
    ASSERT_TRUE(ParseDemoMessages(text, "01-general.txt", &messages, &error)) << error;
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].line, 2);
    EXPECT_EQ(messages[0].from, "Rupert Blakemore");
    // The written time is taken as it stands, with no time zone applied: 07:42 is 27720 seconds
    // after midnight, 1729468800.
    EXPECT_EQ(messages[0].date_written, 1729496520u);
    // The carriage return goes, the blank line inside the text stays, and the two blank lines
    // before the next "%%" are dropped.
    EXPECT_EQ(messages[0].text, "First line.\n\nThird line.\n");
    EXPECT_FALSE(messages[0].is_private);
    EXPECT_FALSE(messages[0].from_address.has_value());
    EXPECT_EQ(messages[1].to, "Rupert Blakemore");
    EXPECT_TRUE(messages[1].is_private);
    // value_or turns a missing address into an empty one, so the comparison fails instead of
    // reading an optional that holds nothing.
    EXPECT_EQ(messages[1].from_address.value_or(msgbase::Address{}),
              (msgbase::Address{2, 9020, 3, 0}));
    EXPECT_EQ(messages[1].to_address.value_or(msgbase::Address{}),
              (msgbase::Address{2, 9090, 17, 1}));
    // Reply-To counts the messages of the file from 1, so this is the fog horn message above.
    EXPECT_EQ(messages[1].reply_to, 1);
    EXPECT_EQ(messages[1].flags, uint32_t{jam::kRead | jam::kCrash | jam::kFileAttach});
    EXPECT_EQ(messages[1].text, "RB> First line.\n");
    EXPECT_EQ(messages[2].text, "") << "a message may have no text";
}

TEST(DemoMessages, FaultsNameTheirLine) {
    const std::string head = "%%\nFrom: A\nTo: B\nSubject: C\n";
    const struct {
        std::string text, error;
    } rows[] = {
        {head + "Date: 2024-10-21\n\nx\n", "f.txt:5: Date is not 'YYYY-MM-DD HH:MM'"},
        {head + "Date: 2024-02-30 10:00\n", "f.txt:5: Date is not 'YYYY-MM-DD HH:MM'"},
        {head + "Date: 2024-10-21 10:00\nColour: red\n", "f.txt:6: unknown key 'Colour'"},
        {head + "Date: 2024-10-21 10:00\nfrom: again\n", "f.txt:6: from given twice"},
        {head + "Date: 2024-10-21 10:00\nPrivate: maybe\n", "f.txt:6: Private is yes or no"},
        {head + "Date: 2024-10-21 10:00\nReply-To: 1\n",
         "f.txt:6: Reply-To names no earlier message of this file"},
        {head + "Date: 2024-10-21 10:00\nFrom-Address: here\n",
         "f.txt:6: 'here' is not an address"},
        {head + "Date: 2024-10-21 10:00\nFlags: urgent\n",
         "f.txt:6: Flags are received, crash and file-attach"},
        {head + "Date: 2024-10-21 10:00\njust words\n", "f.txt:6: expected 'Key: value'"},
        {"%%\nFrom: A\nTo: B\nDate: 2024-10-21 10:00\n\ntext\n",
         "f.txt:1: the message has no Subject"},
        {"%%\nFrom: " + std::string(36, 'n') + "\n", "f.txt:2: From needs 1 to 35 characters"},
        {"%%\nFrom:\n", "f.txt:2: From needs 1 to 35 characters"},
    };
    for (const auto &row : rows) {
        std::vector<DemoMessage> messages;
        std::string error;
        EXPECT_FALSE(ParseDemoMessages(row.text, "f.txt", &messages, &error)) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
}

}  // namespace
}  // namespace cli
