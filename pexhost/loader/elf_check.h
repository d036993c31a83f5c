// elf_check.h - is a file a plug-in for this host? Answered from the file's bytes alone.
//
// dlopen runs a shared object's constructors, so the host reads the ELF file itself first: an
// ELF shared object of this machine whose dynamic symbol table defines both pex_plugin_info and
// pex_run, and whose pex_plugin_info (read from the loadable segment that holds it) carries the
// plug-in magic and the table version. Nothing of a file that fails here ever runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace loader {

struct ElfCheck {
    enum class Verdict { Plugin, NotPlugin, WrongVersion } verdict = Verdict::NotPlugin;
    std::string detail;          // why it is not a plug-in
    uint32_t table_version = 0;  // what the plug-in was built for
};

ElfCheck CheckPluginFile(const std::filesystem::path &path);

}  // namespace loader
