/* A game's view of the controller and memory-card port, with its own interrupt-7 handler:
 * polls pad 1, writes frame 0x45 of card 1 and reads it back. Each byte waits for its
 * answer (STAT bit 1) and then, for a while, for the acknowledge's interrupt.
 * Outputs: 0 the pad's answers after 0x01 (ID, 5A, buttons low, high; first in the low
 * byte), 1 which pad bytes were acknowledged, 2 the write's FLAG, 3 its end status, 4 its
 * acknowledge count, 5 the read's FLAG, 6 its checksum, 7 its end status, 8 1 when the
 * frame read back equals the one written, 9 interrupts delivered. */
#include "guest_abi.h"

#define REG8(a) (*(volatile uint8_t*)(a))
#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))
#define SIO_DATA REG8(0x1F801040u)
#define SIO_STAT REG16(0x1F801044u)
#define SIO_MODE REG16(0x1F801048u)
#define SIO_CTRL REG16(0x1F80104Au)
#define SIO_BAUD REG16(0x1F80104Eu)
#define I_STAT REG32(0x1F801070u)
#define I_MASK REG32(0x1F801074u)

#define CTRL_SELECT_PORT1 0x1003u /* TX enable, select, ACK interrupt enable */
#define FRAME 0x45u

extern volatile uint32_t irq7_count;
void irq7_handler_install(void);
void irq_enable(void);
void irq_disable(void);

static uint8_t out_bytes[140];
static uint8_t in_bytes[140];
static uint8_t frame[128];

/* Sends one byte; returns 1 when the device acknowledged it. */
static int xfer(uint8_t b, uint8_t* rx) {
    uint32_t before = irq7_count;
    SIO_DATA = b;
    while (!(SIO_STAT & 2u)) {}
    *rx = SIO_DATA;
    for (int i = 0; i < 1000 && irq7_count == before; i++) {}
    return irq7_count != before;
}

/* One selection; returns how many bytes were acknowledged. */
static uint32_t exchange(int n) {
    uint32_t acks = 0;
    SIO_CTRL = CTRL_SELECT_PORT1;
    for (int i = 0; i < n; i++) acks += xfer(out_bytes[i], &in_bytes[i]);
    SIO_CTRL = 0;
    return acks;
}

uint32_t guest_main(void) {
    irq7_handler_install();
    I_STAT = 0;
    I_MASK = 0x80u;
    SIO_MODE = 0x000D;
    SIO_BAUD = 0x0088;
    SIO_CTRL = 0x0040; /* reset */
    SIO_CTRL = 0;
    irq_enable();

    /* Pad 1. */
    uint32_t pad_acks = 0, pad = 0;
    SIO_CTRL = CTRL_SELECT_PORT1;
    static const uint8_t poll[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    for (int i = 0; i < 5; i++) {
        uint8_t r;
        if (xfer(poll[i], &r)) pad_acks |= 1u << i;
        if (i >= 1) pad |= (uint32_t)r << (8 * (i - 1));
    }
    SIO_CTRL = 0;
    guest_out(0, pad);
    guest_out(1, pad_acks);

    /* Write: bytes 0..127; they XOR to 0, so the checksum is the frame number's. */
    int n = 0;
    out_bytes[n++] = 0x81;
    out_bytes[n++] = 'W';
    out_bytes[n++] = 0x00;
    out_bytes[n++] = 0x00;
    out_bytes[n++] = 0x00;
    out_bytes[n++] = FRAME;
    for (int i = 0; i < 128; i++) out_bytes[n++] = (uint8_t)i;
    out_bytes[n++] = 0x00 ^ FRAME;
    out_bytes[n++] = 0x00;
    out_bytes[n++] = 0x00;
    out_bytes[n++] = 0x00;
    uint32_t write_acks = exchange(n);
    guest_out(2, in_bytes[1]);
    guest_out(3, in_bytes[n - 1]);
    guest_out(4, write_acks);

    /* Read it back. */
    n = 0;
    out_bytes[n++] = 0x81;
    out_bytes[n++] = 'R';
    out_bytes[n++] = 0x00;
    out_bytes[n++] = 0x00;
    out_bytes[n++] = 0x00;
    out_bytes[n++] = FRAME;
    while (n < 140) out_bytes[n++] = 0x00;
    exchange(n);
    memcpy(frame, &in_bytes[10], 128);
    uint32_t same = 1;
    for (int i = 0; i < 128; i++)
        if (frame[i] != (uint8_t)i) same = 0;
    guest_out(5, in_bytes[1]);
    guest_out(6, in_bytes[138]);
    guest_out(7, in_bytes[139]);
    guest_out(8, same);

    irq_disable();
    I_MASK = 0;
    guest_out(9, irq7_count);
    return 0;
}
