// description_update.h - the sysop's commands changing the description file while the board
// runs.
//
// One change at a time: under the exclusive lock of "system.ini.lock" (atomic_file.h) the file
// is read as it is now and loaded, the change edits its text in place (ini_edit.h), the edited
// text is loaded by the description's own loader, and only a text that loads replaces the file:
// "system.ini.tmp" is written with the old file's mode, flushed and renamed over it (over the
// file a symbolic link names, when system.ini is one). A refusal, a text that does not load and
// a failed write all leave the file byte for byte as it was. The loader's messages about the
// edited text name the lines of the file as it stands ("system.ini:12: ..."), or "system.ini
// (the change)" for a line the change added. A host reads the file only when it
// starts, so it sees the old or the new file whole; what follows from it (MESSAGES.PB,
// MGROUPS.PB) is written at the next start.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pexhost/config/ini_edit.h"
#include "pexhost/config/system.h"

namespace config {

struct DescriptionUpdate {
    // Edits the text; false with *error to refuse. `now` is the system as the file stands.
    std::function<bool(const System &now, IniDocument &text, std::string *error)> change;
    // When given: more rules of the edited text, for the sections another part of the host
    // reads (system.h's kept sections); its messages, in the loader's form ("system.ini:12:
    // ..."), make the outcome WouldNotLoad, by the lines of the file as it stands.
    std::function<std::vector<std::string>(const System &edited)> check;
    // When given: runs once the edited text has loaded, before it is written (under the lock);
    // false with *error leaves the file as it was.
    std::function<bool(const System &now, const System &edited, std::string *error)> before_write;
};

struct UpdateResult {
    enum class Outcome {
        Done,
        NotLoaded,     // the file does not load as it stands: errors are the loader's
        Refused,       // the change refused: errors[0] says why
        WouldNotLoad,  // the edited text does not load: errors are the loader's, by the lines
                       // of the file as it stands
        NotWritten,    // before_write refused, or the file could not be written: errors[0]
    };
    Outcome outcome = Outcome::NotLoaded;
    std::vector<std::string> errors;
    std::optional<System> before;  // the system as the file stood
    std::optional<System> after;   // as it stands now (Done)
};

UpdateResult UpdateDescription(const std::filesystem::path &root,
                               const DescriptionUpdate &update);

}  // namespace config
