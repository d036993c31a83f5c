// Feeds any bytes to the description parser, the INI reader and the INI editor: they must give
// a system or errors, never crash, and a loaded system must keep what the loader promises; the
// editor gives back every byte it was given, and a section it adds is what the reader then reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pexhost/config/description.h"
#include "pexhost/config/ini.h"
#include "pexhost/config/ini_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    config::LoadResult r = config::ParseSystem("/fuzz", text);
    if (r.system.has_value() != r.errors.empty()) std::abort();
    if (r.system) {
        for (const config::Area &a : r.system->areas)
            if (a.number < 1 || a.number > 10000 || a.name.empty() || a.groups.size() > 4)
                std::abort();
        if (r.system->plugin_dir.empty() || r.system->plugin_dir.back() != '\\') std::abort();
    }
    char buffer[3];
    config::CopyIniValue(text, "name", buffer, sizeof buffer);

    config::IniDocument document(text);
    if (document.Text() != text) std::abort();
    const config::SectionId added{"fuzzed", 1};
    if (!document.HasSection(added)) {
        document.AddSection(added, {{"key", " a value "}});
        const config::IniText ini = config::ParseIni(document.Text());
        bool found = false;
        for (const config::IniSection &section : ini.sections)
            if (section.name == "fuzzed 1")
                found = section.entries.size() == 1 && section.entries[0].value == " a value ";
        if (!found) std::abort();
    }
    document.RemoveSection({"area", 1});
    document.Set({"system", 0}, "name", "x");
    return 0;
}
