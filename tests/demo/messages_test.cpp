// The demo's sample messages (demo/messages/*.txt) against their source format
// (demo/messages/README.md) and the rules the demo keeps: fields that fit the host's message
// record and the reader's header, text rows that fit the reader, replies that quote with their
// parent's initials, dates that never go backwards, a netmail area of private netmails with both
// addresses, echomail from other systems that ends with their origin line.
// g++ 12 with the sanitizers warns falsely of an uninitialized std::function inside <regex>
// (its automaton's states); the warning is off for this file alone.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "demo_files.h"
#include "pexhost/config/description.h"
#include "pexhost/msgbase/msgbase.h"

namespace demo {
namespace {

struct SourceMessage {
    int index = 0;   // from 1, in file order
    int line = 0;    // the line of its "%%"
    std::map<std::string, std::string> header; // keys in lower case
    std::vector<std::string> text;
};

struct SourceFile {
    std::string name;
    int area = 0;
    std::vector<SourceMessage> messages;
    std::vector<std::string> faults; // "12: what is wrong"
};

std::string Lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string &s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The source format: comment lines, then messages each opened by a "%%" line, a header block
// of "Key: value" lines up to an empty line, then the text up to the next "%%" or the end;
// empty lines at the end of a text are dropped.
SourceFile ParseSource(const std::string &name, const std::string &bytes) {
    SourceFile file;
    file.name = name;
    auto fault = [&](int line, const std::string &what) {
        file.faults.push_back(std::to_string(line) + ": " + what);
    };
    const TextLines text = SplitLines(bytes);
    if (!text.ends_with_line_end) fault(static_cast<int>(text.lines.size()), "no line end at the end");
    if (text.has_cr) fault(0, "CR bytes: line ends are LF");
    SourceMessage *current = nullptr;
    bool in_header = false;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const std::string &line = text.lines[i];
        const int number = static_cast<int>(i + 1);
        if (line == "%%") {
            file.messages.push_back(SourceMessage{});
            current = &file.messages.back();
            current->index = static_cast<int>(file.messages.size());
            current->line = number;
            in_header = true;
            continue;
        }
        if (current == nullptr) continue; // the comment before the first message
        if (in_header) {
            if (line.empty()) {
                in_header = false;
                continue;
            }
            const size_t colon = line.find(':');
            if (colon == std::string::npos) {
                fault(number, "a header line without ':'");
                continue;
            }
            const std::string key = Lower(line.substr(0, colon));
            if (!current->header.emplace(key, Trim(line.substr(colon + 1))).second)
                fault(number, "'" + key + "' given twice");
            continue;
        }
        current->text.push_back(line);
    }
    for (SourceMessage &m : file.messages)
        while (!m.text.empty() && m.text.back().empty()) m.text.pop_back();
    return file;
}

// "01-general.txt" -> 1; 0 when the name is not a message file's.
int AreaOfFileName(const std::string &name) {
    static const std::regex pattern("([0-9]+)-[a-z0-9-]+\\.txt");
    std::smatch m;
    if (!std::regex_match(name, m, pattern)) return 0;
    return std::stoi(m[1].str());
}

bool ValidDate(const std::string &date) {
    static const std::regex pattern("(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})");
    std::smatch m;
    if (!std::regex_match(date, m, pattern)) return false;
    const int month = std::stoi(m[2].str()), day = std::stoi(m[3].str());
    const int hour = std::stoi(m[4].str()), minute = std::stoi(m[5].str());
    const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1] && hour < 24 && minute < 60;
}

// "XY> " at the start of a line.
bool IsQuote(const std::string &line) {
    return line.size() >= 4 && std::isalpha(static_cast<unsigned char>(line[0])) &&
           std::isalpha(static_cast<unsigned char>(line[1])) && line[2] == '>' && line[3] == ' ';
}

// The reply's quote prefix for a sender: the first character and the one after the first
// blank; a name without a blank gives its first two characters.
std::string QuotePrefix(const std::string &sender) {
    const size_t blank = sender.find(' ');
    const char second = blank != std::string::npos && blank + 1 < sender.size() ? sender[blank + 1]
                        : sender.size() > 1 ? sender[1] : ' ';
    return std::string(1, sender[0]) + second + "> ";
}

