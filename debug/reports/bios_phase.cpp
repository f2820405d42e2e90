#include "debug/reports/bios_phase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/cpu/trace/fntrace.h"
#include "machine/seams/frontend.h"

namespace {

// Where the BIOS keeps the shell in ROM before copying it to RAM at 0x30000.
constexpr uint32_t kShellRomOffset = 0x1FBE8000u;

uint32_t s_lines = 0;
bool s_installed = false;

void print_line(const char* end_name, bool with_counts) {
    PsxBiosPhaseStats stats;
    if (with_counts) bios_phase_count_table(g_dirty_ram_pc_table, g_dirty_ram_pc_table ? PSX_DIRTY_PC_TABLE_SIZE : 0, &stats);
    char line[384];
    if (bios_phase_format(line, sizeof line, end_name, s_frame_count, with_counts ? &stats : nullptr) < 0) return;
    std::printf("%s\n", line);
    std::fflush(stdout);
    ++s_lines;
}

void on_game_entry(CPUState*) {
    if (s_lines == 0) print_line("game_entry", true);
}

void on_exit() {
    if (s_lines != 0) return;
    if (!fntrace_is_game_started())
        print_line("exit_no_game_entry", true);
    else
        print_line("latch_without_entry", false);
}

} // namespace

extern "C" {

int bios_phase_place(uint32_t phys) {
    if (phys < 0x10000u) return PSX_BIOS_PLACE_KERNEL;
    if (phys >= 0x30000u && phys <= 0x5AFFFu) return PSX_BIOS_PLACE_SHELL;
    if (phys >= 0x5B000u && phys <= 0x97FEFu) return PSX_BIOS_PLACE_SHELL_TAIL;
    return PSX_BIOS_PLACE_OTHER;
}

void bios_phase_count_table(const PsxDirtyPcEntry* table, uint32_t entries, PsxBiosPhaseStats* stats) {
    if (!stats) return;
    std::memset(stats, 0, sizeof *stats);
    for (uint32_t i = 0; table && i < entries; ++i) {
        const PsxDirtyPcEntry& e = table[i];
        if (!e.pc || !e.dispatches) continue;
        const uint32_t phys = e.pc & 0x1FFFFFFFu;
        const int p = bios_phase_place(phys);
        stats->hits[p] += e.dispatches;
        if (stats->addresses[p] == 0 || phys < stats->lowest[p]) stats->lowest[p] = phys;
        if (stats->addresses[p] == 0 || phys > stats->highest[p]) stats->highest[p] = phys;
        ++stats->addresses[p];
    }
}

int bios_phase_format(char* buffer, size_t size, const char* end_name, uint64_t frame, const PsxBiosPhaseStats* s) {
    if (!buffer || size == 0) return -1;
    const char* name = end_name ? end_name : "?";
    int n;
    if (!s) {
        n = std::snprintf(buffer, size, "vavadadiz: bios phase: end=%s frame=%llu", name,
                          static_cast<unsigned long long>(frame));
    } else {
        char rom[32];
        if (s->addresses[PSX_BIOS_PLACE_SHELL])
            std::snprintf(rom, sizeof rom, "0x%08X-0x%08X", s->lowest[PSX_BIOS_PLACE_SHELL] + kShellRomOffset,
                          s->highest[PSX_BIOS_PLACE_SHELL] + kShellRomOffset);
        else
            std::snprintf(rom, sizeof rom, "none");
        const uint64_t total = s->hits[0] + s->hits[1] + s->hits[2] + s->hits[3];
        n = std::snprintf(buffer, size,
                          "vavadadiz: bios phase: end=%s frame=%llu disp_interp=%llu kernel=%llu shell=%llu "
                          "shell_tail=%llu other=%llu shell_pcs=%u shell_rom=%s",
                          name, static_cast<unsigned long long>(frame), static_cast<unsigned long long>(total),
                          static_cast<unsigned long long>(s->hits[0]), static_cast<unsigned long long>(s->hits[1]),
                          static_cast<unsigned long long>(s->hits[2]), static_cast<unsigned long long>(s->hits[3]),
                          s->addresses[PSX_BIOS_PLACE_SHELL], rom);
    }
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return n;
}

uint32_t bios_phase_report_lines(void) { return s_lines; }

void bios_phase_report_install(void) {
    if (s_installed) return;
    s_installed = true;
    g_fntrace_game_entry_hook = on_game_entry;
    std::atexit(on_exit);
}

} // extern "C"
