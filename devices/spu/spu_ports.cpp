#include "devices/spu/spu.h"

#include "machine/dma/dma_ports.h"
#include "machine/memory/io_ports.h"

// Registers hold what was written until the SPU is built, so guest polling loops
// that wait for a control bit to echo in the status register finish.
namespace {
uint16_t s_regs[0x200];
const psx::SpuDmaPortHooks* s_dma_hooks = nullptr;
} // namespace

void psx::spu_set_dma_port_hooks(const SpuDmaPortHooks* hooks) { s_dma_hooks = hooks; }

extern "C" {
uint32_t spu_read(uint32_t addr) {
    uint32_t i = (addr & 0x3FF) >> 1;
    if (i == 0x1AE / 2) return s_regs[0x1AA / 2] & 0x3F; // status mirrors the control mode bits
    return s_regs[i];
}
void spu_write(uint32_t addr, uint32_t value) { s_regs[(addr & 0x3FF) >> 1] = (uint16_t)value; }
uint32_t spu_ctrl_read(void) { return s_regs[0x1AA / 2]; }
void spu_dma_write(uint32_t word) {
    if (s_dma_hooks && s_dma_hooks->dma_write) s_dma_hooks->dma_write(word);
}
uint32_t spu_dma_read(void) { return s_dma_hooks && s_dma_hooks->dma_read ? s_dma_hooks->dma_read() : 0; }
void audio_trace_event(uint32_t, int32_t, uint32_t) {}
}

namespace {
// Halfword registers; bytes are not decoded.
uint32_t register_read16(uint32_t p) { return spu_read(p) & 0xFFFFu; }

const psx::IoPort kWindow{"SPU",    0x1F801C00u, 0x1F801FFFu, nullptr,   register_read16,
                          spu_read, nullptr,     spu_write,   spu_write, nullptr};
const psx::DmaSpuPort kDmaPort{spu_dma_write, spu_dma_read, audio_trace_event};
} // namespace

void psx::spu_attach() {
    io_attach(kWindow);
    dma_attach_spu(&kDmaPort);
}
