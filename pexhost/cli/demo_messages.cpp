// demo_messages.cpp - parsing the demo's message source files (see demo_messages.h).
#include "pexhost/cli/demo_messages.h"

#include <cctype>
#include <ctime>
#include <map>

#include "pexhost/common/text.h"
#include "pexhost/config/ini.h"

namespace cli {
namespace {

// Turns a text of messages, each begun by a line that is exactly %%, into DemoMessage records, and
// reads an area number out of a file name. ParseDemoMessages cuts the text into lines and moves
// one index over them: header lines go through TakeHeader, which checks a value and stores it by
// its key, and what follows up to the next %% is the body. The first mistake ends the parse with
// the label, the line and the reason. DemoFileArea is independent of this and looks at the name
// alone.
constexpr size_t kNameLength = 35;
constexpr size_t kSubjectLength = 65;

std::string Trimmed(std::string_view text) { return std::string(common::Trim(text)); }

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A newline at the end of the text adds no empty line: "a\n" gives one line and "a\n\n" gives
    // two.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        // Without this, a text with CR LF line ends would have no line equal to "%%" and no empty
        // line to end a header.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool Digits(std::string_view text) {
    // Empty text is refused so that std::stoi, which throws when there is no number, can follow a
    // successful test.
    if (text.empty()) return false;
    for (const char c : text) {
        // The cast is needed because isdigit is undefined for a negative char, which a byte above
        // 127 can be.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// "YYYY-MM-DD HH:MM" as JAM seconds: the local time as written, counted as if it were UTC.
bool ParseDate(const std::string &text, uint32_t *seconds) {
    // The length is tested first; the fixed positions after it are then all inside the text.
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || !Digits(text.substr(0, 4)) || !Digits(text.substr(5, 2)) ||
        !Digits(text.substr(8, 2)) || !Digits(text.substr(11, 2)) || !Digits(text.substr(14, 2))) {
        return false;
    }
    struct tm fields{};
    // struct tm counts years from 1900 and months from 0.
    fields.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    fields.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    fields.tm_mday = std::stoi(text.substr(8, 2));
    fields.tm_hour = std::stoi(text.substr(11, 2));
    fields.tm_min = std::stoi(text.substr(14, 2));
    // timegm carries fields that are out of range into the next unit and writes them back.
    // 2023-02-30 becomes March 2, so the copy taken here differs in day and month, and the date is
    // refused.
    const struct tm asked = fields;
    const time_t when = timegm(&fields);
    // The result must fit JAM's 32 bits, so times before 1970 or past early 2106 are refused; a
    // failure of timegm, -1, is caught as well.
    if (when < 0 || when > 0xFFFFFFFFll || fields.tm_mday != asked.tm_mday ||
        fields.tm_mon != asked.tm_mon || fields.tm_hour != asked.tm_hour ||
        fields.tm_min != asked.tm_min) {
        return false;
    }
    *seconds = static_cast<uint32_t>(when);
    return true;
}

bool ParseFlagWords(const std::string &text, uint32_t *flags) {
    *flags = 0;
    size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && text[start] == ' ') ++start;
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        // Blanks at the end leave an empty word here, which is accepted and sets no flag.
        const std::string word = text.substr(start, end - start);
        if (common::EqualNoCase(word, "received")) {
            *flags |= jam::kRead;
        } else if (common::EqualNoCase(word, "crash")) {
            *flags |= jam::kCrash;
        } else if (common::EqualNoCase(word, "file-attach")) {
            *flags |= jam::kFileAttach;
        } else if (!word.empty()) {
            return false;
        }
        start = end;
    }
    return true;
}

// One header entry into the message; an error text when it is wrong.
std::string TakeHeader(const std::string &key, const std::string &value, int index,
                       DemoMessage *m) {
    // This helper and the next return an empty string for success, as TakeHeader itself does. The
    // length is counted in bytes.
    auto text = [&](std::string *field, size_t longest) -> std::string {
        if (value.empty() || value.size() > longest) {
            return key + " needs 1 to " + std::to_string(longest) + " characters";
        }
        *field = value;
        return "";
    };
    auto address = [&](std::optional<msgbase::Address> *field) -> std::string {
        // Parsed into a local first, so the field stays unset when the address is wrong.
        msgbase::Address parsed;
        if (!msgbase::ParseAddress(value, &parsed)) return "'" + value + "' is not an address";
        *field = parsed;
        return "";
    };
    if (common::EqualNoCase(key, "From")) return text(&m->from, kNameLength);
    if (common::EqualNoCase(key, "To")) return text(&m->to, kNameLength);
    if (common::EqualNoCase(key, "Subject")) return text(&m->subject, kSubjectLength);
    if (common::EqualNoCase(key, "Date")) {
        return ParseDate(value, &m->date_written) ? "" : "Date is not 'YYYY-MM-DD HH:MM'";
    }
    if (common::EqualNoCase(key, "Private")) {
        if (!common::EqualNoCase(value, "yes") && !common::EqualNoCase(value, "no")) {
            return "Private is yes or no";
        }
        m->is_private = common::EqualNoCase(value, "yes");
        return "";
    }
    if (common::EqualNoCase(key, "From-Address")) return address(&m->from_address);
    if (common::EqualNoCase(key, "To-Address")) return address(&m->to_address);
    if (common::EqualNoCase(key, "Reply-To")) {
        // The limit of six digits keeps std::stoi within range. index is the number of this
        // message counted from 1: the third may name 1 or 2, and the first can name none.
        if (!Digits(value) || value.size() > 6 || std::stoi(value) < 1 ||
            std::stoi(value) >= index) {
            return "Reply-To names no earlier message of this file";
        }
        m->reply_to = std::stoi(value);
        return "";
    }
    if (common::EqualNoCase(key, "Flags")) {
        return ParseFlagWords(value, &m->flags) ? ""
                                                : "Flags are received, crash and file-attach";
    }
    return "unknown key '" + key + "'";
}

}  // namespace

