// choice.h - the three-choice light-bar screen that ORDER.INI and NOMSG.INI drive.
#pragma once

namespace pellix {

// Shows the host text screen, draws the file's labels over it and lets the caller move the
// highlight until Enter, line feed, blank or "5" chooses. Returns the choice, 0 to 2. A file
// that cannot be opened ends the lister.
int RunChoiceScreen(const char *file_name, const char *screen_name);

}  // namespace pellix
