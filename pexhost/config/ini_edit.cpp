// ini_edit.cpp - an INI text changed line by line (rules in ini_edit.h).
#include "pexhost/config/ini_edit.h"

#include <charconv>

#include "pexhost/config/ini.h"

namespace config {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using common::Trim;

bool Blank(std::string_view body) { return Trim(body).empty(); }

bool Comment(std::string_view body) {
    const std::string_view s = Trim(body);
    return !s.empty() && (s.front() == ';' || s.front() == '#');
}

// The section a line opens, as the description's loader names it; false for other lines.
bool SectionOf(std::string_view body, SectionId *id) {
    // The reader's own classifier decides, so the editor and ParseIni agree on which lines are
    // headers.
    const IniLine line = ClassifyIniLine(body);
    if (line.kind != IniLine::Kind::Section) return false;
    const size_t blank = line.name.find_first_of(" \t");
    id->word = std::string(line.name.substr(0, blank));
    id->number = 0;
    if (blank == std::string_view::npos) return true;
    const std::string_view digits = Trim(line.name.substr(blank));
    const char *end = digits.data() + digits.size();
    const auto [next, failure] = std::from_chars(digits.data(), end, id->number);
    // "[area 012]" gives 12, while "[area 12b]" stops before the end, and a number too large for
    // int sets failure; both give -1. Such a section still bounds its neighbours.
    if (failure != std::errc() || next != end) id->number = -1;  // no number this editor names
    return true;
}

bool Same(const SectionId &a, const SectionId &b) {
    return a.number == b.number && common::EqualNoCase(a.word, b.word);
}

std::string EntryLine(std::string_view indent, std::string_view key, std::string_view value) {
    const std::string text = IniValueText(value);
    // An empty value leaves no blank after the '='.
    return std::string(indent) + std::string(key) + (text.empty() ? " =" : " = " + text);
}

}  // namespace

std::string IniValueText(std::string_view value) {
    if (value.empty()) return "";
    const bool blank_end = value.front() == ' ' || value.front() == '\t' ||
                           value.back() == ' ' || value.back() == '\t';
    // A value "x" with its own quotes is written as ""x"", and the reader, removing one pair,
    // gives "x" back with them. A quote at one end only needs nothing.
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (!blank_end && !quoted) return std::string(value);
    std::string text(1, '"');
    text += value;
    text += '"';
    return text;
}

IniDocument::IniDocument(std::string_view text) {
    // Mark first, then Ctrl-Z, as in the reader, so both number the lines alike.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        bom_ = kByteOrderMark;
        text.remove_prefix(kByteOrderMark.size());
    }
    const size_t stop = text.find('\x1A');
    if (stop != std::string_view::npos) {
        tail_ = text.substr(stop);
        text = text.substr(0, stop);
    }
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        Line line;
        // The body is copied, so the document does not depend on the caller's text afterwards.
        line.body = text.substr(0, lf);
        if (lf != std::string_view::npos) {
            line.end = "\n";
            if (!line.body.empty() && line.body.back() == '\r') {
                line.body.pop_back();
                line.end = "\r\n";
            }
        }
        if (newline_.empty() && !line.end.empty()) newline_ = line.end;
        line.origin = static_cast<int>(lines_.size()) + 1;
        lines_.push_back(std::move(line));
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    }
    if (newline_.empty()) newline_ = "\n";
}

// With no change made, this gives back the constructor's text byte for byte.
std::string IniDocument::Text() const {
    std::string text = bom_;
    for (const Line &line : lines_) {
        text += line.body;
        text += line.end;
    }
    text += tail_;
    return text;
}

int IniDocument::OriginalLine(int line) const {
    // A number outside the text gets 0 as well, the same answer as for an added line.
    if (line < 1 || static_cast<size_t>(line) > lines_.size()) return 0;
    return lines_[static_cast<size_t>(line) - 1].origin;
}

bool IniDocument::HasSection(const SectionId &section) const {
    Span span;
    return Find(section, &span);
}

// Repeated sections give repeated numbers, and a header whose number could not be read gives -1.
std::vector<int> IniDocument::Numbers(std::string_view word) const {
    std::vector<int> numbers;
    SectionId id;
    for (const Line &line : lines_)
        if (SectionOf(line.body, &id) && common::EqualNoCase(id.word, word))
            numbers.push_back(id.number);
    return numbers;
}

bool IniDocument::Find(const SectionId &section, Span *span) const {
    SectionId id;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // When a section is repeated, the first one in the file is the one found, so Set, Remove
        // and RemoveSection act on that one alone.
        if (SectionOf(lines_[i].body, &id) && Same(id, section)) {
            *span = SpanAt(i);
            return true;
        }
    }
    return false;
}

size_t IniDocument::LeadStart(size_t header) const {
    size_t start = header;
    while (start > 0 && Comment(lines_[start - 1].body)) --start;
    return start;
}

// Example, counting from 0: "[area 1]", "name = A", "; note", "", "; next", "[area 2]". For header
// 0, next is 5, lead is 4 and last_entry is 1; end starts at 2, passes the note and stops at the
// blank line, so it is 3.
IniDocument::Span IniDocument::SpanAt(size_t header) const {
    Span span;
    span.header = header;
    SectionId id;
    size_t next = header + 1;
    while (next < lines_.size() && !SectionOf(lines_[next].body, &id)) ++next;
    // Comments directly above the next header are that section's, even when they follow this one's
    // last entry without a blank line.
    const size_t lead = next < lines_.size() ? LeadStart(next) : next;
    for (size_t i = header + 1; i < next; ++i)
        if (ClassifyIniLine(lines_[i].body).kind == IniLine::Kind::Entry)
            span.last_entry = static_cast<long>(i);
    span.end = span.last_entry >= 0 ? static_cast<size_t>(span.last_entry) + 1 : header + 1;
    while (span.end < lead && !Blank(lines_[span.end].body)) ++span.end;
    return span;
}

