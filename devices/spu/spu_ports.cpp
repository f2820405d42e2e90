/*
 * Connects the SPU to the guest's register window and DMA channel, and lets installed hooks take
 * over the DMA words in its place.
 */
#include "devices/spu/audio_trace.h"
#include "devices/console_devices.h"
#include "devices/spu/spu.h"
#include "machine/dma/dma_ports.h"
#include "machine/memory/io_ports.h"

namespace {
const psx::SpuDmaPortHooks* s_dma_hooks = nullptr;

void dma_write_word(uint32_t word) {
    // Installed hooks replace the SPU entirely: with a null dma_write the word is dropped, and a
    // null dma_read gives 0.
    if (s_dma_hooks) {
        if (s_dma_hooks->dma_write) s_dma_hooks->dma_write(word);
        return;
    }
    spu_dma_write(word);
}

uint32_t dma_read_word() {
    if (s_dma_hooks) return s_dma_hooks->dma_read ? s_dma_hooks->dma_read() : 0;
    return spu_dma_read();
}

// One SPU access per guest access whatever its width: halfword registers, the value in
// the low lanes.
uint32_t register_read16(uint32_t p) { return spu_read(p) & 0xFFFFu; }

const psx::IoPort kWindow{"SPU",    0x1F801C00u, 0x1F801FFFu, nullptr,   register_read16,
                          spu_read, nullptr,     spu_write,   spu_write, nullptr};
const psx::DmaSpuPort kDmaPort{dma_write_word, dma_read_word, audio_trace_event};
} // namespace

void psx::spu_set_dma_port_hooks(const SpuDmaPortHooks* hooks) { s_dma_hooks = hooks; }

void psx::spu_attach() {
    devices_fill_machine_seams();
    // Initialised before the window and DMA port are attached, so neither is attached to an SPU
    // not yet set up.
    spu_init();
    io_attach(kWindow);
    dma_attach_spu(&kDmaPort);
}
