// keys.h - the selector's key loop and number input.
#pragma once

#include "selector/state.h"

namespace selector {

enum class Outcome { Choose, Abort };

struct Decision {
    Outcome outcome;
    int number; // the number to hand back when outcome is Choose
};

// Reads keys until the caller chooses the bar entry, types a number or aborts.
Decision RunKeyLoop(SelectorState &state);

}  // namespace selector
