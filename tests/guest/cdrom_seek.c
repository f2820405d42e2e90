/* Drives the CD-ROM controller through its ports the way a BIOS does, with interrupts
 * on and its own handler: Init, Setloc 00:02:16, SeekL, GetlocP, Pause. The handler
 * stores each interrupt's number and response bytes. Result: the interrupts taken.
 * Outputs, per interrupt k: word 3k the number | byte count << 8, words 3k+1 and 3k+2
 * the first eight response bytes, little-endian. */
#include "guest_abi.h"

#define CD(r) (*(volatile uint8_t*)(0x1F801800u + (r)))
#define I_STAT (*(volatile uint32_t*)0x1F801070u)
#define I_MASK (*(volatile uint32_t*)0x1F801074u)
#define IRQ_CDROM 0x04u
#define MAX_IRQS 16

void install_cdrom_handler(void);

struct Response {
    uint8_t irq, count;
    uint8_t bytes[8];
};
static volatile struct Response responses[MAX_IRQS];
static volatile uint32_t taken;

/* Called from the exception handler. */
void cdrom_irq(void) {
    CD(0) = 1;
    uint32_t irq = CD(3) & 7;
    if (irq && taken < MAX_IRQS) {
        volatile struct Response* r = &responses[taken];
        uint32_t n = 0;
        while ((CD(0) & 0x20) && n < 8) r->bytes[n++] = CD(1);
        r->irq = (uint8_t)irq;
        r->count = (uint8_t)n;
        taken++;
        CD(0) = 1;
        CD(3) = 0x07; /* acknowledge */
    }
    I_STAT = ~IRQ_CDROM;
}

static void send(uint8_t cmd, const uint8_t* params, uint32_t n) {
    CD(0) = 0;
    for (uint32_t i = 0; i < n; ++i) CD(2) = params[i];
    CD(1) = cmd;
}

static void wait_for(uint32_t n) {
    while (taken < n) {}
}

uint32_t guest_main(void) {
    static const uint8_t target[3] = {0x00, 0x02, 0x16};
    install_cdrom_handler();
    I_MASK = 0;
    I_STAT = 0;
    CD(0) = 1;
    CD(2) = 0x1F; /* all five interrupts enabled */
    CD(3) = 0x1F; /* nothing pending */
    I_MASK = IRQ_CDROM;
    __asm__ volatile("mtc0 %0, $12" : : "r"(0x401u));

    send(0x0A, 0, 0); /* Init: INT3, INT2 */
    wait_for(2);
    send(0x02, target, 3); /* Setloc: INT3 */
    wait_for(3);
    send(0x15, 0, 0); /* SeekL: INT3, INT2 */
    wait_for(5);
    send(0x11, 0, 0); /* GetlocP: INT3 */
    wait_for(6);
    send(0x09, 0, 0); /* Pause: INT3, INT2 */
    wait_for(8);

    __asm__ volatile("mtc0 $zero, $12");
    I_MASK = 0;
    for (uint32_t k = 0; k < taken; ++k) {
        const volatile struct Response* r = &responses[k];
        uint32_t lo = 0, hi = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            lo |= (uint32_t)r->bytes[i] << (8 * i);
            hi |= (uint32_t)r->bytes[4 + i] << (8 * i);
        }
        guest_out(3 * k, r->irq | (uint32_t)r->count << 8);
        guest_out(3 * k + 1, lo);
        guest_out(3 * k + 2, hi);
    }
    return taken;
}
