// area_index.cpp - building, drawing and running the area index (area_index.h).
//
// Data model: the gathered AreaList, cut into pages of kListRows rows; the bar is a row of the
// page. Drawing appends CP437 bytes with the terminal layer's colour and cursor sequences; a bar
// move redraws the two rows it touches, a page turn the list rows and the page number.
#include "pexhost/board/area_index.h"

#include <algorithm>
#include <cstdlib>

#include "pexhost/board/keys.h"
#include "pexhost/common/local_time.h"
#include "pexhost/services/area_bases.h"
#include "pexhost/mail/caller_rules.h"

namespace board {
namespace {

// Rows and columns of the screen.
constexpr int kTitleRow = 1;
constexpr int kColumnsRow = 2;
constexpr int kRuleRow = 3;
constexpr int kFirstListRow = 4;
constexpr int kBottomRow = kFirstListRow + kListRows;  // 21
constexpr int kInfoRow = 22;
constexpr int kKeysRow = 23;
constexpr int kInputRow = 24;
constexpr int kWidth = 80;
constexpr int kInner = kWidth - 2;  // between the frame's sides
constexpr size_t kNameWidth = 36;
// Five digits hold the largest 16-bit area number, 65535, and keep the typed number far below the
// range of int.
constexpr size_t kMaxNumberDigits = 5;

// PC attributes.
constexpr int kFrame = 0x09;
constexpr int kTitle = 0x0F;
constexpr int kColumnTitles = 0x0E;
constexpr int kGroupRule = 0x08;
constexpr int kGroupName = 0x0D;
constexpr int kNumber = 0x03;
constexpr int kName = 0x07;
constexpr int kZero = 0x08;
constexpr int kNew = 0x0A;
constexpr int kPersonal = 0x0E;
constexpr int kDate = 0x03;
constexpr int kInfo = 0x0B;
constexpr int kKeyName = 0x0F;
constexpr int kKeyText = 0x07;
constexpr int kAnswer = 0x0C;
constexpr int kPlain = terminal::kDefaultAttribute;
constexpr int kBarBackground = 0x10;

// CP437 box drawing.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8',
               kBottomRight = '\xBC', kDouble = '\xCD', kSide = '\xBA', kRuleLeft = '\xC7',
               kRuleRight = '\xB6', kSingle = '\xC4', kMailMark = '\xFE';

// Keeps the foreground in the low four bits and swaps the rest for the bar's background: 0x0E
// becomes 0x1E.
int Lit(int attribute, bool lit) { return lit ? (attribute & 0x0F) | kBarBackground : attribute; }

// A count below zero gives an empty string; passed on as it is, it would turn into a huge size.
std::string Repeat(char ch, int count) { return std::string(count > 0 ? count : 0, ch); }

std::string Cut(const std::string &text, size_t width) {
    return text.size() <= width ? text : text.substr(0, width);
}

// Pads but does not cut, so a number keeps all its digits, while Left cuts to the exact width.
std::string Right(const std::string &text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Left(const std::string &text, size_t width) {
    return text.size() >= width ? text.substr(0, width)
                                : text + std::string(width - text.size(), ' ');
}

// "14 Nov 24" from JAM seconds (local time stored as they stand); "-" for none.
std::string ShortDate(uint32_t jam_seconds) {
    if (jam_seconds == 0) return "-";
    // The seconds are local time already, so they are formatted as UTC; a conversion to local time
    // would shift them twice.
    return common::UtcTimeText(jam_seconds, "%d %b %y");  // the C locale: English months
}

// Appends text in one attribute.
struct Painter {
    terminal::OutputState &state;
    std::string out;

    void At(int column, int row) { terminal::GotoXY(state, column, row, out); }
    void Text(int attribute, std::string_view text) {
        terminal::SetColor(state, attribute, out);
        terminal::ScreenText(state, text, out);
    }
};

// The row fills all 80 columns: for the label "Page 1 of 2" the corner takes 1, the fill before it
// 3, the label with its blanks 13, the fill after it 62 and the right corner 1.
void DrawFrameRow(Painter &p, int row, char left, char fill, char right, const std::string &label,
                  int label_attribute) {
    p.At(1, row);
    const int before = 3;
    p.Text(kFrame, std::string(1, left) + Repeat(fill, before));
    int used = before;
    if (!label.empty()) {
        p.Text(label_attribute, " " + label + " ");
        used += static_cast<int>(label.size()) + 2;
    }
    p.Text(kFrame, Repeat(fill, kInner - used) + std::string(1, right));
}

// Fills the 78 columns inside the frame: 4 for the lead, the name, a blank and a rule for the
// rest. Cutting the name to 70 leaves a rule of at least 3; a name of 5 gets one of 68.
void DrawHeading(Painter &p, const IndexRow &row) {
    std::string name = row.group->name + (row.continued ? " (continued)" : "");
    name = Cut(name, kInner - 8);
    p.Text(kGroupRule, std::string(" ") + kSingle + kSingle + " ");
    p.Text(kGroupName, name);
    p.Text(kGroupRule, " ");
    p.Text(kGroupRule, Repeat(kSingle, kInner - 5 - static_cast<int>(name.size())));
}

// A dash tells an area that was not counted from one with a count of 0.
std::string Count(const mail::AreaLine &line, uint32_t value) {
    return line.counted ? std::to_string(value) : "-";
}

// The columns add up to the 78 inside the frame: 1 + 5 + 2 + 36 + 7 + 7 + 8 + 2 + 9 + 1. The
// titles in DrawIndex use the same widths, so change both together.
void DrawArea(Painter &p, const mail::AreaLine &line, bool lit) {
    const msgbase::Tally &t = line.tally;
    const bool personal = line.counted && t.personal > 0;
    p.Text(Lit(kPersonal, lit), personal ? std::string(1, kMailMark) : " ");
    p.Text(Lit(kNumber, lit), Right(std::to_string(line.area->number), kMaxNumberDigits) + "  ");
    p.Text(Lit(kName, lit), Left(line.area->name, kNameWidth));
    p.Text(Lit(kName, lit), Right(Count(line, t.total), 7));
    p.Text(Lit(line.counted && t.fresh > 0 ? kNew : kZero, lit), Right(Count(line, t.fresh), 7));
    p.Text(Lit(personal ? kPersonal : kZero, lit), Right(Count(line, t.personal), 8));
    p.Text(Lit(kDate, lit), "  " + Left(line.counted ? ShortDate(t.last_date) : "-", 9) + " ");
}

// One list row (1..kListRows) of the page, lit when the bar is on it.
void DrawListRow(Painter &p, const IndexScreen &s, int index) {
    // The index counts from 0, so 0 to 16 land on screen rows 4 to 20.
    const int row = kFirstListRow + index;
    p.At(1, row);
    p.Text(kFrame, std::string(1, kSide));
    const size_t rows = s.pages.empty() ? 0 : s.pages[s.page].size();
    if (index < static_cast<int>(rows)) {
        const IndexRow &r = s.pages[s.page][index];
        if (r.line == nullptr) {
            DrawHeading(p, r);
        } else {
            DrawArea(p, *r.line, index == s.bar);
        }
    } else if (s.pages.empty() && index == 1) {
        p.Text(kName, Left("   There are no message areas you may read.", kInner));
    } else {
        // Blanks wipe what a longer page left on this row before a page turn.
        p.Text(kPlain, Repeat(' ', kInner));
    }
    p.Text(kFrame, std::string(1, kSide));
}

std::string PageLabel(const IndexScreen &s) {
    const size_t pages = s.pages.empty() ? 1 : s.pages.size();
    return "Page " + std::to_string(s.page + 1) + " of " + std::to_string(pages);
}

void DrawList(Painter &p, const IndexScreen &s) {
    for (int i = 0; i < kListRows; ++i) DrawListRow(p, s, i);
    DrawFrameRow(p, kBottomRow, kBottomLeft, kDouble, kBottomRight, PageLabel(s), kInfo);
}

std::string InfoText(const IndexScreen &s) {
    const mail::AreaList &l = s.list;
    if (l.personal == 0) return s.caller + ", no new messages are addressed to you.";
    return s.caller + ", " + std::to_string(l.personal) + " new message" +
           (l.personal == 1 ? " is" : "s are") + " addressed to you in " +
           std::to_string(l.areas_with_personal) + " area" +
           (l.areas_with_personal == 1 ? "" : "s") + " (" + kMailMark + ").";
}

// Both words for Enter are padded to 8 columns, so the keys after it stay put, and the row ends at
// column 79.
void DrawKeys(Painter &p, IndexFor purpose) {
    p.At(1, kKeysRow);
    const struct {
        const char *key, *text;
    } keys[] = {{"Up Down PgUp PgDn", " move   "},
                {"Enter", purpose == IndexFor::Writing ? " write  " : " read   "},
                {"N", " next new   "},
                {"0-9", " area by number   "},
                {"Q", " quit"}};
    p.Text(kKeyText, " ");
    for (const auto &k : keys) {
        p.Text(kKeyName, k.key);
        p.Text(kKeyText, k.text);
    }
}

// Clears row 24 (never touching its last column, which would scroll) and writes `text`.
void DrawInput(Painter &p, int attribute, const std::string &text) {
    p.At(1, kInputRow);
    p.Text(attribute, Left(" " + text, kWidth - 1));
    // The text starts in column 2, after a blank, so the cursor goes just behind it: "Area number:
    // 12" has 15 characters and puts it in column 17.
    p.At(std::min(static_cast<int>(text.size()) + 2, kWidth - 1), kInputRow);
}

// Builds pages: rows in order, a heading repeated atop a page that starts inside its group.
void Paginate(IndexScreen *s) {
    // The rows point into s->list, so the list must not change without being paged again, and a
    // copied IndexScreen would keep pointing at the list of the one it came from.
    s->pages.clear();
    std::vector<IndexRow> page;
    // Turns a full page before adding the row. A first group of 20 areas gives a page with its
    // heading and 16 areas, then one with the repeated heading and 4. A heading that meets a full
    // page gets no repeated one above it.
    auto put = [&](IndexRow row) {
        if (static_cast<int>(page.size()) == kListRows) {
            s->pages.push_back(std::move(page));
            page.clear();
            if (row.line != nullptr) page.push_back({row.group, nullptr, true});
        }
        page.push_back(row);
    };
    for (const mail::AreaGroup &group : s->list.groups) {
        // A heading never ends a page: its first area comes with it.
        if (static_cast<int>(page.size()) == kListRows - 1) {
            s->pages.push_back(std::move(page));
            page.clear();
        }
        put({&group, nullptr, false});
        for (const mail::AreaLine &line : group.areas) put({&group, &line, false});
    }
    // Without groups no page is made at all, which is why other functions here test for empty
    // pages.
    if (!page.empty()) s->pages.push_back(std::move(page));
}

// Every area row as (page, row), in screen order.
std::vector<std::pair<int, int>> AreaRows(const IndexScreen &s) {
    // With the headings left out, Move can step over them and over page ends by counting in this
    // list.
    std::vector<std::pair<int, int>> rows;
    for (size_t p = 0; p < s.pages.size(); ++p)
        for (size_t r = 0; r < s.pages[p].size(); ++r)
            if (s.pages[p][r].line != nullptr) rows.emplace_back(int(p), int(r));
    return rows;
}

// Null when there is no page, when the bar is past the page's rows, or when it is on a heading.
const mail::AreaLine *UnderBar(const IndexScreen &s) {
    if (s.pages.empty() || s.bar >= static_cast<int>(s.pages[s.page].size())) return nullptr;
    return s.pages[s.page][s.bar].line;
}

// The bar's place among the area rows.
size_t BarPlace(const IndexScreen &s, const std::vector<std::pair<int, int>> &rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == s.page && rows[i].second == s.bar) return i;
    return 0;
}

// Takes the first match in screen order when an area stands under several groups, and leaves the
// bar alone when the area is not listed.
bool PutBarOn(IndexScreen *s, int area) {
    for (const auto &[page, row] : AreaRows(*s)) {
        if (s->pages[page][row].line->area->number == area) {
            s->page = page;
            s->bar = row;
            return true;
        }
    }
    return false;
}

// There must be at least one page. Pages begin with a heading, so the bar lands on row 1 or
// further down; on a page without areas it stays as it was.
void FirstAreaOfPage(IndexScreen *s) {
    const std::vector<IndexRow> &rows = s->pages[s->page];
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].line != nullptr) {
            s->bar = static_cast<int>(r);
            return;
        }
}

