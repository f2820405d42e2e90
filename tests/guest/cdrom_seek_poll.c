/* Waits for a seek the way polling titles do: interrupts off, Setloc 00:02:16 (a far seek
 * after Init), SeekL, then GetStat again and again until the drive reports the seek's
 * INT2; then ReadN and the first bytes of the sector through the data FIFO.
 * Result: 1 when INT2 came, 0 when the polls ran out.
 * Outputs: word 0 the GetStat polls answered, word 1 the status the first poll saw,
 * word 2 INT2's status byte, words 3 and 4 the sector's first eight bytes. */
#include "guest_abi.h"

#define CD(r) (*(volatile uint8_t*)(0x1F801800u + (r)))
#define MAX_POLLS 200000u

static void send(uint8_t cmd, const uint8_t* params, uint32_t n) {
    CD(0) = 0;
    for (uint32_t i = 0; i < n; ++i) CD(2) = params[i];
    CD(1) = cmd;
}

static uint32_t flag(void) {
    CD(0) = 1;
    return CD(3) & 7;
}

static void acknowledge(void) {
    CD(0) = 1;
    CD(3) = 0x07;
}

/* Waits for an interrupt; returns its number, the first response byte in *first. */
static uint32_t answer(uint8_t* first) {
    uint32_t irq;
    while ((irq = flag()) == 0) {}
    uint8_t b = 0;
    if (CD(0) & 0x20) b = CD(1);
    while (CD(0) & 0x20) (void)CD(1);
    if (first) *first = b;
    acknowledge();
    return irq;
}

uint32_t guest_main(void) {
    static const uint8_t target[3] = {0x00, 0x02, 0x16};
    CD(0) = 1;
    CD(2) = 0x1F;
    CD(3) = 0x1F;

    send(0x0A, 0, 0); /* Init: INT3, INT2 */
    answer(0);
    answer(0);
    send(0x02, target, 3);
    answer(0);
    send(0x15, 0, 0); /* SeekL: INT3 now, INT2 when the head arrives */
    answer(0);

    uint32_t polls = 0, got_int2 = 0;
    uint8_t first_status = 0, done_status = 0;
    while (polls < MAX_POLLS) {
        if (flag() == 2) {
            answer(&done_status);
            got_int2 = 1;
            break;
        }
        uint8_t s;
        send(0x01, 0, 0); /* GetStat */
        if (answer(&s) == 3 && polls++ == 0) first_status = s;
    }
    guest_out(0, polls);
    guest_out(1, first_status);
    guest_out(2, done_status);
    if (!got_int2) return 0;

    send(0x06, 0, 0); /* ReadN: INT3, then INT1 with the sector */
    answer(0);
    while (flag() != 1) {}
    while (CD(0) & 0x20) (void)CD(1);
    CD(0) = 0;
    CD(3) = 0x80; /* the sector into the data FIFO */
    uint32_t lo = 0, hi = 0;
    for (uint32_t i = 0; i < 4; ++i) lo |= (uint32_t)CD(2) << (8 * i);
    for (uint32_t i = 0; i < 4; ++i) hi |= (uint32_t)CD(2) << (8 * i);
    acknowledge();
    guest_out(3, lo);
    guest_out(4, hi);
    return 1;
}
