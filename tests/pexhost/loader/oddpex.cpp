// oddpex.cpp - plug-ins the host must refuse before running any of their code: built with
// another descriptor magic or table version (ODD_MAGIC, ODD_VERSION), or without an entry point
// (ODD_NO_ENTRY). Their constructor would leave a mark in the file PEX_TEST_MARK names, so a
// test sees whether any code of them ran.
#include <cstdio>
#include <cstdlib>

#include "abi/pex_abi.h"

extern "C" __attribute__((visibility("default")))
const PexPluginInfo pex_plugin_info = {ODD_MAGIC, ODD_VERSION, "oddpex"};

namespace {

__attribute__((constructor)) void LeaveMark() {
    const char *mark = std::getenv("PEX_TEST_MARK");
    if (mark == nullptr) return;
    if (std::FILE *file = std::fopen(mark, "w")) {
        std::fputs("ran\n", file);
        std::fclose(file);
    }
}

}  // namespace

#ifndef ODD_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int pex_run(const PexServiceTable *, void *const *,
                                                              int, char **) {
    return 0;
}
#endif
