// rows.h - one row of the message list: its attributes (LISTER3.INI), its month texts (DATE.INI)
// and how a message is printed as an ordinary row or as the light-bar row.
#pragma once

#include "pellix/list/state.h"

namespace pellix {

// LISTER3.INI: the 14 list attributes, by line number.
enum ListAttribute : int {
    kAttrNumber = 1,
    kAttrSender = 2,
    kAttrAddressee = 3, // also clears the list rows at a new page
    kAttrSubject = 4,
    kAttrDate = 5,
    kAttrSenderIsCaller = 6,
    kAttrAddresseeIsCaller = 7,
    kAttrBarNumber = 8,
    kAttrBarSender = 9,
    kAttrBarAddressee = 10,
    kAttrBarSubject = 11,
    kAttrBarDate = 12,
    kAttrBarSenderIsCaller = 13,
    kAttrBarAddresseeIsCaller = 14
};

enum class RowStyle { Ordinary, LightBar };

// Reads LISTER3.INI and DATE.INI into the state; a missing file ends the lister.
void LoadRowSettings(ListerState &lister);

// Prints the message in the buffer as a list row from the cursor on; the row ends with the
// month text's own line end.
void PrintRow(const ListerState &lister, RowStyle style);

}  // namespace pellix