void IniDocument::Insert(size_t at, const std::vector<std::string> &bodies) {
    // Without this, the first new line would run on from the unterminated last one. The text then
    // ends with a line end, as every added line has one.
    if (at == lines_.size() && !lines_.empty() && lines_.back().end.empty())
        lines_.back().end = newline_;
    std::vector<Line> added;
    for (const std::string &body : bodies) added.push_back({body, newline_, 0});
    lines_.insert(lines_.begin() + static_cast<long>(at), added.begin(), added.end());
}

bool IniDocument::Set(const SectionId &section, std::string_view key, std::string_view value) {
    Span span;
    if (!Find(section, &span)) return false;
    SectionId id;
    for (size_t i = span.header + 1; i < lines_.size() && !SectionOf(lines_[i].body, &id); ++i) {
        const IniLine line = ClassifyIniLine(lines_[i].body);
        if (line.kind != IniLine::Kind::Entry || !common::EqualNoCase(line.name, key)) continue;
        const std::string &body = lines_[i].body;
        // An entry has a non-blank byte, so the search finds one. "  Name=Old" set to New becomes
        // "  Name = New": indent and key stay, the spacing around '=' does not.
        const std::string_view indent(body.data(), body.find_first_not_of(" \t"));
        // indent and line.name point into the body being replaced; this works because EntryLine
        // builds a separate string before the assignment.
        lines_[i].body = EntryLine(indent, line.name, value);
        return true;
    }
    // Directly after the last entry, ahead of any comments that follow it. In a section without
    // entries, span.end puts the line below the comments that directly follow the header.
    const size_t at = span.last_entry >= 0 ? static_cast<size_t>(span.last_entry) + 1 : span.end;
    Insert(at, {EntryLine("", key, value)});
    return true;
}

void IniDocument::Remove(const SectionId &section, std::string_view key) {
    Span span;
    if (!Find(section, &span) || span.last_entry < 0) return;
    // Goes upwards, so an erased line shifts only lines already looked at.
    for (size_t i = static_cast<size_t>(span.last_entry); i > span.header; --i) {
        const IniLine line = ClassifyIniLine(lines_[i].body);
        if (line.kind == IniLine::Kind::Entry && common::EqualNoCase(line.name, key))
            lines_.erase(lines_.begin() + static_cast<long>(i));
    }
}

void IniDocument::AddSection(const SectionId &section,
                             const std::vector<std::pair<std::string, std::string>> &entries) {
    if (HasSection(section)) return;
    std::vector<std::string> block = {"[" + section.word + " " + std::to_string(section.number) +
                                      "]"};
    if (section.number == 0) block[0] = "[" + section.word + "]";
    for (const auto &[key, value] : entries) block.push_back(EntryLine("", key, value));

    long before = -1, last = -1;  // headers of the first higher and of the last of the word
    SectionId id;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!SectionOf(lines_[i].body, &id) || !common::EqualNoCase(id.word, section.word))
            continue;
        // With areas 1, 3 and 9 in the file, adding 5 sets before to the header of 9. In a file
        // out of order the first higher number still decides. Headers numbered -1 never count as
        // higher, but can be last.
        if (before < 0 && id.number > section.number) before = static_cast<long>(i);
        last = static_cast<long>(i);
    }
    if (before >= 0) {
        // Above the comments that belong to the higher section, so they stay attached to their
        // header.
        const size_t at = LeadStart(static_cast<size_t>(before));
        if (at > 0 && !Blank(lines_[at - 1].body)) block.insert(block.begin(), "");
        block.push_back("");
        Insert(at, block);
        return;
    }
    // SpanAt ends before the next section's leading comments, so the new block does not come
    // between them and their header.
    const size_t at = last >= 0 ? SpanAt(static_cast<size_t>(last)).end : lines_.size();
    if (at > 0 && !Blank(lines_[at - 1].body)) block.insert(block.begin(), "");
    // Blank lines are added only where none stands, so the block is set apart without doubling a
    // gap.
    if (at < lines_.size() && !Blank(lines_[at].body)) block.push_back("");
    Insert(at, block);
}

bool IniDocument::RemoveSection(const SectionId &section) {
    Span span;
    if (!Find(section, &span)) return false;
    // Taken before the erase, while the old last line is still there. The view stays valid because
    // line ends point to literals, not into the erased lines.
    const std::string_view last_end = span.end == lines_.size() ? lines_.back().end : "";
    lines_.erase(lines_.begin() + static_cast<long>(span.header),
                 lines_.begin() + static_cast<long>(span.end));
    // One blank line where the section stood, none at the ends of the text.
    const size_t at = span.header;
    const bool blank_before = at == 0 || Blank(lines_[at - 1].body);
    // For "x = 1", "", "[b]", "", "[c]", removing b leaves two blank lines together, and one goes.
    // At the top of the text the blank line that would come first goes.
    if (at < lines_.size() && Blank(lines_[at].body) && blank_before) {
        lines_.erase(lines_.begin() + static_cast<long>(at));
    } else if (at == lines_.size()) {
        while (!lines_.empty() && Blank(lines_.back().body)) lines_.pop_back();
        // A text that ended without a line end still does so after its last section is gone.
        if (!lines_.empty() && last_end.empty()) lines_.back().end = "";
    }
    return true;
}

}  // namespace config
