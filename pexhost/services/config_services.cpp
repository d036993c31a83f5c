// config_services.cpp - the configuration services: INI values for plug-ins.
//
// HostReadIniValue reads the file through the DOS file view and answers the first entry whose
// key matches in any section, ignoring case (the INI reader's rules). A file that cannot be read
// has no keys.
#include <string>

#include "abi/pex_slots.h"
#include "pexhost/config/ini.h"
#include "pexhost/services/host.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

constexpr size_t kLargestIniFile = 1 << 20;

bool ReadDosFile(const dosfs::DriveMap &drives, const char *path, std::string *text) {
    std::string error;
    auto file = dosfs::Open(drives, path, "rb", &error);
    if (file == nullptr) return false;
    char buffer[4096];
    size_t got = 0;
    while (text->size() < kLargestIniFile && (got = file->Read(buffer, 1, sizeof buffer)) > 0) {
        text->append(buffer, got);
    }
    file->Close();
    return true;
}

extern "C" {

static int ReadIniValue(const char *file, const char *key, char *buffer, int size) {
    return Guarded(0, [=] {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        if (file == nullptr || key == nullptr || buffer == nullptr) return 0;
        std::string text;
        if (!ReadDosFile(CurrentHost().drives, file, &text)) return 0;
        return config::CopyIniValue(text, key, buffer, size) ? 1 : 0;
    });
}

}  // extern "C"

}  // namespace

void FillConfigServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_READ_INI_VALUE] = AsSlot(ReadIniValue);
}

}  // namespace services
