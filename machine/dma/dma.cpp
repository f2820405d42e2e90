#include "machine/dma/dma.h"

// Register file without transfers until the controller is built: DPCR keeps its reset
// priorities, writes are stored and read back.
namespace {
uint32_t s_regs[32] = {};
bool s_init = false;
void init_once() {
    if (s_init) return;
    s_init = true;
    s_regs[(0x1F8010F0 - 0x1F801080) >> 2] = 0x07654321u;
}
}  // namespace

extern "C" {

uint32_t g_dma_exec_depth = 0;
uint32_t g_dma_cur_ch = 0;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;
uint32_t dma_cpu_read_penalty = 0;
uint32_t g_dma_cpu_read_wait = 0;

uint32_t dma_read(uint32_t addr) {
    init_once();
    return s_regs[((addr & 0x7F) >> 2)];
}
void dma_write(uint32_t addr, uint32_t value) {
    init_once();
    s_regs[((addr & 0x7F) >> 2)] = value;
}
void dma_write_masked(uint32_t addr, uint32_t value, uint32_t lanes) {
    init_once();
    uint32_t& r = s_regs[((addr & 0x7F) >> 2)];
    r = (r & ~lanes) | (value & lanes);
}
uint32_t dma_cycles_to_internal_event(void) { return 0xFFFFFFFFu; }
void dma_advance(uint32_t) {}

}  // extern "C"
