/* Polls the root counters the way a game's timing code does and checks what
 * the console guarantees: counting direction, reset at target, the /8 and
 * horizontal-blank sources, repeat and one-shot interrupt flags in I_STAT.
 * Each check that holds sets one bit of the result (0x3F when all hold). */
#include "guest_abi.h"

#define REG(a) (*(volatile uint32_t*)(a))
#define TCOUNT(n) REG(0x1F801100u + (n)*16u)
#define TMODE(n) REG(0x1F801104u + (n)*16u)
#define TTARGET(n) REG(0x1F801108u + (n)*16u)
#define I_STAT REG(0x1F801070u)
#define I_MASK REG(0x1F801074u)
#define IRQ_TIMER1 0x20u

uint32_t guest_main(void) {
    uint32_t ok = 0, c, prev, k;

    I_MASK = 0; /* flags only: nothing is delivered */

    /* Free-running system clock: never goes backwards below the wrap. */
    TMODE(2) = 0;
    uint32_t mono = 1;
    prev = TCOUNT(2);
    do {
        c = TCOUNT(2);
        if (c < prev) mono = 0;
        prev = c;
    } while (c < 2000);
    if (mono) ok |= 0x01;

    /* Reset at target: the count stays below the target and bit 11 reads once. */
    TTARGET(2) = 500;
    TMODE(2) = 0x0008;
    uint32_t maxc = 0, wraps = 0;
    prev = 0;
    while (wraps < 3) {
        c = TCOUNT(2);
        if (c > maxc) maxc = c;
        if (c < prev) wraps++;
        prev = c;
    }
    if (maxc < 500) ok |= 0x02;
    uint32_t m1 = TMODE(2), m2 = TMODE(2);
    if ((m1 & 0x800) && !(m2 & 0x800)) ok |= 0x04;

    /* System clock / 8 against the system clock started just before it. */
    TMODE(0) = 0;
    TMODE(2) = 0x0200;
    do {
        c = TCOUNT(2);
    } while (c < 200);
    uint32_t c0 = TCOUNT(0);
    if (c0 >= 8 * c && c0 - 8 * c < 200) ok |= 0x08;

    /* Repeat: IRQ at target flags timer 1 again after each acknowledge. */
    TTARGET(1) = 300;
    TMODE(1) = 0x0058;
    uint32_t seen = 0;
    for (k = 0; k < 3; ++k) {
        I_STAT = ~IRQ_TIMER1;
        while (!(I_STAT & IRQ_TIMER1)) {}
        if (TCOUNT(1) < 300) seen++;
    }
    /* One shot: the first flag only, however many times the target passes. */
    TMODE(1) = 0x0018;
    I_STAT = ~IRQ_TIMER1;
    while (!(I_STAT & IRQ_TIMER1)) {}
    I_STAT = ~IRQ_TIMER1;
    wraps = 0;
    prev = 0;
    while (wraps < 3) {
        c = TCOUNT(1);
        if (c < prev) wraps++;
        prev = c;
    }
    if (seen == 3 && !(I_STAT & IRQ_TIMER1)) ok |= 0x10;

    /* Horizontal-blank source: about one tick per scanline of system clock. */
    TMODE(1) = 0x0100;
    TMODE(0) = 0;
    while (TCOUNT(0) < 3 * 2146 + 100) {}
    c = TCOUNT(1);
    if (c >= 3 && c <= 4) ok |= 0x20;

    TMODE(0) = 0;
    TMODE(1) = 0;
    TMODE(2) = 0;
    I_STAT = 0;
    return ok;
}
