// The pieces every edge-served row is made of, shared by the MDEC reference rows and the
// source-profile rows: RAM access by cursor, the block a row opens and walks, the bus
// error, the per-row stop and the CPU's wait for the next edge.
#ifndef VDZ_MACHINE_DMA_DMA_ROWS_H
#define VDZ_MACHINE_DMA_DMA_ROWS_H

#include <stdint.h>

#include "machine/dma/dma_internal.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"

namespace psx::dma {

inline constexpr uint64_t kEdge = 128;

inline uint32_t sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }
inline bool from_ram(uint32_t chcr) { return chcr & 1u; }
// SyncMode 0 with chopping on: every word reloads the cursor from MADR/BCR and stores it back.
inline bool chopping(uint32_t chcr) { return (chcr & 0x700u) == 0x100u; }

// A route outside what the model covers stops the run (status 2).
[[noreturn]] void profile_violation(const char* what);

inline uint32_t ram_index(uint32_t a) { return a & g_psx_ram_mask & 0x7FFFFCu; }
inline bool ram_ok(uint32_t idx) { return g_psx_ram && g_psx_ram_size >= 4 && idx <= g_psx_ram_size - 4; }
inline uint32_t ram_get(uint32_t idx) { return ram_ok(idx) ? psx::le::load(g_psx_ram + idx, 4) : 0; }
inline void ram_put(uint32_t idx, uint32_t v) {
    if (!ram_ok(idx)) return;
    psx::le::store(g_psx_ram + idx, v, 4);
    dirty_ram_note_host_block(idx, 4);
}

inline uint64_t get64(const uint8_t* p) { return psx::le::get32(p) | (uint64_t(psx::le::get32(p + 4)) << 32); }
inline void put64(uint8_t* p, uint64_t v) {
    psx::le::put32(p, static_cast<uint32_t>(v));
    psx::le::put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A row that holds the bus: mid-block in SyncMode 0 without chopping.
inline bool row_halts(const SourceRow& w, uint32_t chcr) {
    return w.running && w.stage && w.words_left > 0 && (chcr & 0x700u) == 0;
}

// The channel's side of a bus error: start bit cleared, DICR bit 15, the IRQ on its edge.
void channel_bus_error(Channel& c);

// A fresh row at its first service: the start credit, served to the current cycle.
void row_begin(SourceRow& w);
// After a service: credit left over does not carry to the next edge.
inline void row_drop_spare_credit(SourceRow& w) {
    if (w.running && w.credit > 0) w.credit = 0;
}
// A finished transfer: the row's work state cleared, its counters and service kept.
inline void row_end(SourceRow& w) {
    w.words_left = 0;
    w.credit = 0;
    w.running = w.halts_cpu = w.stage = w.held = 0;
}

// Opens the next block at MADR, BCR's block size (0 is 0x10000); the caller handles the
// block count and the link.
void row_open_block(SourceRow& w, const Channel& c);
// Chopping: the word's cursor and count come from the channel, and go back after it.
inline void row_chop_load(SourceRow& w, const Channel& c) {
    w.cursor = static_cast<int32_t>(c.madr & 0xFFFFFFu);
    w.words_left = static_cast<int32_t>(c.bcr & 0xFFFFu);
}
inline void row_chop_store(const SourceRow& w, Channel& c) {
    c.madr = static_cast<uint32_t>(w.cursor);
    c.bcr = (c.bcr & 0xFFFF0000u) | (static_cast<uint32_t>(w.words_left) & 0xFFFFu);
}
// One word moved: the cursor steps by 4 (down with CHCR bit 1), within 24 bits.
inline void row_word_done(SourceRow& w, uint32_t chcr) {
    w.cursor = static_cast<int32_t>((static_cast<uint32_t>(w.cursor) + ((chcr & 2u) ? 0xFFFFFCu : 4u)) & 0xFFFFFFu);
    w.words_left -= 1;
    w.blk_pos += 1;
}
// A block's last word in SyncMode 1: MADR follows the cursor; true when another block is due.
bool row_next_block(SourceRow& w, Channel& c);

// The CPU's charged cycles flushed, then run up to the next edge.
void cpu_wait_to_next_edge();

} // namespace psx::dma

#endif
