// article.cpp - a message as an article: headers, body, size, overview (see article.h).
#include "pexhost/nntp/article.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "pexhost/common/text.h"
#include "pexhost/msgbase/jam_format.h"
#include "pexhost/nntp/message_id.h"
#include "pexhost/nntp/mime.h"
#include "pexhost/terminal/safe_text.h"

namespace nntp {
namespace {

// Turns a stored message into a news article and measures it. Headers builds one list of header
// lines, which WriteArticle sends, Measured adds up and OverviewFields picks from. The body passes
// through StreamBody both when it is sent and when it is counted, so the size rests on the same
// filtered text. A long value carries its folds inside it as CR LF and a blank; SendHeader splits
// it there. Message text is converted to UTF-8 and stripped of control bytes before it becomes a
// header.
constexpr size_t kLongestKludgeValue = 900;
constexpr size_t kFoldAt = 78;  // References are folded before a line grows past this
// The dot is missing here because LocalPart treats it as a gap between words.
constexpr std::string_view kLocalPartBytes = "!#$%&'*+-/=?^_`{|}~";
// Indexed by tm_wday (0 is Sunday) and, below, tm_mon (0 is January); fixed English names keep the
// date independent of the locale.
constexpr const char *kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A header text of the message in UTF-8, every control byte a blank.
std::string FieldUtf8(std::string_view text, std::string_view charset) {
    std::string out = msgbase::ToUtf8(text, charset);
    for (char &c : out) c = terminal::SafeHeaderByte(c);
    return out;
}

bool AsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The sender's name as a mailbox's local part: its words joined by dots, a character outside
// ASCII as "_" ("Jörg Ode" -> "J_rg.Ode").
std::string LocalPart(std::string_view utf8) {
    std::string out;
    bool dot = false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == ' ' || c == '.') {
            // The dot is only noted here and written before the next character, so leading,
            // trailing and doubled separators leave none: " A. B " becomes "A.B".
            dot = !out.empty();
            continue;
        }
        if (dot) out += '.';
        dot = false;
        // ASCII that a local part cannot hold bare, such as "(" or "@", becomes "_" as well. For
        // "ö" (C3 B6) the lead byte C3 writes the "_" and B6, a continuation byte, writes nothing.
        if (AsciiAlnum(c) || kLocalPartBytes.find(c) != std::string_view::npos) {
            out += c;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out += '_';  // one for each character, none for its continuation bytes
        }
    }
    // A blank name still needs something before the "@".
    return out.empty() ? "unknown" : out;
}

// A FidoNet address as a domain: "p1.f17.n9090.z2.fidonet" (the address's own network name
// where it has one).
std::string AddressDomain(const msgbase::Address &address) {
    std::string domain;
    // Point 0 is the node itself and gets no label: 2:9090/17 becomes "f17.n9090.z2.fidonet".
    if (address.point != 0) {
        domain += 'p';
        domain += std::to_string(address.point);
        domain += '.';
    }
    domain += 'f';
    domain += std::to_string(address.node);
    domain += ".n";
    domain += std::to_string(address.net);
    domain += ".z";
    domain += std::to_string(address.zone);
    domain += '.';
    // Dots at either end would make empty labels in the domain. A name of nothing but dots ends up
    // empty and falls back to "fidonet".
    std::string network = common::AsciiLower(address.domain);
    while (!network.empty() && network.back() == '.') network.pop_back();
    while (!network.empty() && network.front() == '.') network.erase(0, 1);
    return domain + (network.empty() ? "fidonet" : network);
}

msgbase::Address BoardAddress(const config::System &system) {
    msgbase::Address address;
    msgbase::ParseWrittenAddress(system.address, &address);
    return address;
}

std::string FromValue(const ArticleSource &source) {
    const msgbase::Message &m = source.message;
    const std::string name(common::Trim(FieldUtf8(m.from, m.charset)));
    // A message that carries no origin address is given the board's own, so the mailbox has a
    // domain either way.
    const msgbase::Address address = m.orig.Empty() ? BoardAddress(source.system) : m.orig;
    return DisplayName(name) + " <" + LocalPart(name) + "@" + AddressDomain(address) + ">";
}

