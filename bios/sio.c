/* The controller and memory-card port as the pad and card services drive it: one byte
 * out, its answer in, and the device's acknowledge that it wants the next one. */
#include "kernel.h"

#define SIO_DATA 0x1F801040u
#define SIO_STAT 0x1F801044u
#define SIO_MODE 0x1F801048u
#define SIO_CTRL 0x1F80104Au
#define SIO_BAUD 0x1F80104Eu

#define STAT_RX_READY 0x0002u
#define STAT_ACK 0x0080u
#define CTRL_SELECT 0x1003u /* TX enable, select, acknowledge interrupt enable */
#define CTRL_PORT2 0x2000u
#define CTRL_ACK_CLEAR 0x0010u
#define IRQ_SIO 0x0080u

/* Waits are counted in looks at the port, each a register access the machine brings every
 * device up to, with a division (37 cycles) sat out between two: far longer than a byte and
 * its acknowledge take. A byte is in after 1,088 cycles, some 25 looks; a device acknowledges
 * within 300 cycles of its byte, and an empty port never does, so it is given up after 64
 * looks, some 3,000 cycles. */
#define RX_POLLS 800
#define ACK_POLLS 64
/* A byte takes 8 x 0x88 = 1,088 cycles to shift at this baud rate, and its acknowledge
 * follows; outside the program's interrupt handlers the port is left alone that long, in
 * passes of the sleep loop (12 cycles each) the machine can skip, before it is polled. */
#define BYTE_PAUSE_LOOPS 90u
/* Inside a handler, where nothing can be skipped, the wait sits out that long in divisions
 * (37 cycles each) without a look at the port, each of which brings every device up to time.
 * They run as one straight stretch: kernel code ends a block at every branch, so a loop of
 * them would cost a dispatch a turn. */
#define BYTE_PAUSE_DIVS "28"

/* The division's result is never read: mflo only waits for it. */
static void look_pause(void) { __asm__ volatile("div $0, %0, %0\n\tmflo $0" ::"r"(1) : "hi", "lo"); }
static void byte_pause(void) {
    __asm__ volatile(".rept " BYTE_PAUSE_DIVS "\n\tdiv $0, %0, %0\n\tmflo $0\n\t.endr" ::"r"(1) : "hi", "lo");
}

void k_sio_init(void) {
    IO16(SIO_MODE) = 0x000D; /* 8 bits, baud factor 1 */
    IO16(SIO_BAUD) = 0x0088;
    IO16(SIO_CTRL) = 0x0040; /* reset */
    IO16(SIO_CTRL) = 0;
}

void k_sio_select(int port) { IO16(SIO_CTRL) = CTRL_SELECT | (port ? CTRL_PORT2 : 0); }

void k_sio_deselect(void) {
    IO16(SIO_CTRL) = 0;
    IO32(I_STAT) = ~IRQ_SIO;
}

/* One byte out and its answer in; with want_ack, 0 unless the device acknowledged it. */
int k_sio_xfer(uint8_t out, uint8_t* in, int want_ack) {
    int i;
    IO8(SIO_DATA) = out;
    if (!k_in_interrupt()) k_line_sleep(BYTE_PAUSE_LOOPS);
    else
        byte_pause();
    for (i = 0; !(IO16(SIO_STAT) & STAT_RX_READY); ++i) {
        if (i > RX_POLLS) return 0;
        look_pause();
    }
    *in = IO8(SIO_DATA);
    if (!want_ack) return 1;
    for (i = 0; !(IO16(SIO_STAT) & STAT_ACK); ++i) {
        if (i > ACK_POLLS) return 0;
        look_pause();
    }
    IO16(SIO_CTRL) = IO16(SIO_CTRL) | CTRL_ACK_CLEAR;
    IO32(I_STAT) = ~IRQ_SIO;
    return 1;
}
