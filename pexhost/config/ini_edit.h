// ini_edit.h - an INI text changed in place, the way a sysop would change it in an editor:
// every line not changed keeps its bytes, so comments, blank lines, the order of sections and
// keys, letter case and line ends all stay as they were.
//
// Data model: the text is a list of lines, each with its own line end ("\n", "\r\n", or none
// for a last line without one); a byte order mark before the first line and whatever follows
// a Ctrl-Z (which ends the text for the reader, ini.h) are kept aside and written back as they
// were. A section is named by a word and a number: "[area 12]" is ("area", 12), "[system]" is
// ("system", 0); words ignore letter case, numbers their leading zeros, as the description's
// loader reads them. A section runs from its "[...]" line to the next one; the comment lines
// right above a "[...]" line, with no blank line between, belong to the section below them.
//
//   IniDocument document(text);
//   document.Set({"area", 3}, "name", "Harbour Notices");   // changes the line, or adds one
//   document.AddSection({"area", 7}, {{"name", "Boats"}, {"jam", "msgbase/boats"}});
//   document.RemoveSection({"group", 4});
//   std::string changed = document.Text();
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

struct SectionId {
    std::string word;  // "area", "group", "system"
    int number = 0;    // 0: a section without a number
};

class IniDocument {
public:
    explicit IniDocument(std::string_view text);

    std::string Text() const;

    bool HasSection(const SectionId &section) const;
    // The numbers of the sections of a word ("area"), in file order.
    std::vector<int> Numbers(std::string_view word) const;

    // The first entry of the key (ignoring case) gets the value, the key as written staying; a
    // section without the key gets a line after its last entry. False when there is no such
    // section.
    bool Set(const SectionId &section, std::string_view key, std::string_view value);
    // Removes every entry of the key from the section (its default then holds).
    void Remove(const SectionId &section, std::string_view key);
    // A new section with these entries, among the sections of its word in number order (before
    // the first one numbered higher, else after the last one), or at the end when the text has
    // none of its word. Nothing when the section is there already.
    void AddSection(const SectionId &section,
                    const std::vector<std::pair<std::string, std::string>> &entries);
    // Removes the section: its "[...]" line, its entries and the comments inside it. The
    // comments above it stay (they may speak of more than this section). False when there is
    // no such section.
    bool RemoveSection(const SectionId &section);

    // The number a line of Text() had in the text the document was made from (both from 1);
    // 0 for a line the changes added.
    int OriginalLine(int line) const;

private:
    struct Line {
        std::string body;  // without the line end
        std::string_view end;  // "\n", "\r\n" or "" (the last line, without one): literals
        int origin = 0;    // its number in the text given, 0 for an added line
    };
    // Where a section stands: its "[...]" line, the line after its last line that is neither
    // blank nor a comment belonging to the next section, and its last entry line (-1: none).
    struct Span {
        size_t header = 0;
        size_t end = 0;
        long last_entry = -1;
    };

    bool Find(const SectionId &section, Span *span) const;
    Span SpanAt(size_t header) const;
    size_t LeadStart(size_t header) const;
    void Insert(size_t at, const std::vector<std::string> &bodies);

    std::string bom_;
    std::vector<Line> lines_;
    std::string tail_;     // from a Ctrl-Z on
    std::string_view newline_;  // the line end new lines get: the text's first one, else "\n"
};

// How a value is written so that the reader gives it back as it is: as it stands, or in
// double quotes when it has blanks at its ends or is itself in quotes. A value must not hold
// a line end or a Ctrl-Z (the reader could not give it back); callers refuse such values.
std::string IniValueText(std::string_view value);

}  // namespace config
