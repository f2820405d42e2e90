/* Root counters: SetRCnt, GetRCnt, StartRCnt, StopRCnt, ResetRCnt and their events. */
#include "kernel.h"

#define RCNT_BASE 0x1F801100u
/* The register sets lie 0x10 apart, so RCNT_MODE(1) is 0x1F801114. */
#define RCNT_VALUE(n) (RCNT_BASE + 0x10u * (n))
#define RCNT_MODE(n) (RCNT_BASE + 0x10u * (n) + 4u)
#define RCNT_TARGET(n) (RCNT_BASE + 0x10u * (n) + 8u)

#define RCNT_MD_INTR 0x1000u
#define RCNT_MD_SC 0x0001u

/* Counters 0, 1 and 2 give 0x10, 0x20 and 0x40; number 3 stands for VBlank, bit 0. */
static uint32_t irq_bit(uint32_t n) { return n == 3 ? 1u : 0x10u << n; }

uint32_t k_set_rcnt(uint32_t spec, uint32_t target, uint32_t mode) {
    uint32_t n = spec & 0xFu, m = 0x48u; /* reset at target, repeated interrupts */
    if (n > 2) return 0;
    /* Keeps the counter from interrupting while it is reprogrammed; the line stays masked until
       k_start_rcnt opens it. */
    IO32(I_MASK) &= ~irq_bit(n);
    if (mode & RCNT_MD_INTR) m |= 0x10u;
    if (mode & RCNT_MD_SC) m |= n == 2 ? 0x200u : 0x100u;
    IO16(RCNT_TARGET(n)) = (uint16_t)target;
    IO16(RCNT_MODE(n)) = (uint16_t)m;
    return 1;
}

uint32_t k_get_rcnt(uint32_t spec) {
    uint32_t n = spec & 0xFu;
    return n > 2 ? 0 : IO16(RCNT_VALUE(n));
}

uint32_t k_start_rcnt(uint32_t spec) {
    uint32_t n = spec & 0xFu;
    /* 3 is accepted here because VBlank has a mask bit, though no counter registers. */
    if (n > 3) return 0;
    IO32(I_MASK) |= irq_bit(n);
    return 1;
}

uint32_t k_stop_rcnt(uint32_t spec) {
    uint32_t n = spec & 0xFu;
    if (n > 3) return 0;
    /* For 3 this also halts pad polling, since k_pad_vblank tests the same mask bit. */
    IO32(I_MASK) &= ~irq_bit(n);
    return 1;
}

uint32_t k_reset_rcnt(uint32_t spec) {
    uint32_t n = spec & 0xFu;
    if (n > 2) return 0;
    IO16(RCNT_VALUE(n)) = 0;
    return 1;
}

/* Acknowledges the pending counter and VBlank interrupts and delivers their events. */
void k_rcnt_irq(void) {
    for (uint32_t n = 0; n < 4; ++n) {
        uint32_t bit = irq_bit(n);
        if (IO32(I_STAT) & IO32(I_MASK) & bit) {
            /* A 0 written to I_STAT clears its bit and a 1 leaves it, so only this interrupt is
               acknowledged. */
            IO32(I_STAT) = ~bit;
            k_deliver_event(0xF2000000u | n, 0x0002u);
        }
    }
}