struct Demo {
    config::System system;
    std::vector<SourceFile> files;
};

const Demo &LoadDemo() {
    static const Demo demo = [] {
        Demo d;
        config::LoadResult result = config::LoadSystem(DemoPath(""));
        d.system = result.system.value_or(config::System{});
        for (const auto &entry : std::filesystem::directory_iterator(DemoPath("messages"))) {
            const std::string name = entry.path().filename().string();
            if (name == "README.md") continue;
            const std::optional<std::string> bytes = ReadBytes("messages/" + name);
            SourceFile file = ParseSource(name, bytes.value_or(""));
            file.area = AreaOfFileName(name);
            d.files.push_back(std::move(file));
        }
        std::sort(d.files.begin(), d.files.end(),
                  [](const SourceFile &a, const SourceFile &b) { return a.area < b.area; });
        return d;
    }();
    return demo;
}

TEST(DemoMessages, FilesNameTheirAreas) {
    const Demo &demo = LoadDemo();
    ASSERT_FALSE(demo.system.areas.empty());
    std::set<int> with_file;
    for (const SourceFile &file : demo.files) {
        SCOPED_TRACE(file.name);
        ASSERT_GT(file.area, 0) << "not NN-name.txt";
        EXPECT_NE(config::FindArea(demo.system, file.area), nullptr) << "no such area";
        EXPECT_TRUE(with_file.insert(file.area).second) << "a second file for one area";
        for (const std::string &fault : file.faults) ADD_FAILURE() << fault;
        EXPECT_FALSE(file.messages.empty());
    }
    // The lister's "nothing to read" screen needs an area without messages.
    EXPECT_LT(with_file.size(), demo.system.areas.size());
}

TEST(DemoMessages, HeadersFollowTheFormat) {
    const std::set<std::string> known = {"from", "to", "subject", "date", "private",
                                         "from-address", "to-address", "reply-to", "flags"};
    for (const SourceFile &file : LoadDemo().files) {
        std::string previous_date;
        for (const SourceMessage &m : file.messages) {
            SCOPED_TRACE(file.name + ":" + std::to_string(m.line));
            for (const auto &[key, value] : m.header) EXPECT_TRUE(known.count(key)) << "unknown key " << key;
            for (const char *key : {"from", "to", "subject", "date"}) {
                ASSERT_TRUE(m.header.count(key)) << "no " << key;
                EXPECT_FALSE(m.header.at(key).empty()) << key;
            }
            // Host record fields: names 36 bytes, subject 66; the reader's header rows: less.
            EXPECT_LE(m.header.at("from").size(), kLongestName);
            EXPECT_LE(m.header.at("to").size(), kLongestName);
            EXPECT_LE(m.header.at("subject").size(), kLongestSubject);
            const std::string &date = m.header.at("date");
            EXPECT_TRUE(ValidDate(date)) << date;
            EXPECT_GE(date, "2024-10-01 00:00");
            EXPECT_LE(date, "2024-12-31 23:59");
            EXPECT_GE(date, previous_date) << "dates go backwards";
            previous_date = date;
            if (m.header.count("private")) {
                EXPECT_TRUE(m.header.at("private") == "yes" || m.header.at("private") == "no");
            }
            for (const char *key : {"from-address", "to-address"}) {
                if (m.header.count(key)) {
                    msgbase::Address address;
                    EXPECT_TRUE(msgbase::ParseWrittenAddress(m.header.at(key), &address)) << key;
                }
            }
            if (m.header.count("flags")) {
                std::istringstream words(m.header.at("flags"));
                for (std::string w; words >> w;)
                    EXPECT_TRUE(w == "received" || w == "crash" || w == "file-attach") << w;
            }
            if (m.header.count("reply-to")) {
                const int parent = std::atoi(m.header.at("reply-to").c_str());
                EXPECT_GE(parent, 1);
                EXPECT_LT(parent, m.index) << "a reply names a later message";
            }
        }
    }
}

