// tagged.cpp - tag, reset and the marked walk over the node's tag list (see tagged.h).
//
// TAG.INI (line 1 the tag text, 120-byte buffer, line end kept; line 2 its attribute) is read at
// every tag; MARKED.INI (line 1 the walk's question, 85-byte buffer, line end removed) after
// every message of the walk. The tag list is only ever appended to, or emptied; the walk leaves
// it as it is, so a second walk shows the same messages again.
#include "pellix/reader/tagged.h"

#include <cstdint>
#include <cstring>

#include "pellix/reader/reader.h"
#include "pellix/shared/rules.h"

namespace pellix {

namespace {

constexpr int kTagTextSize = 120;
constexpr int kQuestionSize = 85;
constexpr int kScreenColumns = 80;
// A walk started inside a reader of a walk nests one reader deeper each time; past this depth
// "m" starts no further walk, so a caller pressing it again and again cannot exhaust the stack.
constexpr int kMostNestedWalks = 16;

int g_walk_depth = 0;

// Counts one walk in g_walk_depth for as long as it runs, however it ends.
struct WalkDepth {
    WalkDepth() { ++g_walk_depth; }
    ~WalkDepth() { --g_walk_depth; }
    WalkDepth(const WalkDepth &) = delete;
    WalkDepth &operator=(const WalkDepth &) = delete;
};

// The tag text at column 1 of the row, which is cleared in the text's attribute first.
void ShowTagText(const char *text, int attribute, int row, TagTextEnd text_end) {
    HostGotoXY(1, row);
    HostSetColor(attribute);
    HostClearEol();
    if (text_end == TagTextEnd::kLineEnd) {
        HostPrintf("%s", text);
        return;
    }
    const size_t length = std::strcspn(text, "\n");
    HostPrintf("%.*s", static_cast<int>(length < kScreenColumns ? length : kScreenColumns), text);
}

// The reader's 16-bit area number of an entry; an area beyond it (a tag list edited by hand)
// becomes 0, which names no area, rather than another area's number.
int16_t ReaderArea(int area) {
    return area >= INT16_MIN && area <= INT16_MAX ? static_cast<int16_t>(area) : 0;
}

// The walk's question after a message; false for No, and when MARKED.INI cannot be opened.
bool AskForTheNextMessage() {
    PexFile *file = OpenResource("MARKED.INI");
    if (file == nullptr) return false;
    char question[kQuestionSize];
    ReadTextLine(file, question, sizeof question, LineEnd::Remove);
    PexFclose(file);
    HostPrintf("\x1b[0m\x1b[2J\x1b[1m%s ", question);
    return HostAskYesNo(1) != 0;
}

}  // namespace

void TagMessage(int area, int32_t key, int row, TagTextEnd text_end) {
    PexFile *settings = OpenResourceOrEnd("TAG.INI");
    char text[kTagTextSize];
    ReadTextLine(settings, text, sizeof text, LineEnd::Keep);
    const int attribute = ReadNumberLine(settings);
    PexFclose(settings);

    char path[kPathSize];
    TagListPath(path, sizeof path);
    PexFile *tags = PexFopen(path, "at");
    if (tags == nullptr) {
        HostPrintf("No access to %s.", path);
        HostWaitEnter();
        PexEnd();
    }
    WriteTagEntry(tags, area, key);
    PexFclose(tags);
    ShowTagText(text, attribute, row, text_end);
}

bool ResetTagList() {
    char path[kPathSize];
    TagListPath(path, sizeof path);
    PexFile *tags = PexFopen(path, "wt");
    if (tags == nullptr) return false;
    PexFclose(tags);
    return true;
}

void WalkTaggedMessages() {
    if (g_walk_depth >= kMostNestedWalks) return;
    char path[kPathSize];
    TagListPath(path, sizeof path);
    PexFile *tags = PexFopen(path, "rt");
    if (tags == nullptr) return;
    const WalkDepth depth;
    TagEntry entry{};
    while (ReadTagEntry(tags, &entry)) {
        ShowMessage(entry.key, ReaderArea(entry.area), kReaderMarkedWalk);
        if (!AskForTheNextMessage()) break;
    }
    PexFclose(tags);
}

}  // namespace pellix
