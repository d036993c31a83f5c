// description_update.cpp - one locked, checked, atomic change of system.ini (rules in
// description_update.h).
#include "pexhost/config/description_update.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "pexhost/config/atomic_file.h"
#include "pexhost/config/description.h"

namespace config {
namespace {

// The file a write replaces: the description itself, or the file its symbolic link names.
std::filesystem::path WriteTarget(const std::filesystem::path &description) {
    std::error_code failure;
    // With an error_code the test gives false instead of throwing, so a path that cannot be
    // examined is used as it stands.
    if (!std::filesystem::is_symlink(description, failure)) return description;
    // A rename onto the link would replace the link and leave the file it names unchanged.
    // canonical follows a chain of links to its end.
    const std::filesystem::path target = std::filesystem::canonical(description, failure);
    return failure ? description : target;
}

// "system.ini:LINE: what" of the edited text, by the line the file has now.
std::vector<std::string> ByLinesNow(const IniDocument &document, std::vector<std::string> errors) {
    const std::string prefix = std::string(kDescriptionFile) + ":";
    for (std::string &error : errors) {
        if (error.rfind(prefix, 0) != 0) continue;
        size_t end = prefix.size();
        int line = 0;
        // The bound ends the loop once line reaches seven digits, so the int cannot overflow; a
        // longer number then fails the ": " test and its message stays as it came.
        while (end < error.size() && error[end] >= '0' && error[end] <= '9' && line < 1000000)
            line = line * 10 + (error[end++] - '0');
        if (end == prefix.size() || error.compare(end, 2, ": ") != 0) continue;
        const int now = document.OriginalLine(line);
        const std::string where = now > 0 ? prefix + std::to_string(now)
                                          : std::string(kDescriptionFile) + " (the change)";
        error = where + error.substr(end);
    }
    return errors;
}

UpdateResult Fail(UpdateResult result, UpdateResult::Outcome outcome,
                  std::vector<std::string> errors) {
    result.outcome = outcome;
    result.errors = std::move(errors);
    return result;
}

}  // namespace

UpdateResult UpdateDescription(const std::filesystem::path &root,
                               const DescriptionUpdate &update) {
    using Outcome = UpdateResult::Outcome;
    UpdateResult result;
    const std::filesystem::path description = root / kDescriptionFile;
    std::string error;
    // Held until return, so the text read below is still the file's content when the new one
    // replaces it; two updates cannot both start from the same text.
    FileLock lock(description);
    if (!lock.held(&error)) return Fail(std::move(result), Outcome::NotWritten, {error});

    std::string text;
    if (!ReadWholeFile(description, &text, nullptr)) {
        return Fail(std::move(result), Outcome::NotLoaded,
                    {description.string() + ": cannot be read: " + std::strerror(errno)});
    }
    LoadResult now = ParseSystem(root, text);
    if (!now.system) return Fail(std::move(result), Outcome::NotLoaded, std::move(now.errors));
    result.before = std::move(now.system);

    IniDocument document(text);
    if (!update.change(*result.before, document, &error))
        return Fail(std::move(result), Outcome::Refused, {error});
    const std::string edited_text = document.Text();
    LoadResult edited = ParseSystem(root, edited_text);
    // Runs only on a system that loaded; otherwise the loader's own errors stay in place.
    if (edited.system && update.check) edited.errors = update.check(*edited.system);
    if (!edited.system || !edited.errors.empty())
        return Fail(std::move(result), Outcome::WouldNotLoad,
                    ByLinesNow(document, std::move(edited.errors)));
    // Comes after every check of the text, and also when the change left the text identical.
    if (update.before_write && !update.before_write(*result.before, *edited.system, &error))
        return Fail(std::move(result), Outcome::NotWritten, {error});

    // An identical text is not written, yet the outcome is still Done.
    if (edited_text != text) {
        const std::filesystem::path target = WriteTarget(description);
        // The file keeps the mode the sysop gave it.
        struct stat info {};
        // The mask below drops the file type bits of st_mode and keeps the permissions with
        // setuid, setgid and sticky.
        const bool known = ::stat(target.c_str(), &info) == 0;
        // Beside the target, not beside the link: a rename works only within one file system.
        std::filesystem::path temp = target;
        temp += ".tmp";
        if (!ReplaceFile(target, temp, edited_text, known ? info.st_mode & 07777 : kNewFileMode,
                         &error, known ? ModeIs::Exact : ModeIs::LessUmask))
            return Fail(std::move(result), Outcome::NotWritten, {error});
    }
    result.after = std::move(edited.system);
    result.outcome = Outcome::Done;
    return result;
}

}  // namespace config
