/* Pads: InitPad, StartPad, StopPad. Once started, every VBlank interrupt polls both ports
 * through the serial port and leaves each answer in its buffer: 0x00, the pad's ID byte and
 * its data (buttons active low); 0xFF in the first byte when no pad answered. */
#include "kernel.h"
#include "klibc.h"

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
#define IRQ_VBLANK 0x0001u
#define IRQ_SIO 0x0080u

#define PAD_BUF_MAX 34u
/* Waits are counted in polls: far longer than a byte and its acknowledge take. */
#define RX_POLLS 4000
#define ACK_POLLS 1000

static uint8_t* s_buf[2];
static uint32_t s_len[2];
static int s_started;

uint32_t k_init_pad(uint8_t* b1, uint32_t n1, uint8_t* b2, uint32_t n2) {
    s_buf[0] = b1;
    s_len[0] = b1 ? (n1 > PAD_BUF_MAX ? PAD_BUF_MAX : n1) : 0;
    s_buf[1] = b2;
    s_len[1] = b2 ? (n2 > PAD_BUF_MAX ? PAD_BUF_MAX : n2) : 0;
    for (int p = 0; p < 2; ++p)
        if (s_buf[p]) k_memset(s_buf[p], 0xFF, s_len[p]);
    IO16(SIO_MODE) = 0x000D; /* 8 bits, baud factor 1 */
    IO16(SIO_BAUD) = 0x0088;
    IO16(SIO_CTRL) = 0x0040; /* reset */
    IO16(SIO_CTRL) = 0;
    return 2;
}

uint32_t k_start_pad(void) {
    s_started = 1;
    IO32(I_MASK) |= IRQ_VBLANK;
    return 1;
}

uint32_t k_stop_pad(void) {
    s_started = 0;
    return 1;
}

/* One byte out and its answer in; with want_ack, 0 unless the device acknowledged it. */
static int xfer(uint8_t out, uint8_t* in, int want_ack) {
    int i;
    IO8(SIO_DATA) = out;
    for (i = 0; !(IO16(SIO_STAT) & STAT_RX_READY); ++i)
        if (i > RX_POLLS) return 0;
    *in = IO8(SIO_DATA);
    if (!want_ack) return 1;
    for (i = 0; !(IO16(SIO_STAT) & STAT_ACK); ++i)
        if (i > ACK_POLLS) return 0;
    IO16(SIO_CTRL) = IO16(SIO_CTRL) | CTRL_ACK_CLEAR;
    IO32(I_STAT) = ~IRQ_SIO;
    return 1;
}

static void poll_port(int port) {
    uint8_t reply[PAD_BUF_MAX], b = 0;
    uint8_t* buf = s_buf[port];
    uint32_t len = s_len[port], n = 0, halfwords;
    int ok;
    if (!buf || len < 2) return;
    IO16(SIO_CTRL) = CTRL_SELECT | (port ? CTRL_PORT2 : 0);
    ok = xfer(0x01, &b, 1) && xfer(0x42, &reply[1], 1) && xfer(0x00, &b, 1) && b == 0x5A;
    halfwords = reply[1] & 0x0Fu;
    if (halfwords == 0) halfwords = 16;
    for (uint32_t k = 0; ok && k < 2 * halfwords && 2 + k < PAD_BUF_MAX; ++k) {
        ok = xfer(0x00, &reply[2 + k], k + 1 < 2 * halfwords);
        n = k + 1;
    }
    IO16(SIO_CTRL) = 0;
    IO32(I_STAT) = ~IRQ_SIO;
    if (!ok) {
        buf[0] = 0xFF;
        return;
    }
    reply[0] = 0x00;
    k_memcpy(buf, reply, 2 + n < len ? 2 + n : len);
}

/* From the interrupt dispatch, before the VBlank is acknowledged. */
void k_pad_vblank(void) {
    if (!s_started || !(IO32(I_STAT) & IO32(I_MASK) & IRQ_VBLANK)) return;
    poll_port(0);
    poll_port(1);
}
