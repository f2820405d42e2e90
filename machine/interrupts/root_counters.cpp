#include "machine/interrupts/root_counters.h"

// Stored registers without counting until the counters are built.
namespace {
uint32_t s_regs[12];
}

extern "C" {
uint32_t timers_read(uint32_t addr) {
    uint32_t t = ((addr >> 4) & 0xF) % 3, r = (addr >> 2) & 3;
    return r < 3 ? s_regs[t * 4 + r] : 0;
}
void timers_write(uint32_t addr, uint32_t value) {
    uint32_t t = ((addr >> 4) & 0xF) % 3, r = (addr >> 2) & 3;
    if (r < 3) s_regs[t * 4 + r] = value & 0xFFFF;
}
uint32_t timers_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void timers_advance(uint32_t) {}
}
