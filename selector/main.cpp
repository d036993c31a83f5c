// main.cpp - the entry of both selectors: the start-up in its order, then the key loop, the
// hand-back and the end.
//
// Start-up: key input module, the run's arguments (area selector only), the INI file with the
// banner, the frame, the list built from the host's file, then the first page: the page that
// holds the caller's current entry with the bar on it, or page 0 with the bar on the first entry
// when the current entry is not listed. No key is read before that page stands.
#include "plugin/host.h"
#include "selector/config.h"
#include "selector/ending.h"
#include "selector/keys.h"
#include "selector/list.h"
#include "selector/page.h"
#include "selector/source.h"
#include "selector/variant.h"
#include "plugin/keyinput.h"

#if SELECTOR_GROUPS
PEX_PLUGIN("wrenpick");
#else
PEX_PLUGIN("dovepick");
#endif

namespace selector {

namespace {

// Goes straight to the page of the current entry: the visible result of walking the pages from
// the first one, without drawing and idling through every page before it.
void ShowFirstPage(SelectorState &state) {
    const int current = FindCurrentEntry(state.list);
    state.view.bar = current < 0 ? 0 : current;
    state.view.page = state.view.bar / kRowsPerPage;
    DrawPage(state);
}

}  // namespace

}  // namespace selector

int PexMain(int argc, char **argv) {
    using namespace selector;
    KeyInputStart();
    ApplyArguments(argc, argv);

    SelectorState state{};
    LoadConfig(state.config);
    DrawFrame(state.config);
    if (!BuildList(state)) return 0;

    ShowFirstPage(state);
    const Decision decision = RunKeyLoop(state);
    if (decision.outcome == Outcome::Choose) HandBack(state.list, decision.number);
    EndSelector(state.list);
}
