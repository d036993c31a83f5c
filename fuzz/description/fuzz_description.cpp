// Feeds any bytes to the description parser and the INI reader: they must give a system or
// errors, never crash, and a loaded system must keep what the loader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pexhost/config/description.h"
#include "pexhost/config/ini.h"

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
    return 0;
}
