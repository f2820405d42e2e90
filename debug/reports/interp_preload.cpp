// The preload snapshot of the interpreter run report: at game entry the machine hands over
// its counters and its PC table, and what ran before is folded in per address place, so
// that the table afterwards holds only what the game itself ran interpreted.
#include <cstring>

#include "debug/rings/debug_hooks.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"

namespace {
enum Place { kKernel, kText, kOverlay };

Place place_of(uint32_t pc, uint32_t kernel_end, uint32_t text_floor, uint32_t overlay_floor) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < kernel_end) return kKernel;
    if (phys >= text_floor && phys < overlay_floor) return kText;
    return kOverlay;
}
} // namespace

extern "C" {

void psx_interp_preload_counters(void* report, const void* counters, const void* miss_reasons) {
    auto* r = static_cast<PsxPcTablePreload*>(report);
    if (!r || r->game_started) return;
    if (counters) std::memcpy(r->interpreter, counters, sizeof r->interpreter);
    if (miss_reasons) std::memcpy(r->loader_misses, miss_reasons, sizeof r->loader_misses);
}

void psx_interp_preload_close(void* table, uint32_t entries, uint32_t kernel_end, uint32_t text_start,
                              uint32_t overlay_floor, uint64_t frame, void* report) {
    auto* r = static_cast<PsxPcTablePreload*>(report);
    if (!r) return;
    auto* t = static_cast<PsxDirtyPcEntry*>(table);
    for (uint32_t i = 0; t && i < entries; ++i) {
        PsxDirtyPcEntry& e = t[i];
        if (e.pc == 0 || e.dispatches == 0) continue;
        const Place p = place_of(e.pc, kernel_end, text_start, overlay_floor);
        r->addresses[p] += 1;
        r->hits[p] += e.dispatches;
        r->entries[p] += e.distinct;
        const uint32_t pc = e.pc;
        e = PsxDirtyPcEntry{};
        e.pc = pc;
    }
    r->game_started = 1;
    r->frame = frame;
}

} // extern "C"
