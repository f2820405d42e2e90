/*
 * Carries out the steps that edge-served rows share. row_begin starts a row, row_open_block loads
 * each block from MADR and BCR, and row_next_block, called after a block's last word, says whether
 * another follows. A bus error instead ends the channel without a completion.
 */
#include "machine/dma/dma_rows.h"

#include <cstdio>
#include <cstdlib>

#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"

namespace psx::dma {

void profile_violation(const char* what) {
    std::fprintf(stderr, "[dma-model] %s\n", what);
    std::fflush(stderr);
    std::exit(2);
}

void channel_bus_error(Channel& c) {
    const uint32_t before = dicr_read();
    c.chcr &= kChcrDoneMask;
    g_dma.dicr |= 0x8000u;
    if (!dicr_irq(before) && dicr_irq(g_dma.dicr)) psx_irq_raise(3, (g_dma.dicr >> 24) & 0x7Fu);
}

void row_begin(SourceRow& w) {
    w = {};
    w.running = 1;
    w.credit = 64;
    w.served_until = psx_get_cycle_count();
}

void row_open_block(SourceRow& w, const Channel& c) {
    w.stage = 1;
    w.held = 0;
    w.blk_pos = 0;
    w.node_count += 1;
    const uint32_t bs = c.bcr & 0xFFFFu;
    w.blk_words = static_cast<int32_t>(bs ? bs : 0x10000u);
    w.cursor = static_cast<int32_t>(c.madr & 0xFFFFFFu);
    w.words_left = w.blk_words;
}

bool row_next_block(SourceRow& w, Channel& c) {
    if (sync_mode(c.chcr) != 1) return false;
    c.madr = static_cast<uint32_t>(w.cursor);
    w.stage = 0;
    return (c.bcr >> 16) != 0;
}

void cpu_wait_to_next_edge() {
    psx_cyc_batch_flush();
    const uint64_t now = psx_get_cycle_count();
    // The step is never zero: from cycle 300 it is 84, to 384, and from 256 a full 128.
    psx_advance_cycles(static_cast<uint32_t>(((now & ~(kEdge - 1)) + kEdge) - now));
}

} // namespace psx::dma