// "+0100" from TZUTC "0100" or "-0500"; "-0000" (the zone is not known) without one.
std::string Zone(std::string_view tzutc) {
    std::string_view digits = tzutc;
    const bool west = !digits.empty() && digits.front() == '-';
    // A leading "+" is accepted too, so "0100" and "+0100" give the same zone. What is left must
    // be exactly four digits.
    if (west || (!digits.empty() && digits.front() == '+')) digits.remove_prefix(1);
    if (digits.size() != 4 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return "-0000";
    }
    std::string zone(1, west ? '-' : '+');
    zone += digits;
    return zone;
}

std::string DateValue(const msgbase::Message &m) {
    const time_t moment = static_cast<time_t>(m.date_written);  // JAM keeps the writer's clock
    std::tm tm{};
    // The stored value is local time counted as if it were UTC, so gmtime_r gives the writer's
    // clock back unshifted; localtime_r would apply an offset a second time. A message written at
    // 12:00 in zone 0100 reads "12:00:00 +0100".
    gmtime_r(&moment, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d ", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text + Zone(m.tzutc);
}

// The Message-IDs of the message's ancestors, oldest first, folded.
std::string ReferencesValue(const ArticleSource &source) {
    std::vector<std::string> chain;  // the parent first
    // Follows the walk: it holds the reply id of the last message reached, so an ancestor the base
    // no longer has can still be named.
    std::string oldest_replyid = source.message.replyid;
    msgbase::Message parent;
    // The limit on the chain also ends the walk when damaged reply_to fields form a loop.
    for (uint32_t up = source.message.reply_to;
         up != 0 && chain.size() < static_cast<size_t>(kMostReferences);) {
        // A parent that cannot be read ends the walk without an error; oldest_replyid still names
        // it, and the step below adds it.
        if (msgbase::Read(source.base, up, &parent) != msgbase::Status::Ok) break;
        chain.push_back(MessageId(source.system, source.area, parent));
        oldest_replyid = parent.replyid;
        up = parent.reply_to;
    }
    if (!oldest_replyid.empty() && chain.size() < static_cast<size_t>(kMostReferences)) {
        std::string id = MessageIdOfMsgid(source.system, oldest_replyid);
        // In a loop of replies the oldest id may be in the chain already; it is not listed twice.
        if (std::find(chain.begin(), chain.end(), id) == chain.end()) chain.push_back(id);
    }
    std::string value;
    size_t line = std::string_view("References: ").size();
    for (auto id = chain.rbegin(); id != chain.rend(); ++id) {
        if (!value.empty()) {
            // The 1 is the blank before the id. With ids of 40 bytes the first takes the line from
            // 12 to 52; the second would make 93, over 78, so it starts a new line that then
            // stands at 41. The first id is never folded, however long it is.
            const bool fold = line + 1 + id->size() > kFoldAt;
            value += fold ? "\r\n " : " ";
            line = fold ? 1 : line + 1;
        }
        value += *id;
        line += id->size();
    }
    return value;
}

// A control line ("NAME: value", "NAME value") as an X-FTN- header.
HeaderLine KludgeHeader(std::string_view line, std::string_view charset) {
    size_t end = 0;
    while (end < line.size() && (AsciiAlnum(line[end]) || line[end] == '-' || line[end] == '_')) {
        ++end;
    }
    std::string name = "X-FTN-";
    std::string_view value = line;
    // "TZUTC: 0100" stops at the colon and gives X-FTN-TZUTC with "0100". A line that starts with
    // another character, or whose name runs into one, keeps its whole text as the value of
    // X-FTN-Kludge.
    if (end > 0 && (end == line.size() || line[end] == ':' || line[end] == ' ')) {
        name.append(line.substr(0, end));
        // When the name is the whole line, end + 1 lies past its end and substr would throw; min
        // makes the value empty instead.
        value = line.substr(std::min(line.size(), end + 1));
    } else {
        name += "Kludge";
    }
    std::string text(common::Trim(FieldUtf8(value, charset)));
    if (text.size() > kLongestKludgeValue) {
        // text[cut] is the first byte dropped. If it is a continuation byte the cut moves back to
        // the start of that character: a two-byte one at 899 and 900 is dropped whole, leaving 899
        // bytes.
        size_t cut = kLongestKludgeValue;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return {name, HeaderText(text)};
}

// The name a kludge the base keeps in a subfield of its own goes by; nullptr for the subfields
// that are no control line (names, subject, addresses) and for FTSKLUDGE, which names itself.
const char *SubfieldKludge(uint16_t id) {
    switch (id) {
        case jam::kMsgId: return "MSGID";
        case jam::kReplyId: return "REPLY";
        case jam::kPid: return "PID";
        case jam::kTrace: return "Via";
        case jam::kSeenBy: return "SEEN-BY";
        case jam::kPath: return "PATH";
        case jam::kFlags: return "FLAGS";
        case jam::kTzUtc: return "TZUTC";
        default: return nullptr;
    }
}

// The body's lines as the reader gets them, to `sink`.
msgbase::Status StreamBody(const ArticleSource &source, const ArticleSink &sink,
                           const msgbase::KludgeSink &kludges) {
    // One filter serves the whole body, so what it remembers can carry over from one piece to the
    // next.
    terminal::SafeTextStream safe;
    std::string filtered;
    return msgbase::StreamUtf8Text(
        source.base, source.message,
        [&](std::string_view piece, bool line_end) {
            filtered.clear();
            safe.Feed(piece, &filtered);
            if (line_end) safe.EndText();
            // The view points into a buffer that the next piece overwrites, so a sink must use or
            // copy it before returning. Empty pieces are passed on too, which keeps blank lines.
            sink(filtered, line_end);
            return true;
        },
        kludges);
}

// The headers, and with `body` the body's size measured in the same reading of the text.
msgbase::Status Headers(const ArticleSource &source, bool kludges,
                        std::vector<HeaderLine> *headers, ArticleSize *body) {
    const msgbase::Message &m = source.message;
    headers->clear();
    headers->push_back({"Path", PathHost(source.system) + "!not-for-mail"});
    headers->push_back({"From", FromValue(source)});
    headers->push_back({"Newsgroups", source.area.newsgroup});
    headers->push_back({"Subject", HeaderText(FieldUtf8(m.subject, m.charset))});
    headers->push_back({"Date", DateValue(m)});
    headers->push_back({"Message-ID", MessageId(source.system, source.area, m)});
    if (std::string references = ReferencesValue(source); !references.empty()) {
        headers->push_back({"References", std::move(references)});
    }
    headers->push_back({"X-FTN-To", HeaderText(FieldUtf8(m.to, m.charset))});
    headers->push_back({"MIME-Version", "1.0"});
    headers->push_back({"Content-Type", "text/plain; charset=UTF-8"});
    headers->push_back({"Content-Transfer-Encoding", "8bit"});
    // Stops before the text is read, so *body is filled in only when kludges are asked for.
    if (!kludges) return msgbase::Status::Ok;
    std::vector<msgbase::Subfield> subfields;
    if (msgbase::ReadSubfields(source.base, m, &subfields) != msgbase::Status::Ok) {
        return msgbase::Status::Error;
    }
    for (const msgbase::Subfield &subfield : subfields) {
        if (subfield.id == jam::kFtsKludge) {
            headers->push_back(KludgeHeader(subfield.data, m.charset));
        } else if (const char *name = SubfieldKludge(subfield.id)) {
            // The name is put in front so that KludgeHeader can split it off again: a PID of "xyz"
            // becomes "PID xyz", then X-FTN-PID with "xyz". Subfields without a name here are left
            // out.
            headers->push_back(KludgeHeader(std::string(name) + " " + subfield.data, m.charset));
        }
    }
    // Control lines found in the text itself are added during the reading, so the list is complete
    // only once the stream has ended.
    const msgbase::KludgeSink text_kludges = [&](std::string_view kludge) {
        headers->push_back(KludgeHeader(kludge, m.charset));
    };
    // Nothing to measure: the text is read for its control lines alone.
    if (body == nullptr) {
        return msgbase::StreamUtf8Text(source.base, m, nullptr, text_kludges);
    }
    return StreamBody(
        source,
        [body](std::string_view piece, bool line_end) {
            // A line may come in several pieces, and only the last brings the 2 for CR LF: "Hel"
            // then "lo" with the line end makes 3 + 2 + 2 = 7 bytes and one line.
            body->bytes += piece.size() + (line_end ? 2 : 0);
            body->lines += line_end ? 1 : 0;
        },
        text_kludges);
}

// Each line of a header (a folded one in several) to the sink.
void SendHeader(const HeaderLine &header, const ArticleSink &sink) {
    std::string_view rest = header.value;
    std::string first = header.name + ": ";
    for (bool start = true;; start = false) {
        const size_t fold = rest.find("\r\n");
        // Without a fold left, find gives npos and substr takes all the rest. The blank after each
        // fold stays at the front of its piece, since it marks the line as a continuation.
        const std::string_view piece = rest.substr(0, fold);
        if (start) {
            first.append(piece);
            sink(first, true);
        } else {
            sink(piece, true);
        }
        if (fold == std::string_view::npos) break;
        rest.remove_prefix(fold + 2);
    }
}

// The headers with the control lines, and the article's size from them and the body.
msgbase::Status Measured(const ArticleSource &source, std::vector<HeaderLine> *headers,
                         ArticleSize *size) {
    ArticleSize body;
    if (Headers(source, true, headers, &body) != msgbase::Status::Ok) {
        return msgbase::Status::Error;
    }
    size->bytes = body.bytes + 2;  // the empty line between head and body
    size->lines = body.lines;
    for (const HeaderLine &header : *headers) {
        // "Subject" with "Hi" counts 7 + 4 + 2 = 13 bytes. Folds need no extra, as their CR LF is
        // already part of the value.
        size->bytes += header.name.size() + 4 + header.value.size();  // ": " and CR LF
    }
    return msgbase::Status::Ok;
}

}  // namespace

std::string PathHost(const config::System &system) {
    // The configured name wins; without one the board's address supplies the host.
    return system.news.path_host.empty() ? AddressDomain(BoardAddress(system))
                                         : system.news.path_host;
}

msgbase::Status ArticleHeaders(const ArticleSource &source, bool kludges,
                               std::vector<HeaderLine> *headers) {
    return Headers(source, kludges, headers, nullptr);
}

msgbase::Status WriteArticle(const ArticleSource &source, Part part, const ArticleSink &sink) {
    if (part != Part::Body) {
        std::vector<HeaderLine> headers;
        // The control lines must be known before the first body line goes out, so a whole article
        // reads the text twice: here for the headers and below for the body. A failure here sends
        // nothing, while one in the body comes after the head has gone to the sink.
        if (Headers(source, true, &headers, nullptr) != msgbase::Status::Ok) {
            return msgbase::Status::Error;
        }
        for (const HeaderLine &header : headers) SendHeader(header, sink);
        if (part == Part::Head) return msgbase::Status::Ok;
        // The empty line is sent only between head and body of a whole article, never with either
        // part alone; Measured counts it as 2 bytes.
        sink({}, true);
    }
    return StreamBody(source, sink, nullptr);
}

msgbase::Status MeasureArticle(const ArticleSource &source, ArticleSize *size) {
    std::vector<HeaderLine> headers;
    return Measured(source, &headers, size);
}

msgbase::Status OverviewFields(const ArticleSource &source, std::string *fields) {
    std::vector<HeaderLine> headers;
    ArticleSize size;
    // The size covers the control lines as well, so even a one-line overview costs a full reading
    // of the message.
    if (Measured(source, &headers, &size) != msgbase::Status::Ok) return msgbase::Status::Error;
    std::string subject, from, date, id, references;
    for (const HeaderLine &header : headers) {
        if (header.name == "Subject") subject = Unfolded(header.value);
        if (header.name == "From") from = Unfolded(header.value);
        // Date and Message-ID are taken as they are, while the other three are unfolded, because a
        // line break inside a value would split the overview line.
        if (header.name == "Date") date = header.value;
        if (header.name == "Message-ID") id = header.value;
        // With no References header the string stays empty but its tabs are still written, so the
        // byte and line counts keep their places.
        if (header.name == "References") references = Unfolded(header.value);
    }
    *fields = subject + "\t" + from + "\t" + date + "\t" + id + "\t" + references + "\t" +
              std::to_string(size.bytes) + "\t" + std::to_string(size.lines);
    return msgbase::Status::Ok;
}

}  // namespace nntp
