/*
 * Connects the decoder to the bus and the DMA controller through two constant tables of functions.
 * Narrow accesses are turned into word accesses on the register they fall in, while word accesses
 * go straight to the decoder.
 */
#include "devices/mdec/mdec.h"

#include "devices/console_devices.h"
#include "machine/dma/dma_ports.h"
#include "machine/memory/io_ports.h"

namespace {
// Narrow accesses reach the two word registers in their lanes; a narrow write is not a
// read-modify-write, since reading the data port would consume output.
uint32_t register_of(uint32_t p) { return p & 0x1F801824u; }
uint32_t lane_shift(uint32_t p, uint32_t lane_mask) { return (p & lane_mask) * 8u; }
uint32_t register_read16(uint32_t p) { return (mdec_read(register_of(p)) >> lane_shift(p, 2u)) & 0xFFFFu; }
uint32_t register_read8(uint32_t p) { return (mdec_read(register_of(p)) >> lane_shift(p, 3u)) & 0xFFu; }
// The other lanes are written as zero. Likewise a byte write of 0x80 to 0x1F801827 arrives as
// control value 0x80000000, which resets the decoder and clears both DMA enables.
void register_write16(uint32_t p, uint32_t value) {
    mdec_write(register_of(p), (value & 0xFFFFu) << lane_shift(p, 2u));
}
void register_write8(uint32_t p, uint32_t value) { mdec_write(register_of(p), (value & 0xFFu) << lane_shift(p, 3u)); }

const psx::IoPort kWindow{"MDEC",    0x1F801820u,     0x1F801827u,      register_read8, register_read16,
                          mdec_read, register_write8, register_write16, mdec_write,     nullptr};
const psx::DmaMdecPort kDmaPort{mdec_dma_write_ready,  mdec_dma_write_word,      mdec_dma_write_words,
                                mdec_dma_read_ready,   mdec_dma_read_word,       mdec_debug_dma_in_start,
                                mdec_debug_dma_in_end, mdec_debug_dma_out_start, mdec_debug_dma_out_end};
} // namespace

void psx::mdec_attach() {
    devices_fill_machine_seams();
    devices_fill_gpu_seams();
    // Runs before the window and DMA port are attached, so accesses through them find the model
    // chosen.
    mdec_init();
    io_attach(kWindow);
    dma_attach_mdec(&kDmaPort);
}
