// ending.cpp - the normal end and the error exit of the selector.
//
// Both selectors print the same error text, naming WRENPICK, as they always have.
#include "selector/ending.h"

#include "plugin/host.h"
#include "selector/list.h"
#include "plugin/keyinput.h"

namespace selector {

void EndSelector(SelectorList &list) {
    HostPrintf("\x1b[0m\x1b[2J");
    FreeList(list);
    PexEnd();
}

void ErrorExit(SelectorList &list, int line) {
    FreeList(list);
    ClearScreen();
    HostPrintf("\x1b[0;1;31mError occurred at line %d of WRENPICK .\n\n", line);
    HostPrintf("\x1b[0;1;36mMost probably this is an out-of-memory error.\n\n");
    HostPrintf("Please contact the author of this program to find a simple solution!");
    HostWaitKeys("\n\r");
    PexEnd();
}

}  // namespace selector
