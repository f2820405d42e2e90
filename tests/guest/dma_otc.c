/* Builds an ordering table with the clearing channel (6), links two packets
 * into it and sends it to the GPU as a linked list on channel 2, checking
 * what the console shows: the table's links, CHCR after completion, DICR
 * completion flags with bit 31, their acknowledge, and the DMA interrupt in
 * I_STAT. Each check that holds sets one bit of the result (0x3FF when all hold). */
#include "guest_abi.h"

#define REG(a) (*(volatile uint32_t*)(a))
#define MADR(ch) REG(0x1F801080u + (ch)*16u)
#define BCR(ch) REG(0x1F801084u + (ch)*16u)
#define CHCR(ch) REG(0x1F801088u + (ch)*16u)
#define DPCR REG(0x1F8010F0u)
#define DICR REG(0x1F8010F4u)
#define I_STAT REG(0x1F801070u)
#define I_MASK REG(0x1F801074u)
#define IRQ_DMA 0x08u
#define OT_LEN 8

static volatile uint32_t ot[OT_LEN];
static volatile uint32_t pkt_a[4];
static volatile uint32_t pkt_b[3];

static uint32_t link(volatile uint32_t* p) { return (uint32_t)p & 0xFFFFFFu; }

static int wait_idle(uint32_t ch) {
    uint32_t n;
    for (n = 0; n < 100000; ++n)
        if (!(CHCR(ch) & 0x01000000u)) return 1;
    return 0;
}

static void send_list(void) {
    MADR(2) = (uint32_t)&ot[OT_LEN - 1];
    BCR(2) = 0;
    CHCR(2) = 0x01000401u; /* linked list, from RAM */
}

uint32_t guest_main(void) {
    uint32_t ok = 0, i, good;
    const uint32_t dpcr0 = DPCR;

    I_MASK = 0; /* flags only: nothing is delivered */
    CHCR(2) = 0;
    CHCR(6) = 0;
    DICR = 0x7F000000u; /* acknowledge every flag, every enable off */
    I_STAT = ~IRQ_DMA;
    DPCR = dpcr0 | 0x08000800u;
    DICR = 0x00C40000u; /* master, channels 2 and 6 */

    MADR(6) = (uint32_t)&ot[OT_LEN - 1];
    BCR(6) = OT_LEN;
    CHCR(6) = 0x11000002u;
    wait_idle(6);
    good = ot[0] == 0xFFFFFFu;
    for (i = 1; i < OT_LEN; ++i)
        if (ot[i] != link(&ot[i - 1])) good = 0;
    if (good) ok |= 0x001;
    if (CHCR(6) == 0x00000002u) ok |= 0x002;
    if (DICR == 0xC0C40000u) ok |= 0x004;
    if (I_STAT & IRQ_DMA) ok |= 0x008;
    DICR = 0x40C40000u; /* writing 1 acknowledges the flag */
    I_STAT = ~IRQ_DMA;
    if (DICR == 0x00C40000u && !(I_STAT & IRQ_DMA)) ok |= 0x010;

    /* Two packets linked in, the way a game adds primitives to its table. */
    pkt_a[0] = (3u << 24) | (ot[5] & 0xFFFFFFu);
    pkt_a[1] = 0xE1000000u;
    pkt_a[2] = 0xE3000000u;
    pkt_a[3] = 0xE4000000u;
    ot[5] = link(pkt_a);
    pkt_b[0] = (2u << 24) | (ot[2] & 0xFFFFFFu);
    pkt_b[1] = 0xE5000000u;
    pkt_b[2] = 0xE6000000u;
    ot[2] = link(pkt_b);

    send_list();
    wait_idle(2);
    if (MADR(2) == 0xFFFFFFu) ok |= 0x020;
    if (DICR == 0x84C40000u) ok |= 0x040;
    if (I_STAT & IRQ_DMA) ok |= 0x080;

    /* Master enable off: the list completes with no interrupt and no bit 31. */
    DICR = 0x04040000u;
    I_STAT = ~IRQ_DMA;
    send_list();
    wait_idle(2);
    if (!(DICR & 0x80000000u) && !(I_STAT & IRQ_DMA) && !(CHCR(2) & 0x01000000u)) ok |= 0x100;
    if (MADR(6) == (uint32_t)&ot[OT_LEN - 1] && BCR(6) == OT_LEN) ok |= 0x200;

    DICR = 0x7F000000u;
    I_STAT = ~IRQ_DMA;
    DPCR = dpcr0;
    return ok;
}