bool DemoFileArea(std::string_view file_name, int *area) {
    const size_t dash = file_name.find('-');
    constexpr std::string_view kExtension = ".txt";
    // For "12-general.txt" the dash is at 2 and the 14 characters exceed 2 + 1 + 4, so at least
    // one character is left for the name. At most five digits keep the number within an int.
    if (dash == std::string_view::npos || dash == 0 || dash > 5 ||
        file_name.size() <= dash + 1 + kExtension.size() ||
        file_name.substr(file_name.size() - kExtension.size()) != kExtension ||
        !Digits(file_name.substr(0, dash))) {
        return false;
    }
    // 14 - 4 - 2 - 1 leaves the 7 characters of "general".
    const size_t name_length = file_name.size() - kExtension.size() - dash - 1;
    for (const char c : file_name.substr(dash + 1, name_length)) {
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '-') return false;
    }
    *area = std::stoi(std::string(file_name.substr(0, dash)));
    // A number of 0 is refused here, after *area has been set, so the caller must go by the
    // result.
    return *area >= 1;
}

bool ParseDemoMessages(std::string_view text, const std::string &label,
                       std::vector<DemoMessage> *messages, std::string *error) {
    const std::vector<std::string> lines = Lines(text);
    // Takes an index from 0 and reports a line counted from 1.
    auto fail = [&](size_t line, const std::string &what) {
        *error = label + ":" + std::to_string(line + 1) + ": " + what;
        return false;
    };
    // Old contents are dropped first. After a failure the vector holds the messages that came
    // before the faulty one.
    messages->clear();
    // Lines ahead of the first %% are skipped, so a text without one succeeds with no messages.
    size_t at = 0;
    while (at < lines.size() && lines[at] != "%%") ++at;
    while (at < lines.size()) {
        DemoMessage m;
        m.line = static_cast<int>(at + 1);
        const int index = static_cast<int>(messages->size()) + 1;
        std::map<std::string, size_t> seen;
        for (++at; at < lines.size() && !lines[at].empty() && lines[at] != "%%"; ++at) {
            // The first colon divides key and value; later ones, as in "Subject: Re: news" or a
            // time, stay in the value.
            const size_t colon = lines[at].find(':');
            if (colon == std::string::npos) return fail(at, "expected 'Key: value'");
            const std::string key = Trimmed(std::string_view(lines[at]).substr(0, colon));
            // Keys are compared in lower case, so "From" and "FROM" in one header count as the
            // same key.
            if (!seen.emplace(common::AsciiLower(key), at).second)
                return fail(at, key + " given twice");
            const std::string what = TakeHeader(
                key, Trimmed(std::string_view(lines[at]).substr(colon + 1)), index, &m);
            if (!what.empty()) return fail(at, what);
        }
        for (const char *required : {"From", "To", "Subject", "Date"}) {
            if (seen.count(common::AsciiLower(required)) == 0) {
                // Reported at the message's %% line, since no line of its own is at fault; m.line
                // counts from 1 and fail adds 1 again.
                return fail(static_cast<size_t>(m.line - 1),
                            std::string("the message has no ") + required);
            }
        }
        // One empty line divides header and body. Further ones belong to the body and are kept at
        // its start.
        if (at < lines.size() && lines[at].empty()) ++at;
        std::vector<std::string> body;
        for (; at < lines.size() && lines[at] != "%%"; ++at) body.push_back(lines[at]);
        while (!body.empty() && body.back().empty()) body.pop_back();
        // Each line gets its newline back, the last one too. Empty lines at the end are gone by
        // now, so a body of nothing else gives an empty text.
        for (const std::string &line : body) m.text += line + "\n";
        messages->push_back(std::move(m));
    }
    return true;
}

}  // namespace cli
