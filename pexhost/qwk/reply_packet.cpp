// reply_packet.cpp - a reply packet unpacked, its replies read and checked, TODOOR.EXT read
// (reply_packet.h).
#include "pexhost/qwk/reply_packet.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <string_view>

#include "pexhost/archive/archive.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/common/text.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/qwk/fields.h"
#include "pexhost/qwk/qwk_format.h"
#include "pexhost/terminal/safe_text.h"

namespace qwk {
namespace {

namespace fs = std::filesystem;

// Bytes of the packet quoted in a message: one line, nothing a terminal would act on.
std::string Quoted(const std::string &bytes) { return terminal::SafeHeader(bytes); }

// "reply 3" as the messages name a reply.
std::string Named(int index) { return "reply " + std::to_string(index); }

// The member of `names` that is `wanted`, ignoring letter case; empty when none is.
std::string Member(const std::vector<std::string> &names, const std::string &wanted) {
    // Returns the name as the archive spells it, not as it was asked for: the path is built from
    // it, and a file system may tell letter cases apart. The first match wins.
    for (const std::string &name : names) {
        if (common::EqualNoCase(name, wanted)) return name;
    }
    return "";
}

// A member that names the replies of another board (*.MSG); empty when none does.
std::string OtherBoardsReplies(const std::vector<std::string> &names) {
    for (const std::string &name : names) {
        // The length test guards the substr and passes over a member named just ".MSG". Of
        // "OTHER.MSG" the last four characters are compared.
        if (name.size() > 4 && common::EqualNoCase(name.substr(name.size() - 4), kRepliesEnd)) {
            return name;
        }
    }
    return "";
}

// Read and unread forms count alike, as does mail to the sysop: what matters for a reply is that
// it is not public.
bool IsPrivateStatus(char status) {
    return status == kPrivate || status == kPrivateRead || status == kToSysop ||
           status == kToSysopRead;
}

bool KnownStatus(char status) {
    return status == kPublic || status == kPublicRead || IsPrivateStatus(status);
}

// The text's lines as its bytes have them: ends at 0xE3, CR LF, LF or CR; the blanks and NULs
// that pad the last block dropped.
std::vector<std::string> RawLines(std::string_view raw) {
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.remove_suffix(1);
    // The padding was cut before the split, so it cannot become a last line of blanks. "a", 0xE3,
    // 0xE3, "b" gives the three lines "a", "" and "b": blank lines within the text are kept.
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < raw.size(); ++at) {
        const char c = raw[at];
        if (c == kLineEnd || c == '\n' || c == '\r') {
            // Steps over the LF of a CR LF pair, which would otherwise count as a second end and
            // put a blank line after each line.
            if (c == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n') ++at;
            lines.push_back(std::move(line));
            // A moved-from string has no certain content, so it is emptied before the next line is
            // gathered.
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without an end mark still counts; a text that closes with one gets no extra
    // blank line.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The charset a kludge line names ("\x01CHRS: UTF-8 4"); empty when it names none.
std::string KludgeCharset(std::string_view line) {
    if (line.empty() || line[0] != '\x01') return "";
    line.remove_prefix(1);
    for (std::string_view key : {std::string_view("CHRS:"), std::string_view("CHARSET:")}) {
        if (line.size() >= key.size() && common::EqualNoCase(line.substr(0, key.size()), key)) {
            // For "CHRS: UTF-8 4" the value is "UTF-8 4", cut at the blank to "UTF-8". Without a
            // blank, find gives npos and the whole value is kept.
            const std::string_view value = common::Trim(line.substr(key.size()));
            return std::string(value.substr(0, value.find(' ')));
        }
    }
    return "";
}

// The header's field begins the extended line's value, ignoring letter case.
bool Extends(const std::string &field, const std::string &value) {
    // The header holds the first 25 bytes of a long field: "Question about the new do" is extended
    // by "Question about the new door", but not by "Something else". This keeps an ordinary text
    // line that starts with "To:" from replacing the addressee. An empty field is never extended.
    return !field.empty() && value.size() >= field.size() &&
           common::EqualNoCase(std::string_view(value).substr(0, field.size()), field);
}

// Takes the extended format's lines from the start of the text into the reply's fields.
size_t TakeLongFields(const std::vector<std::string> &lines, Reply *reply) {
    // Counts the lines used up, which is where the caller starts the reply's text.
    size_t taken = 0;
    for (; taken < lines.size(); ++taken) {
        const std::string &line = lines[taken];
        std::string *field = nullptr;
        size_t skip = 0;
        for (auto [prefix, target] : {std::pair{kToLine, &reply->to},
                                      std::pair{kFromLine, &reply->from},
                                      std::pair{kSubjectLine, &reply->subject}}) {
            // Drops the prefix's closing blank, so that "To:Bob" is recognised as well as "To:
            // Bob".
            const std::string key(std::string_view(prefix).substr(0, std::strlen(prefix) - 1));
            if (line.size() >= key.size() && common::EqualNoCase(line.substr(0, key.size()), key)) {
                field = target;
                skip = key.size();
            }
        }
        if (field == nullptr) break;
        const std::string value(common::Trim(std::string_view(line).substr(skip)));
        // The exception to the rule above: where the subject starts with "@", the line's value
        // replaces it without having to begin with it.
        const bool address = field == &reply->subject && field->starts_with("@");
        // The first line that does not fit ends the search and stays in the text, with all that
        // follows.
        if (!Extends(*field, value) && !address) break;
        *field = terminal::SafeHeader(value);
    }
    // One blank line that closes the extended lines goes with them. Without such lines a leading
    // blank line is the writer's own and stays.
    if (taken > 0 && taken < lines.size() && lines[taken].empty()) ++taken;
    return taken;
}

// The reply's text from its blocks: charset, kludge lines, the extended lines.
bool TakeText(std::string_view raw, Reply *reply, std::string *error) {
    std::vector<std::string> lines = RawLines(raw);
    std::string charset;
    std::string joined;
    for (const std::string &line : lines) {
        // The first kludge line that names a charset decides; later ones are not looked at.
        if (charset.empty()) charset = KludgeCharset(line);
        joined += line;
        joined += '\r';
    }
    // Checked only when the text claims UTF-8. The position reported counts from 1 in the joined
    // text, where each line end is one byte, so a CR LF in the file counts once.
    if (common::EqualNoCase(charset, "UTF-8") || common::EqualNoCase(charset, "UTF8")) {
        if (const size_t at = codepage::FirstNotUtf8(joined); at != std::string::npos) {
            *error = Named(reply->index) + " says its text is UTF-8, but byte " +
                     std::to_string(at + 1) + " of it is not (a CP437 text sent as UTF-8?)";
            return false;
        }
    }
    lines = msgbase::DisplayLines(joined, "");
    // Needs the fields TakeHeader has set, because the extended lines are matched against them.
    const size_t from = TakeLongFields(lines, reply);
    reply->text.clear();
    for (size_t i = from; i < lines.size(); ++i) {
        reply->text += lines[i];
        reply->text += '\r';
    }
    return true;
}

// The conference a reply's header names: its number field, else its binary word.
bool ConferenceOf(const MessageHeader &header, int *conference) {
    uint64_t number = 0;
    // A number field that cannot be read, or one above 65535, fails the reply without a look at
    // the binary word; that word is used only when the field reads as 0.
    if (!FieldNumber(header.number, sizeof header.number, &number) || number > 0xFFFF) {
        return false;
    }
    *conference = number != 0 ? static_cast<int>(number) : Word(header.conference);
    // With both places 0 the reply names no conference, since 0 stands for none here.
    return *conference != 0;
}

// The header's fields into the reply; false with *error when the format does not allow them.
bool TakeHeader(const MessageHeader &header, uint64_t blocks_left, Reply *reply,
                uint64_t *blocks, std::string *error) {
    const std::string name = Named(reply->index);
    if (!KnownStatus(header.status)) {
        *error = name + " has the status '" + Quoted(std::string(1, header.status)) +
                 "', which is no reply this board takes (public or private ones only)";
        return false;
    }
    // The count includes the header block, so 0 is impossible; let through, it would wrap around
    // where ReadReplies takes one off for the header.
    if (!FieldNumber(header.blocks, sizeof header.blocks, blocks) || *blocks == 0) {
        *error = name + " has no sound block count ('" +
                 Quoted(FieldText(header.blocks, sizeof header.blocks)) + "')";
        return false;
    }
    // Keeps a made-up count from asking for a huge buffer and keeps `blocks_left` from dropping
    // below zero. With 3 blocks left, a claim of 4 is refused.
    if (*blocks > blocks_left) {
        *error = name + " claims " + std::to_string(*blocks) + " blocks, but the file holds " +
                 "only " + std::to_string(blocks_left) + " more";
        return false;
    }
    if (!ConferenceOf(header, &reply->conference)) {
        *error = name + " names no conference ('" +
                 Quoted(FieldText(header.number, sizeof header.number)) + "')";
        return false;
    }
    if (!FieldNumber(header.reference, sizeof header.reference, &reply->reference)) {
        reply->reference = 0;  // an odd reference is taken as none: the reply stays a reply
    }
    reply->is_private = IsPrivateStatus(header.status);
    // A killed reply is still read and handed on with this mark; leaving it out is for the
    // receiver of the replies to decide.
    reply->killed = header.active == kKilled;
    reply->to = terminal::SafeHeader(FieldText(header.to, sizeof header.to));
    reply->from = terminal::SafeHeader(FieldText(header.from, sizeof header.from));
    reply->subject = terminal::SafeHeader(FieldText(header.subject, sizeof header.subject));
    // Kept apart because TakeLongFields may later replace the subject with a longer one.
    reply->header_subject = reply->subject;
    if (!HeaderMoment(std::string_view(header.date, sizeof header.date),
                      std::string_view(header.time, sizeof header.time), &reply->written)) {
        // A date or time that cannot be read does not refuse the reply; 0 stands for an unknown
        // moment.
        reply->written = 0;
    }
    return true;
}

// An unkeyed BLAKE2b hash over the header and the raw text blocks, padding included, as 64 hex
// digits from 32 bytes. The reply's place in the file is not part of it, so the same blocks give
// the same hash wherever they stand.
std::string HashOf(const MessageHeader &header, std::string_view raw) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(&header),
                              sizeof header);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(raw.data()),
                              raw.size());
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash_final(&state, hash, sizeof hash);
    char hex[2 * crypto_generichash_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

}  // namespace

bool UnpackReplyPacket(const fs::path &file, const fs::path &dir, const std::string &bbs_id,
                       fs::path *replies, fs::path *to_door, std::string *error) {
    if (archive::KindOfFile(file) != archive::Kind::Zip) {
        *error = "the file is not a zip file, which a reply packet is";
        return false;
    }
    const archive::Limits limits{kReplyMembers, kReplyBytes, kReplyBytes};
    std::vector<std::string> names;
    std::string why;
    if (!archive::UnpackZip(file, dir, limits, &names, &why)) {
        *error = "the reply packet cannot be unpacked: " + why;
        return false;
    }
    // For a board "MYBOARD" this is "MYBOARD.MSG".
    const std::string wanted = bbs_id + kRepliesEnd;
    const std::string found = Member(names, wanted);
    if (found.empty()) {
        // Looked for only to give a clearer error: a packet for another board is told apart from
        // one with no replies file.
        const std::string other = OtherBoardsReplies(names);
        *error = other.empty() ? "the reply packet holds no " + wanted
                               : "the reply packet holds " + other + ", not " + wanted +
                                     ": it is for another board";
        return false;
    }
    *replies = dir / found;
    const std::string door = Member(names, kToDoorFile);
    *to_door = door.empty() ? fs::path() : dir / door;
    return true;
}

bool ReadReplies(const fs::path &file, const std::string &bbs_id,
                 const std::function<bool(const Reply &, std::string *error)> &each,
                 std::string *error) {
    std::ifstream in(file, std::ios::binary);
    std::error_code failure;
    const uint64_t size = fs::file_size(file, failure);
    if (!in || failure) {
        *error = file.filename().string() + " cannot be read";
        return false;
    }
    // A sound file has at least the board's block. 1024 bytes are 8 blocks; 1000 bytes are
    // refused. With exactly 128 there are no replies, and the result is still true.
    if (size % kBlock != 0 || size < kBlock) {
        *error = file.filename().string() + " has " + std::to_string(size) +
                 " bytes, which are no whole number of " + std::to_string(kBlock) +
                 "-byte blocks";
        return false;
    }
    char first[kBlock];
    in.read(first, sizeof first);
    const std::string named(common::Trim(FieldText(first, sizeof first)));
    if (!common::EqualNoCase(named, bbs_id)) {
        *error = file.filename().string() + " is for the board '" + Quoted(named.substr(0, 8)) +
                 "', not this one (" + bbs_id + ")";
        return false;
    }
    // The first block names the board, so a file of 8 blocks leaves 7 for replies. The loop runs
    // until these are used up exactly.
    uint64_t blocks_left = size / kBlock - 1;
    for (int index = 1; blocks_left > 0; ++index) {
        MessageHeader header;
        in.read(reinterpret_cast<char *>(&header), sizeof header);
        Reply reply;
        reply.index = index;
        uint64_t blocks = 0;
        if (!in || !TakeHeader(header, blocks_left, &reply, &blocks, error)) {
            // After a failed read TakeHeader is not called and has set no error, so the text comes
            // from here; otherwise its own error stands.
            if (!in) *error = file.filename().string() + " cannot be read";
            return false;
        }
        // A reply of 4 blocks has 3 * 128 = 384 bytes of text; one of a single block has none.
        std::string raw((blocks - 1) * kBlock, '\0');
        in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
        if (!in) {
            *error = file.filename().string() + " cannot be read";
            return false;
        }
        blocks_left -= blocks;
        // Taken from the bytes as read, before TakeText sorts out the lines and fields, so it does
        // not depend on how they are interpreted.
        reply.hash = HashOf(header, raw);
        // Replies are handed over one by one as they are read. If the third is faulty, `each` has
        // already had the first two, so a caller that wants all or nothing must hold them back
        // until the result is true.
        if (!TakeText(raw, &reply, error) || !each(reply, error)) return false;
    }
    return true;
}

std::vector<AreaChoice> ReadToDoor(const fs::path &file) {
    std::vector<AreaChoice> choices;
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields no lines, and so an empty list rather than an error.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        for (size_t at = 0; at < line.size();) {
            const size_t start = line.find_first_not_of(' ', at);
            if (start == std::string::npos) break;
            // The last word has no blank after it: find then gives npos, and min takes the end of
            // the line instead.
            const size_t end = std::min(line.find(' ', start), line.size());
            words.push_back(line.substr(start, end - start));
            at = end;
        }
        uint64_t area = 0;
        // Expects lines such as "AREA 12 a". Other lines, and areas that are 0 or above 65535, are
        // passed over without failing the rest.
        if (words.size() < 3 || !common::EqualNoCase(words[0], "AREA") ||
            !FieldNumber(words[1].data(), words[1].size(), &area) || area == 0 ||
            area > 0xFFFF) {
            continue;
        }
        const std::string &flags = words[2];
        // The flags are case-sensitive, and 'D' is tested first, so "aD" leaves the area out. A
        // line with none of these letters changes nothing.
        if (flags.find('D') != std::string::npos) {
            choices.push_back({static_cast<int>(area), false});
        } else if (flags.find_first_of("apg") != std::string::npos) {
            choices.push_back({static_cast<int>(area), true});
        }
    }
    // The choices keep the file's order, and an area named twice appears twice.
    return choices;
}

}  // namespace qwk