// The screen after a key that moves the bar or turns the page; false when nothing moved.
bool Move(IndexScreen *s, int key) {
    const auto rows = AreaRows(*s);
    if (rows.empty()) return false;
    const size_t at = BarPlace(*s, rows);
    size_t to = at;
    const int pages = static_cast<int>(s->pages.size());
    switch (key) {
        case PC_KEY_UP: to = at > 0 ? at - 1 : at; break;
        case PC_KEY_DOWN: to = at + 1 < rows.size() ? at + 1 : at; break;
        case PC_KEY_HOME: to = 0; break;
        case PC_KEY_END: to = rows.size() - 1; break;
        case 'n':
        case 'N':
            // The search starts behind the bar and comes to the bar's own row last: of 5 rows with
            // the bar at 3 it tries 4, 0, 1, 2, 3. When that row alone has new messages, nothing
            // moves.
            for (size_t step = 1; step <= rows.size(); ++step) {
                const size_t i = (at + step) % rows.size();
                const mail::AreaLine &line = *s->pages[rows[i].first][rows[i].second].line;
                if (line.counted && line.tally.fresh > 0) {
                    to = i;
                    break;
                }
            }
            break;
        case PC_KEY_PAGE_UP:
        case PC_KEY_LEFT:
        case PC_KEY_PAGE_DOWN:
        case PC_KEY_RIGHT: {
            const bool back = key == PC_KEY_PAGE_UP || key == PC_KEY_LEFT;
            // Page turns stop at the first and last page, and the bar goes to the new page's first
            // area, not to the same row.
            const int page = back ? s->page - 1 : s->page + 1;
            if (page < 0 || page >= pages) return false;
            s->page = page;
            FirstAreaOfPage(s);
            return true;
        }
        default: return false;
    }
    if (to == at) return false;
    s->page = rows[to].first;
    s->bar = rows[to].second;
    return true;
}

