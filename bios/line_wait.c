/* The kernel's waits for a device, slept on its interrupt line as a console BIOS waits:
 * the line is armed, the device polled once more, and the wait sleeps in a loop that reads
 * one RAM word and counts one register down, which the machine can skip to the device's
 * next event. The interrupt only marks the word; what the device answered stays in the
 * device for the wait to read. One wait sleeps at a time. */
#include "kernel.h"

static volatile uint32_t s_woken;
static uint32_t s_line;        /* the I_MASK bit a wait sleeps on, 0 when none */
static uint32_t s_line_before; /* that bit of I_MASK before the wait */
static uint32_t s_sr, s_mask;  /* the caller's status register and I_MASK */
static uint32_t s_given_back;  /* the line of a wait the dispatch left, until it resumes */

static uint32_t sr_read(void) {
    uint32_t v;
    __asm__ volatile("mfc0 %0, $12\n\tnop" : "=r"(v));
    return v;
}

static void sr_write(uint32_t v) { __asm__ volatile("mtc0 %0, $12\n\tnop\n\tnop" ::"r"(v) : "memory"); }

/* With the caller's interrupts off only the line is open, so nothing of the program's
 * runs inside the wait; with them on its own lines stay as they were. */
void k_line_arm(uint32_t line) {
    s_sr = sr_read();
    s_mask = IO32(I_MASK);
    sr_write(s_sr & ~1u);
    s_line = line;
    s_given_back = 0;
    s_line_before = s_mask & line;
    IO32(I_STAT) = ~line; /* an edge of an answer already taken: the device still shows it */
    IO32(I_MASK) = ((s_sr & 1u) ? s_mask : 0) | line;
    s_woken = 0;
    sr_write(s_sr | 0x401u);
}

/* The loop the machine skips: n counted down while no interrupt came. The mark is cleared
 * for the next sleep; a wake the device does not confirm is the caller's to sleep again. */
uint32_t __attribute__((noinline)) k_line_sleep(uint32_t n) {
    while (n && !s_woken) --n;
    s_woken = 0;
    return n;
}

void k_line_disarm(void) {
    sr_write(s_sr & ~1u);
    IO32(I_MASK) = (s_sr & 1u) ? (IO32(I_MASK) & ~s_line) | s_line_before : s_mask;
    s_line = 0;
    s_given_back = 0;
    sr_write(s_sr);
}

int k_line_irq(void) {
    if (!s_line || !(IO32(I_STAT) & IO32(I_MASK) & s_line)) return 0;
    IO32(I_STAT) = ~s_line;
    s_woken = 1;
    return 1;
}

/* The dispatch leaves the wait for the program's custom exit, which usually returns from
 * the exception into it: the wait is woken, so that it looks at its device at once, and
 * k_line_resume arms the line again. */
void k_line_abandon(void) {
    if (!s_line) return;
    IO32(I_MASK) = (IO32(I_MASK) & ~s_line) | s_line_before;
    s_given_back = s_line;
    s_line = 0;
    s_woken = 1;
}

void k_line_resume(void) {
    if (!s_given_back) return;
    sr_write(s_sr & ~1u);
    s_line = s_given_back;
    s_given_back = 0;
    s_line_before = IO32(I_MASK) & s_line;
    IO32(I_MASK) |= s_line;
    sr_write(s_sr | 0x401u);
}
