/* The guest side of render-pass tests: what a plugin's callback runs while a pass is open.
 * The harness puts a case number at RP_CASE_ADDR before the call (crt0 clears only the
 * mailbox); each case touches one kind of state and returns. */
#include "guest_abi.h"

#define RP_CASE_ADDR 0x801F1000u
#define REG32(a) (*(volatile uint32_t*)(a))
#define REG16(a) (*(volatile uint16_t*)(a))

static volatile uint32_t ram_words[16];

uint32_t guest_main(void) {
    const uint32_t which = REG32(RP_CASE_ADDR);
    uint32_t k;
    switch (which) {
    case 0: /* RAM and scratchpad */
        for (k = 0; k < 16; ++k) ram_words[k] = 0xA5A50000u + k;
        REG32(0x1F800010u) = 0x12345678u;
        return ram_words[15];
    case 1: /* SPU main volume: no SPU state is checkpointed */
        REG16(0x1F801D80u) = 0x3FFF;
        return 1;
    case 2: /* CD-ROM status: a read the drive's state cannot take back */
        return REG32(0x1F801800u) & 0xFFu;
    case 3: /* never returns */
        for (;;) ram_words[0]++;
    case 4: /* a half-word GP0 store, then GP1(10h), get GPU info */
        REG16(0x1F801810u) = 0x0000;
        REG32(0x1F801814u) = 0x10000007u;
        return 4;
    default:
        return 0xFFFFFFFFu;
    }
}
