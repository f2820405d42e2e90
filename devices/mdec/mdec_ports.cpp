#include "devices/mdec/mdec.h"

#include "machine/dma/dma_ports.h"
#include "machine/memory/io_ports.h"

// An idle decoder until the MDEC is built: takes words, produces none.
extern "C" {
uint32_t mdec_read(uint32_t addr) { return (addr & 4) ? 0x80040000u : 0u; }
void mdec_write(uint32_t, uint32_t) {}
int mdec_dma_write_ready(void) { return 1; }
int mdec_dma_read_ready(void) { return 0; }
void mdec_dma_write_word(uint32_t) {}
uint32_t mdec_dma_write_words(const uint32_t*, uint32_t count) { return count; }
uint32_t mdec_dma_read_word(void) { return 0; }
void mdec_debug_dma_in_start(uint32_t, uint32_t) {}
void mdec_debug_dma_in_end(uint32_t, uint32_t) {}
void mdec_debug_dma_out_start(uint32_t, uint32_t) {}
void mdec_debug_dma_out_end(uint32_t, uint32_t) {}
int mdec_source_active(void) { return 0; }
int mdec_recently_active(int) { return 0; }
}

namespace {
// Two word registers; narrow accesses read and write their lanes.
uint32_t register_read16(uint32_t p) { return (mdec_read(p & 0x1F801824u) >> ((p & 2u) * 8u)) & 0xFFFFu; }
uint32_t register_read8(uint32_t p) { return (mdec_read(p & 0x1F801824u) >> ((p & 3u) * 8u)) & 0xFFu; }
void register_write_lanes(uint32_t p, uint32_t value, uint32_t mask, uint32_t shift) {
    const uint32_t reg = mdec_read(p & 0x1F801824u);
    mdec_write(p & 0x1F801824u, (reg & ~(mask << shift)) | ((value & mask) << shift));
}
void register_write16(uint32_t p, uint32_t value) { register_write_lanes(p, value, 0xFFFFu, (p & 2u) * 8u); }
void register_write8(uint32_t p, uint32_t value) { register_write_lanes(p, value, 0xFFu, (p & 3u) * 8u); }

const psx::IoPort kWindow{"MDEC",    0x1F801820u,     0x1F801827u,      register_read8, register_read16,
                          mdec_read, register_write8, register_write16, mdec_write,     nullptr};
const psx::DmaMdecPort kDmaPort{mdec_dma_write_ready,  mdec_dma_write_word,      mdec_dma_write_words,
                                mdec_dma_read_ready,   mdec_dma_read_word,       mdec_debug_dma_in_start,
                                mdec_debug_dma_in_end, mdec_debug_dma_out_start, mdec_debug_dma_out_end};
} // namespace

void psx::mdec_attach() {
    io_attach(kWindow);
    dma_attach_mdec(&kDmaPort);
}
