// message.cpp - packet texts taken apart and put together (message.h).
#include "pexhost/ftn/message.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pexhost/common/local_time.h"
#include "pexhost/common/text.h"

namespace ftn {

namespace {

// Takes the text of a packed message apart into area, kludges, SEEN-BY, PATH and body, and builds
// such a text again from a stored message. SplitText cuts the text at each CR and TakeLine sorts
// the lines into a NetText; KeepKludges then moves the control lines into a JAM message, and
// JoinText writes a packet text from one. Beside this path stand helpers that read addresses from
// kludges and origin lines, convert dates, and turn SEEN-BY and PATH values into net/node pairs
// and back. The functions work on their arguments and share nothing but constants.
constexpr std::string_view kAreaWord = "AREA:";
constexpr std::string_view kSeenByWord = "SEEN-BY: ";
constexpr std::string_view kPathWord = "PATH: ";
constexpr std::string_view kMsgIdWord = "MSGID: ";
constexpr std::string_view kReplyWord = "REPLY: ";
constexpr std::string_view kPidWord = "PID: ";
constexpr std::string_view kViaWord = "Via ";
constexpr std::string_view kFlagsWord = "FLAGS ";
constexpr size_t kLineMost = 79;
constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using common::Trim;
using common::Words;

bool StartsWith(std::string_view s, std::string_view word) { return s.substr(0, word.size()) == word; }

// A kludge's value after its word ("MSGID: "), or nothing when the line is not of that word.
bool ValueOf(std::string_view kludge, std::string_view word, std::string_view *value) {
    // *value stays untouched on a mismatch, so callers can try one word after another in an
    // else-if chain.
    if (!StartsWith(kludge, word)) return false;
    *value = Trim(kludge.substr(word.size()));
    return true;
}

// A number at the front of *text, removed from it.
bool TakeNumber(std::string_view *text, uint16_t *out) {
    // from_chars takes no sign and no leading blank, and fails above 65535; *text is then left
    // whole. "250/1" gives 250 and leaves "/1".
    const char *begin = text->data();
    auto [end, ec] = std::from_chars(begin, begin + text->size(), *out);
    if (ec != std::errc() || end == begin) return false;
    text->remove_prefix(static_cast<size_t>(end - begin));
    return true;
}

int MonthOf(std::string_view name) {
    // The length is tested first because the view has no NUL to stop strncasecmp. The result
    // counts from 0, as tm_mon does.
    for (int i = 0; i < 12; ++i)
        if (name.size() == 3 && strncasecmp(name.data(), kMonths[i], 3) == 0) return i;
    return -1;
}

// Two-digit years: 80 to 99 are of the last century.
int FullYear(int year) {
    // 24 becomes 2024, 79 becomes 2079 and 80 becomes 1980; a year written in full passes through.
    if (year >= 100) return year;
    return year < 80 ? 2000 + year : 1900 + year;
}

bool JamSeconds(int year, int month, int day, int hour, int minute, int second, uint32_t *out) {
    if (month < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    std::tm parts{};
    parts.tm_year = FullYear(year) - 1900;
    parts.tm_mon = month;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, so the host's time zone does not shift the written clock
    // time.
    const time_t seconds = timegm(&parts);
    // Tested before the cast, which would otherwise wrap a date before 1970 or past the 32-bit
    // range into a wrong one.
    if (seconds < 0 || seconds > 0xFFFFFFFFll) return false;
    *out = static_cast<uint32_t>(seconds);
    return true;
}

// One line of a packet text (without its CR) into its place.
void TakeLine(std::string_view line, bool first, NetText *out) {
    // Only the first line can name the area; an "AREA:" further down is ordinary body text.
    if (first && StartsWith(line, kAreaWord)) {
        out->has_area = true;
        out->area = std::string(Trim(line.substr(kAreaWord.size())));
    } else if (!line.empty() && line.front() == '\x01') {
        // PATH counts only behind a ^A. The same word at the start of a plain line falls through
        // to the body, while SEEN-BY is expected without ^A.
        if (StartsWith(line.substr(1), kPathWord))
            out->path.emplace_back(Trim(line.substr(1 + kPathWord.size())));
        else
            out->kludges.emplace_back(line.substr(1));
    } else if (StartsWith(line, kSeenByWord)) {
        out->seen_by.emplace_back(Trim(line.substr(kSeenByWord.size())));
    } else {
        // Empty lines come here too and keep their place as a lone CR.
        out->body.append(line);
        out->body.push_back('\r');
    }
}

} // namespace

NetText SplitText(std::string_view text) {
    NetText out;
    out.body.reserve(text.size());
    std::string without_lf;
    for (size_t at = 0, count = 0; at < text.size(); ++count) {
        size_t end = text.find('\r', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // For a last line without CR this steps past the size, which ends the loop.
        at = end + 1;
        // A LF is no line end in a packet: some writers add one after each CR.
        if (line.find('\n') != std::string_view::npos) {
            // The cleaned copy lives in without_lf until the next pass; TakeLine copies what it
            // keeps, so the view may be reused.
            without_lf.assign(line);
            std::erase(without_lf, '\n');
            line = without_lf;
        }
        // Drops the tail that a final LF leaves: "Hi\r\n" gives "Hi" and then an emptied piece,
        // which would add a blank line to the body. Empty lines before the end are kept.
        if (end == text.size() && line.empty()) break;
        TakeLine(line, count == 0, &out);
    }
    return out;
}

bool PlainTag(std::string_view tag) {
    if (tag.empty() || tag.size() > kLongestTag) return false;
    for (char c : tag) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // refused as blanks; they are allowed in a tag.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string UpperTag(std::string_view tag) {
    std::string out(tag);
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool OriginAddress(std::string_view body, msgbase::Address *address) {
    // The last origin line counts, since quoted text higher up may hold another one.
    const size_t origin = body.rfind(" * Origin:");
    if (origin == std::string_view::npos) return false;
    std::string_view line = body.substr(origin);
    line = line.substr(0, line.find('\r'));
    // The last pair of parentheses is taken, so "My (old) board (2:250/1)" still yields the
    // address.
    const size_t open = line.rfind('('), close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    std::string_view inside = Trim(line.substr(open + 1, close - open - 1));
    // "(2:250/1)" or, from some writers, "(Name, 2:250/1)".
    const size_t last_blank = inside.find_last_of(" ,");
    // "Name, 2:250/1" is cut after its last blank to "2:250/1".
    if (last_blank != std::string_view::npos) inside = inside.substr(last_blank + 1);
    return msgbase::ParseAddress(inside, address);
}

void NetmailAddresses(const std::vector<std::string> &kludges, msgbase::Address *orig,
                      msgbase::Address *dest) {
    // Values are laid over what the caller put in *orig and *dest, so the header's addresses must
    // be filled in first. A later kludge overrides an earlier one of its kind.
    for (const std::string &kludge : kludges) {
        std::string_view value;
        if (ValueOf(kludge, "INTL ", &value)) {
            const std::vector<std::string_view> words = Words(value);
            msgbase::Address to, from;
            if (words.size() == 2 && msgbase::ParseAddress(words[0], &to) &&
                msgbase::ParseAddress(words[1], &from)) {
                // INTL names the destination first. Both addresses must parse before either is
                // changed, and the points are left to FMPT and TOPT.
                dest->zone = to.zone, dest->net = to.net, dest->node = to.node;
                orig->zone = from.zone, orig->net = from.net, orig->node = from.node;
            }
        } else if (ValueOf(kludge, "FMPT ", &value) || ValueOf(kludge, "TOPT ", &value)) {
            uint16_t point = 0;
            // The first letter is enough here, as only FMPT (sender) and TOPT (addressee) reach
            // this branch.
            if (TakeNumber(&value, &point)) (kludge[0] == 'F' ? orig : dest)->point = point;
        }
    }
}

void KeepKludges(const NetText &text, msgbase::NewMessage *m) {
    // The subfields start afresh, while msgid, replyid and pid are set only if the text has their
    // kludge; of duplicates the last one stays.
    m->subfields.clear();
    for (const std::string &kludge : text.kludges) {
        std::string_view value;
        if (ValueOf(kludge, kMsgIdWord, &value)) {
            m->msgid = std::string(value);
        } else if (ValueOf(kludge, kReplyWord, &value)) {
            m->replyid = std::string(value);
        } else if (ValueOf(kludge, kPidWord, &value)) {
            m->pid = std::string(value);
        } else if (StartsWith(kludge, "INTL ") || StartsWith(kludge, "FMPT ") ||
                   StartsWith(kludge, "TOPT ")) {
            continue;
        } else if (ValueOf(kludge, kViaWord, &value)) {
            m->subfields.push_back({jam::kTrace, std::string(value)});
        } else if (ValueOf(kludge, kFlagsWord, &value)) {
            m->subfields.push_back({jam::kFlags, std::string(value)});
        } else {
            // Kept with its word, since JoinText writes this kind back unchanged. TZUTC lines take
            // this way too.
            m->subfields.push_back({jam::kFtsKludge, kludge});
        }
    }
    for (const std::string &line : text.seen_by) m->subfields.push_back({jam::kSeenBy, line});
    for (const std::string &line : text.path) m->subfields.push_back({jam::kPath, line});
}

bool ParseDate(std::string_view date, uint32_t *jam_seconds) {
    // The number of words picks the form: four with the month second, or five with the month third
    // after a weekday that is not checked. *jam_seconds is written only on success.
    const std::vector<std::string_view> w = Words(date);
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // "01 Jan 24  12:34:56"
    if (w.size() == 4 && MonthOf(w[1]) >= 0 &&
        std::sscanf(std::string(w[0]).c_str(), "%d", &day) == 1 &&
        std::sscanf(std::string(w[2]).c_str(), "%d", &year) == 1 &&
        std::sscanf(std::string(w[3]).c_str(), "%d:%d:%d", &hour, &minute, &second) == 3)
        return JamSeconds(year, MonthOf(w[1]), day, hour, minute, second, jam_seconds);
    // "Mon  1 Jan 24 12:34"
    if (w.size() == 5 && MonthOf(w[2]) >= 0 &&
        std::sscanf(std::string(w[1]).c_str(), "%d", &day) == 1 &&
        std::sscanf(std::string(w[3]).c_str(), "%d", &year) == 1 &&
        std::sscanf(std::string(w[4]).c_str(), "%d:%d", &hour, &minute) == 2)
        return JamSeconds(year, MonthOf(w[2]), day, hour, minute, 0, jam_seconds);
    return false;
}

std::string FormatDate(uint32_t jam_seconds) {
    // This makes 19 bytes, as much as WriteMessage lets through for a date. ParseDate reads the
    // two-digit year back rightly for 1980 to 2079.
    return common::UtcTimeText(jam_seconds, "%d %b %y  %H:%M:%S");
}

std::vector<NetNode> ParseNetNodes(const std::vector<std::string> &values) {
    std::vector<NetNode> nodes;
    // The net carries over from word to word and also from one value to the next: "250/1 2"
    // followed by "3 251/5" gives 250/1, 250/2, 250/3 and 251/5.
    uint16_t net = 0;
    bool have_net = false;
    for (const std::string &value : values) {
        for (std::string_view word : Words(value)) {
            uint16_t first = 0, second = 0;
            std::string_view rest = word;
            if (!TakeNumber(&rest, &first)) continue;
            if (rest.empty()) {
                // A bare node before any net has nothing to belong to and is dropped.
                if (have_net) nodes.push_back({net, first});
            } else if (rest.front() == '/') {
                rest.remove_prefix(1);
                // The pair must parse to its end before the net changes, so after a bad "251/x"
                // bare nodes still belong to the net before it.
                if (!TakeNumber(&rest, &second) || !rest.empty()) continue;
                net = first;
                have_net = true;
                nodes.push_back({net, second});
            }
        }
    }
    return nodes;
}

std::vector<std::string> FormatNetNodes(const std::vector<NetNode> &nodes, size_t word_size) {
    std::vector<std::string> lines;
    std::string line;
    uint16_t net = 0;
    for (const NetNode &n : nodes) {
        const std::string whole = std::to_string(n.net) + "/" + std::to_string(n.node);
        // 250/1, 250/2, 251/5 become "250/1 2 251/5". The nodes are taken in the order given, so a
        // list sorted by net comes out shortest.
        std::string word = line.empty() || n.net != net ? whole : std::to_string(n.node);
        // The 1 is the blank between words. With a 9-byte word, 66 bytes of line and a 3-byte node
        // make 79 and still fit; 67 would start a new line.
        if (!line.empty() && word_size + line.size() + 1 + word.size() > kLineMost) {
            lines.push_back(std::move(line));
            // A moved-from string has no promised content, so it is emptied before it is used
            // again.
            line.clear();
            // Each line must name its net at the start, even when the net has not changed.
            word = whole;
        }
        if (!line.empty()) line += ' ';
        line += word;
        net = n.net;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string JoinText(const OutText &out, const msgbase::Message &m,
                     const std::vector<msgbase::Subfield> &subfields, std::string_view body) {
    std::string text;
    text.reserve(body.size() + 512);
    if (!out.tag.empty()) text += std::string(kAreaWord) + out.tag + "\r";
    const auto kludge = [&](std::string_view line) {
        text += '\x01';
        text += line;
        text += '\r';
    };
    for (const std::string &line : out.leading) kludge(line);
    if (!m.msgid.empty()) kludge(std::string(kMsgIdWord) + m.msgid);
    if (!m.replyid.empty()) kludge(std::string(kReplyWord) + m.replyid);
    if (!m.pid.empty()) kludge(std::string(kPidWord) + m.pid);
    for (const msgbase::Subfield &s : subfields) {
        switch (s.id) {
        case jam::kFtsKludge: kludge(s.data); break;
        // This subfield holds the bare value, so the word is put back in front.
        case jam::kTzUtc: kludge("TZUTC: " + s.data); break;
        case jam::kFlags: kludge(std::string(kFlagsWord) + s.data); break;
        // Stored Via, SEEN-BY and PATH subfields are not written from here. Those lines come from
        // `out`, so the caller can extend them and they do not appear twice.
        default: break;
        }
    }
    text += body;
    // Without a closing CR the first SEEN-BY line would run on from the last body line.
    if (!body.empty() && body.back() != '\r') text += '\r';
    for (const std::string &line : out.seen_by) text += std::string(kSeenByWord) + line + "\r";
    for (const std::string &line : out.path) kludge(std::string(kPathWord) + line);
    for (const std::string &line : out.trailing) kludge(line);
    return text;
}

} // namespace ftn
