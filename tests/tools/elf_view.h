// Just enough ELF32 little-endian reading to check what psxexe.py packed.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "machine/memory/le_bytes.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vdz_tools_test {

// One loadable program header. Where memsz exceeds filesz, the rest is zero-filled memory with no
// bytes in the file.
struct ElfSegment {
    uint32_t vaddr, offset, filesz, memsz;
};

// One section header with its name resolved; offset is where its bytes lie in the file.
struct ElfSection {
    std::string name;
    uint32_t addr, offset, size;
};

// Like the readers below, it uses offsets as they stand, so elf must hold a complete ELF32
// little-endian file.
inline uint32_t elf_entry(const std::vector<uint8_t>& elf) { return psx::le::get32(&elf[24]); }

inline std::vector<ElfSegment> elf_load_segments(const std::vector<uint8_t>& elf) {
    std::vector<ElfSegment> segs;
    const uint32_t phoff = psx::le::get32(&elf[28]);
    const uint16_t phentsize = psx::le::get16(&elf[42]), phnum = psx::le::get16(&elf[44]);
    for (uint32_t i = 0; i < phnum; ++i) {
        // The stride comes from the header. With phoff 52 and phentsize 32, entry 1 starts at 84.
        const size_t p = phoff + size_t(i) * phentsize;
        if (psx::le::get32(&elf[p]) != 1 /* PT_LOAD */) continue;
        // The reads follow the struct's order, not the file's: p_vaddr is at 8 but p_offset at 4.
        segs.push_back({psx::le::get32(&elf[p + 8]), psx::le::get32(&elf[p + 4]), psx::le::get32(&elf[p + 16]),
                        psx::le::get32(&elf[p + 20])});
    }
    return segs;
}

inline std::vector<ElfSection> elf_sections(const std::vector<uint8_t>& elf) {
    const uint32_t shoff = psx::le::get32(&elf[32]);
    const uint16_t shentsize = psx::le::get16(&elf[46]), shnum = psx::le::get16(&elf[48]),
                   shstrndx = psx::le::get16(&elf[50]);
    // Section shstrndx holds the section names; the field at 16 is that section's file offset.
    const uint32_t strtab = psx::le::get32(&elf[shoff + size_t(shstrndx) * shentsize + 16]);
    std::vector<ElfSection> out;
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t s = shoff + size_t(i) * shentsize;
        // The first word of a section header is an offset into the name table, and the string runs
        // to its null byte.
        std::string name(reinterpret_cast<const char*>(&elf[strtab + psx::le::get32(&elf[s])]));
        out.push_back({name, psx::le::get32(&elf[s + 12]), psx::le::get32(&elf[s + 16]), psx::le::get32(&elf[s + 20])});
    }
    return out;
}

// The symbol's value as the cross toolchain's nm (at nm) lists it: 0 when absent or nm fails.
inline uint32_t nm_symbol(const std::string& nm, const std::string& elf, const std::string& name) {
    const vdz_test::ChildResult r = vdz_test::run_child({nm, elf});
    if (r.exit_status != 0) return 0;
    std::istringstream lines(r.out);
    std::string value, kind, sym;
    // A line such as "80010000 T main" splits into value, kind and sym. The value is hexadecimal
    // without a prefix, and the cast keeps its low 32 bits.
    while (lines >> value >> kind >> sym)
        if (sym == name) return static_cast<uint32_t>(std::stoull(value, nullptr, 16));
    return 0;
}

} // namespace vdz_tools_test