void Send(services::Host &host, const std::string &bytes) { session::Send(*host.session, bytes); }

// Makes the chosen area the caller's current one; the group follows it unless the caller looks
// at all groups.
void Choose(services::Host &host, const mail::AreaLine &line) {
    PexUserRecord &user = host.user;
    user.current_area = static_cast<uint16_t>(line.area->number);
    if (user.current_group == 0) return;
    // An area may belong to several groups: with group 2 current, an area in 1 and 2 leaves it at
    // 2.
    for (int group : line.area->groups)
        if (group == user.current_group) return;
    user.current_group = static_cast<uint16_t>(mail::ListedGroup(*host.system, user, *line.area));
}

// The problems met while gathering are reported apart from BuildIndex, which has no host to report
// to.
void Report(services::Host &host, const mail::AreaList &list) {
    for (const mail::BaseProblem &problem : list.problems)
        services::ReportBaseProblem(host, *problem.area, problem.text);
}

}  // namespace

IndexScreen BuildIndex(const config::System &system, const PexUserRecord &user,
                       int current_area) {
    IndexScreen s;
    s.board_name = system.name;
    s.caller = mail::CallerName(user);
    s.list = mail::GatherAreas(system, user, msgbase::Counting::All);
    Paginate(&s);
    // With no pages, page and bar stay 0 and UnderBar answers null. Otherwise page is still 0
    // here, so an unlisted area puts the bar on the first area of the first page.
    if (!s.pages.empty() && !PutBarOn(&s, current_area)) FirstAreaOfPage(&s);
    return s;
}

