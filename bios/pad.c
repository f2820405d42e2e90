/* Pads: InitPad, StartPad, StopPad. Once started, every VBlank interrupt polls both ports
 * through the serial port and leaves each answer in its buffer: 0x00, the pad's ID byte and
 * its data (buttons active low); 0xFF in the first byte when no pad answered. */
#include "kernel.h"
#include "klibc.h"

#define IRQ_VBLANK 0x0001u

#define PAD_BUF_MAX 34u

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
    k_sio_init();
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

static void poll_port(int port) {
    uint8_t reply[PAD_BUF_MAX], b = 0;
    uint8_t* buf = s_buf[port];
    uint32_t len = s_len[port], n = 0, halfwords;
    int ok;
    if (!buf || len < 2) return;
    k_sio_select(port);
    ok = k_sio_xfer(0x01, &b, 1) && k_sio_xfer(0x42, &reply[1], 1) && k_sio_xfer(0x00, &b, 1) && b == 0x5A;
    halfwords = reply[1] & 0x0Fu;
    if (halfwords == 0) halfwords = 16;
    for (uint32_t k = 0; ok && k < 2 * halfwords && 2 + k < PAD_BUF_MAX; ++k) {
        ok = k_sio_xfer(0x00, &reply[2 + k], k + 1 < 2 * halfwords);
        n = k + 1;
    }
    k_sio_deselect();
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
