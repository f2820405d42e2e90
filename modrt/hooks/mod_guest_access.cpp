/*
 * Gives plugins typed reads, writes and allocations on guest memory, plus the display size. Each
 * call first looks at the mod runtime's state: within a host output scope of a committed netplay
 * view, reads turn into peeks and allocations give 0. Writes have a wider test of their own and
 * are dropped silently when blocked. Otherwise the calls go on to the bus and the allocators.
 */
#include "modrt/hooks/mod_guest_access.h"

#include <cstring>

#include "gpu/display_state.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/mods.h"
#include "modrt/hooks/mod_guest_hooks.h"
#include "modrt/hooks/mod_guest_memory.h"
#include "modrt/plan/runtime_mods.h"

namespace VAVAdadizV4 {
namespace {
// Only RAM, scratchpad and BIOS ROM can be peeked; anything else reads as 0.
uint32_t peek_aligned(uint32_t address) {
    uint32_t word = 0;
    // The low two bits are cleared because the peek works on whole words; the callers pick their
    // part out of the result.
    if (!psx_peek_word(address & ~3u, &word)) return 0;
    return word;
}

// With a committed netplay view, writes are blocked for any code inside a host output call, and
// outside one for a plugin flagged netplay_host_output. The second case is why this test is wider
// than psx_mod_host_output_scope: such a plugin may still read over the bus while its writes are
// dropped.
bool write_blocked() {
    const RuntimeMods& rt = runtime_mods();
    if (mod_host_output_depth() > 0) return rt.netplay_view_committed;
    return rt.netplay_view_committed && rt.current_plugin && rt.current_plugin->netplay_host_output;
}
} // namespace

uint32_t ho_peek_word(uint32_t address) { return peek_aligned(address); }
// Little-endian: an address ending in 2 takes the upper half of its word. Bit 0 is ignored.
uint32_t ho_peek_half(uint32_t address) { return (address & 2u) ? peek_aligned(address) >> 16 : peek_aligned(address) & 0xFFFFu; }
// For an address ending in 3 the shift is 24, which leaves the top byte of the word.
uint32_t ho_peek_byte(uint32_t address) { return (peek_aligned(address) >> (8 * (address & 3u))) & 0xFFu; }

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

int psx_mod_host_output_scope(void) {
    return mod_host_output_depth() > 0 && runtime_mods().netplay_view_committed ? 1 : 0;
}

uint32_t psx_mod_read_byte(uint32_t address) {
    return psx_mod_host_output_scope() ? ho_peek_byte(address) : psx_read_byte(address) & 0xFFu;
}

uint32_t psx_mod_read_half(uint32_t address) {
    return psx_mod_host_output_scope() ? ho_peek_half(address) : psx_read_half(address) & 0xFFFFu;
}

uint32_t psx_mod_read_word(uint32_t address) {
    return psx_mod_host_output_scope() ? ho_peek_word(address) : psx_read_word(address);
}

void psx_mod_write_byte(uint32_t address, uint32_t value) {
    if (!write_blocked()) psx_host_write_byte(address, value & 0xFFu);
}

void psx_mod_write_half(uint32_t address, uint32_t value) {
    if (!write_blocked()) psx_host_write_half(address, value & 0xFFFFu);
}

void psx_mod_write_word(uint32_t address, uint32_t value) {
    if (!write_blocked()) psx_host_write_word(address, value);
}

void psx_mod_write_code_word(uint32_t address, uint32_t word) {
    if (write_blocked()) return;
    psx_host_write_word(address, word);
    // Marks the four bytes as changed code by physical address, so 0x80010000 is marked as
    // 0x00010000. A plain psx_mod_write_word does not make this call.
    dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, 4);
}

uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment) {
    return psx_mod_host_output_scope() ? 0 : psx_mod_memory_alloc(size, alignment);
}

uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment) {
    return psx_mod_host_output_scope() ? 0 : psx_mod_gpu_dma_memory_alloc(size, alignment);
}

uint32_t psx_mod_display_width(void) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.width;
}

uint32_t psx_mod_display_height(void) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.height;
}

} // extern "C"
