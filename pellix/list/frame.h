// frame.h - the list frame: header (row 1), title bar with the area box (row 2), column titles
// (row 3), fill rows 4 and 22 and the footers (rows 23 and 24), from LISTER.INI and LISTER2.INI.
#pragma once

#include "pellix/list/state.h"

namespace pellix {

// Clears the screen and draws the frame; reads both files afresh (a missing one ends the
// lister) and the current area's record into the area record buffer.
void DrawFrame(ListerState &lister);

}  // namespace pellix