TEST(DemoMessages, TextsFitTheReader) {
    for (const SourceFile &file : LoadDemo().files) {
        for (const SourceMessage &m : file.messages) {
            for (size_t i = 0; i < m.text.size(); ++i) {
                const std::string &line = m.text[i];
                SCOPED_TRACE(file.name + ":" + std::to_string(m.line) + " text line " + std::to_string(i + 1));
                // One reader row holds 78 characters; a message's own lines leave room for the
                // quote prefix a reply puts before them.
                EXPECT_LE(line.size(), IsQuote(line) ? 78u : 72u) << line;
                EXPECT_NE(line, "%%");
                EXPECT_TRUE(line.empty() || line.back() != ' ') << "a blank at the end";
                for (char c : line) {
                    const auto b = static_cast<unsigned char>(c);
                    EXPECT_TRUE(b >= 32 && b < 127) << "byte " << int(b) << " in: " << line;
                }
            }
        }
    }
}

TEST(DemoMessages, RepliesQuoteTheirParent) {
    int replies = 0;
    for (const SourceFile &file : LoadDemo().files) {
        for (const SourceMessage &m : file.messages) {
            if (!m.header.count("reply-to")) continue;
            const int parent = std::atoi(m.header.at("reply-to").c_str());
            if (parent < 1 || parent >= m.index) continue; // reported above
            ++replies;
            const SourceMessage &p = file.messages[parent - 1];
            SCOPED_TRACE(file.name + ":" + std::to_string(m.line));
            const std::set<std::string> parent_lines(p.text.begin(), p.text.end());
            const std::string prefix = QuotePrefix(p.header.at("from"));
            for (const std::string &line : m.text) {
                if (!IsQuote(line)) continue;
                // Quoted as the reply writes it: the parent's initials, then one of the
                // parent's lines as it stands (cut down, never reflowed or reworded).
                EXPECT_EQ(line.substr(0, 4), prefix) << line;
                EXPECT_TRUE(parent_lines.count(line.substr(4))) << "not a line of message " << parent << ": " << line;
            }
        }
    }
    EXPECT_GT(replies, 0);
}

TEST(DemoMessages, NetmailIsPrivateAndAddressed) {
    const Demo &demo = LoadDemo();
    for (const SourceFile &file : demo.files) {
        const config::Area *area = config::FindArea(demo.system, file.area);
        if (area == nullptr || area->kind != config::AreaKind::Netmail) continue;
        for (const SourceMessage &m : file.messages) {
            SCOPED_TRACE(file.name + ":" + std::to_string(m.line));
            EXPECT_EQ(m.header.count("private") ? m.header.at("private") : "no", "yes");
            EXPECT_TRUE(m.header.count("from-address"));
            EXPECT_TRUE(m.header.count("to-address"));
        }
    }
}

// An echomail message ends with the origin line of the system it was written on.
TEST(DemoMessages, EchomailEndsWithItsOrigin) {
    const Demo &demo = LoadDemo();
    for (const SourceFile &file : demo.files) {
        const config::Area *area = config::FindArea(demo.system, file.area);
        if (area == nullptr || area->kind != config::AreaKind::Echomail) continue;
        for (const SourceMessage &m : file.messages) {
            SCOPED_TRACE(file.name + ":" + std::to_string(m.line));
            const std::string address =
                m.header.count("from-address") ? m.header.at("from-address") : demo.system.address;
            ASSERT_GE(m.text.size(), 2u);
            EXPECT_EQ(m.text[m.text.size() - 2], "---");
            const std::string &origin = m.text.back();
            EXPECT_EQ(origin.rfind(" * Origin: ", 0), 0u) << origin;
            EXPECT_TRUE(origin.size() > address.size() + 2 &&
                        origin.compare(origin.size() - address.size() - 2, std::string::npos, "(" + address + ")") == 0)
                << origin;
        }
    }
}

// The demo shows off the reader's paging and its 199-row limit, and private mail.
TEST(DemoMessages, LongAndPrivateSamplesAreThere) {
    size_t longest = 0;
    int over_forty = 0, private_messages = 0;
    for (const SourceFile &file : LoadDemo().files) {
        for (const SourceMessage &m : file.messages) {
            longest = std::max(longest, m.text.size());
            if (m.text.size() >= 40) ++over_forty;
            if (m.header.count("private") && m.header.at("private") == "yes") ++private_messages;
        }
    }
    EXPECT_GE(longest, 250u);
    EXPECT_GE(over_forty, 2);
    EXPECT_GE(private_messages, 5);
}

}  // namespace
}  // namespace demo
