// config.h - the selector's INI file, its banner and its screen frame.
#pragma once

#include "selector/state.h"

namespace selector {

// Reads the colours, shows the banner, reads the texts. A missing file or key gives its default.
void LoadConfig(SelectorConfig &config);

// Header row, the two separator rows with the blank key's label, and the key help row; leaves
// the cursor at the end of row 24.
void DrawFrame(const SelectorConfig &config);

// A plain separator line of 80 box characters in the SEPLINE colour from column 1.
void DrawSeparatorRow(const SelectorConfig &config, int row);

}  // namespace selector