std::string DrawIndex(terminal::OutputState &state, const IndexScreen &s) {
    Painter p{state, {}};
    // The colour is set before the clearing, as many terminals fill an erased screen with the
    // current background.
    terminal::SetColor(state, kPlain, p.out);
    p.out += "\x1b[2J";
    DrawFrameRow(p, kTitleRow, kTopLeft, kDouble, kTopRight, s.board_name + " \xFA Message areas",
                 kTitle);
    p.At(1, kColumnsRow);
    p.Text(kFrame, std::string(1, kSide));
    p.Text(kColumnTitles, Right("#", 1 + kMaxNumberDigits) + "  " + Left("Area", kNameWidth) +
                              Right("Total", 7) + Right("New", 7) + Right("To you", 8) + "  " +
                              Left("Last post", 9) + " ");
    p.Text(kFrame, std::string(1, kSide));
    p.At(1, kRuleRow);
    p.Text(kFrame, kRuleLeft + Repeat(kSingle, kInner) + kRuleRight);
    DrawList(p, s);
    p.At(1, kInfoRow);
    std::string info = " ";
    info += InfoText(s);
    p.Text(kInfo, Cut(info, kWidth - 1));
    DrawKeys(p, s.purpose);
    DrawInput(p, kPlain, "");
    return p.out;
}

