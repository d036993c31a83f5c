// elf_check.cpp - reading the ELF header, the dynamic symbols and the descriptor's first bytes,
// every offset checked against the file's size.
#include "pexhost/loader/elf_check.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "abi/pex_abi.h"

namespace loader {
namespace {

constexpr uintmax_t kLargestPlugin = 256u << 20;

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
#error "the plug-in check knows no ELF machine for this processor"
#endif

class Image {
public:
    explicit Image(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

    // A copy of a T at offset, when the file holds it whole.
    template <typename T>
    std::optional<T> At(uint64_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    // The zero-terminated text at offset inside [begin, begin + size).
    std::optional<std::string_view> Text(uint64_t begin, uint64_t size, uint64_t offset) const {
        if (begin > bytes_.size() || size > bytes_.size() - begin || offset >= size) {
            return std::nullopt;
        }
        const char *start = bytes_.data() + begin + offset;
        const void *end = std::memchr(start, '\0', size - offset);
        if (end == nullptr) return std::nullopt;
        return std::string_view(start, static_cast<size_t>(static_cast<const char *>(end) - start));
    }

    // How many bytes the file holds from offset on.
    uint64_t SizeFrom(uint64_t offset) const {
        return offset < bytes_.size() ? bytes_.size() - offset : 0;
    }

private:
    std::vector<char> bytes_;
};

std::optional<std::vector<char>> ReadWhole(const std::filesystem::path &path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kLargestPlugin) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(size));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
    return bytes;
}

struct DynamicSymbols {
    std::optional<Elf64_Sym> info;
    std::optional<Elf64_Sym> entry;
};

DynamicSymbols FindSymbols(const Image &image, const Elf64_Ehdr &header) {
    DynamicSymbols found;
    if (header.e_shentsize != sizeof(Elf64_Shdr)) return found;
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        auto section = image.At<Elf64_Shdr>(header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr));
        if (!section || section->sh_type != SHT_DYNSYM || section->sh_entsize != sizeof(Elf64_Sym)) {
            continue;
        }
        if (section->sh_link >= header.e_shnum) continue;
        auto strings =
            image.At<Elf64_Shdr>(header.e_shoff + uint64_t{section->sh_link} * sizeof(Elf64_Shdr));
        if (!strings) continue;
        // A damaged size may claim far more symbols than the file holds; only those in it count.
        const uint64_t count =
            std::min(section->sh_size, image.SizeFrom(section->sh_offset)) / sizeof(Elf64_Sym);
        for (uint64_t s = 0; s < count; ++s) {
            auto symbol = image.At<Elf64_Sym>(section->sh_offset + s * sizeof(Elf64_Sym));
            if (!symbol || symbol->st_shndx == SHN_UNDEF) continue;
            auto name = image.Text(strings->sh_offset, strings->sh_size, symbol->st_name);
            if (!name) continue;
            // The first match counts: past a damaged size, what follows the real table is other
            // data that may by chance read as a symbol of the same name.
            if (*name == PEX_INFO_SYMBOL && !found.info) found.info = symbol;
            if (*name == PEX_ENTRY_SYMBOL && !found.entry) found.entry = symbol;
        }
    }
    return found;
}

// The file offset of a virtual address that a loadable segment holds with `size` bytes.
std::optional<uint64_t> FileOffset(const Image &image, const Elf64_Ehdr &header, uint64_t address,
                                   uint64_t size) {
    if (header.e_phentsize != sizeof(Elf64_Phdr)) return std::nullopt;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        auto segment = image.At<Elf64_Phdr>(header.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr));
        if (!segment || segment->p_type != PT_LOAD) continue;
        if (address >= segment->p_vaddr && address - segment->p_vaddr <= segment->p_filesz &&
            segment->p_filesz - (address - segment->p_vaddr) >= size) {
            return segment->p_offset + (address - segment->p_vaddr);
        }
    }
    return std::nullopt;
}

ElfCheck NotPlugin(std::string detail) {
    ElfCheck check;
    check.detail = std::move(detail);
    return check;
}

}  // namespace

ElfCheck CheckPluginFile(const std::filesystem::path &path) {
    auto bytes = ReadWhole(path);
    if (!bytes) return NotPlugin("cannot be read");
    const Image image(std::move(*bytes));
    auto header = image.At<Elf64_Ehdr>(0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) {
        return NotPlugin("not an ELF file");
    }
    if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
        header->e_type != ET_DYN || header->e_machine != kMachine) {
        return NotPlugin("not a shared object for this machine");
    }
    const DynamicSymbols symbols = FindSymbols(image, *header);
    if (!symbols.info || !symbols.entry) return NotPlugin("lacks pex_plugin_info or pex_run");
    if (symbols.info->st_size < 2 * sizeof(uint32_t)) return NotPlugin("pex_plugin_info too small");
    auto offset = FileOffset(image, *header, symbols.info->st_value, 2 * sizeof(uint32_t));
    if (!offset) return NotPlugin("pex_plugin_info outside the file");
    const auto magic = image.At<uint32_t>(*offset);
    const auto version = image.At<uint32_t>(*offset + sizeof(uint32_t));
    if (!magic || *magic != PEX_PLUGIN_MAGIC) return NotPlugin("wrong plug-in magic");
    ElfCheck check;
    check.table_version = *version;
    check.verdict = *version == PEX_TABLE_VERSION ? ElfCheck::Verdict::Plugin
                                                  : ElfCheck::Verdict::WrongVersion;
    return check;
}

}  // namespace loader
