// tag_commands.cpp - the list's tag list commands (see tag_commands.h).
#include "pellix/list/tag_commands.h"

#include "pellix/reader/tagged.h"
#include "plugin/keyinput.h"

namespace pellix {

ListNext TagBarRow(ListerState &lister) {
    // Bar row 1 gives screen row 5 and bar row 17 gives 21, the same sum as ScreenRow in the page
    // model. The tag text stays until a bar move or a new page draws over it.
    TagMessage(CurrentArea(), lister.page_keys[lister.bar], lister.bar + kFirstListScreenRow - 1,
               TagTextEnd::kLineEnd);
    return ListNext::Wait;
}

ListNext ResetTags(ListerState &) {
    return ResetTagList() ? ListNext::Wait : ListNext::ListCycle;
}

ListNext WalkTags(ListerState &) {
    WalkTaggedMessages();
    return ListNext::ListCycle;
}

ListNext ExportTags(ListerState &lister) {
    ExportTaggedMessages(lister.message);
    return ListNext::ListCycle;
}

ListNext PrintTags(ListerState &lister) {
    // Tested before printing, so a refused key leaves the page as it is.
    if (LastKeyLocal == 0) return ListNext::Wait;
    PrintTaggedMessages(lister.message);
    return ListNext::ListCycle;
}

}  // namespace pellix