int ChooseArea(services::Host &host, IndexFor purpose) {
    IndexScreen s = BuildIndex(*host.system, host.user, host.user.current_area);
    s.purpose = purpose;
    Report(host, s.list);
    Send(host, DrawIndex(host.session->output, s));
    // Takes over the local cursor keys until it goes out of scope, so the returns below hand them
    // back.
    ScreenKeys keys(host);
    std::string number;  // the area number being typed
    for (;;) {
        const int key = keys.Wait();
        if (key < 0) return 0;
        Painter p{host.session->output, {}};
        if (key >= '0' && key <= '9') {
            if (number.size() < kMaxNumberDigits) number += static_cast<char>(key);
            DrawInput(p, kKeyName, "Area number: " + number);
        } else if (key == PC_KEY_BACKSPACE && !number.empty()) {
            number.pop_back();
            DrawInput(p, kKeyName, number.empty() ? "" : "Area number: " + number);
        } else if (key == PC_KEY_ESC && !number.empty()) {
            // Esc first drops a number being typed; with none typed it reaches the branch below
            // that leaves.
            number.clear();
            DrawInput(p, kPlain, "");
        } else if (key == PC_KEY_ENTER && !number.empty()) {
            const int wanted = std::atoi(number.c_str());
            number.clear();
            if (PutBarOn(&s, wanted)) {
                Choose(host, *UnderBar(s));
                return wanted;
            }
            DrawInput(p, kAnswer, "Area " + std::to_string(wanted) + " is not in your list.");
        } else if (key == PC_KEY_ENTER) {
            if (const mail::AreaLine *line = UnderBar(s)) {
                Choose(host, *line);
                return line->area->number;
            }
        } else if (key == 'q' || key == 'Q' || key == PC_KEY_ESC) {
            return 0;
        } else {
            // Kept from before the move, since the row the bar leaves must be drawn again, now
            // unlit.
            const int page = s.page, bar = s.bar;
            if (!Move(&s, key)) continue;
            if (s.page != page) {
                DrawList(p, s);
            } else {
                DrawListRow(p, s, bar);
                DrawListRow(p, s, s.bar);
            }
            // Drawn last, so that the cursor returns to the input row and an earlier answer is
            // wiped while a typed number stays.
            DrawInput(p, kPlain, number.empty() ? "" : "Area number: " + number);
        }
        Send(host, p.out);
    }
}

}  // namespace board
