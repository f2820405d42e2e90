/* Draws one whole frame the way a game does: GPU reset and a 320 x 240 15-bit NTSC
 * display by GP1, the drawing environment, a background fill, a 4-bit texture and its
 * palette uploaded by block DMA, then an ordering table (cleared by channel 6) of
 * primitives sent by linked-list DMA. Reads four pixels back through GPUREAD and waits
 * for the VBlank flag. The layout constants are shared with the test (gpu_frame.h).
 * Result: one bit per readiness check that held (0x3F when all did). */
#include "gpu_frame.h"

#include "guest_abi.h"

#define REG(a) (*(volatile uint32_t*)(a))
#define GP0 REG(0x1F801810u)
#define GP1 REG(0x1F801814u)
#define GPUREAD REG(0x1F801810u)
#define GPUSTAT REG(0x1F801814u)
#define MADR(ch) REG(0x1F801080u + (ch)*16u)
#define BCR(ch) REG(0x1F801084u + (ch)*16u)
#define CHCR(ch) REG(0x1F801088u + (ch)*16u)
#define DPCR REG(0x1F8010F0u)
#define I_STAT REG(0x1F801070u)
#define I_MASK REG(0x1F801074u)

#define OT_LEN 16
#define VTX(x, y) ((((uint32_t)(y)&0x7FFu) << 16) | ((uint32_t)(x)&0x7FFu))
#define TC(u, v, attr) (((uint32_t)(attr) << 16) | ((uint32_t)(v) << 8) | (uint32_t)(u))

static volatile uint32_t ot[OT_LEN];
static uint32_t texture[FRAME_TEX_WORDS];
static uint32_t clut[8];
static volatile uint32_t packets[160];
static uint32_t packet_used;

static uint32_t link(volatile uint32_t* p) { return (uint32_t)p & 0xFFFFFFu; }

static int wait_channel(uint32_t ch) {
    uint32_t n;
    for (n = 0; n < 200000; ++n)
        if (!(CHCR(ch) & 0x01000000u)) return 1;
    return 0;
}

static int wait_status(uint32_t bits) {
    uint32_t n;
    for (n = 0; n < 200000; ++n)
        if ((GPUSTAT & bits) == bits) return 1;
    return 0;
}

/* Adds one primitive of n words at ordering-table slot `slot` (drawn from the last slot
 * down to the first). */
static void add_prim(uint32_t slot, const uint32_t* words, uint32_t n) {
    volatile uint32_t* p = &packets[packet_used];
    uint32_t i;
    p[0] = (n << 24) | (ot[slot] & 0xFFFFFFu);
    for (i = 0; i < n; ++i) p[1 + i] = words[i];
    ot[slot] = link(p);
    packet_used += n + 1;
}

static void upload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* data, uint32_t words) {
    wait_status(0x04000000u);
    GP0 = 0xA0000000u;
    GP0 = (y << 16) | x;
    GP0 = (h << 16) | w;
    MADR(2) = (uint32_t)data;
    BCR(2) = ((words / 8u) << 16) | 8u; /* blocks of eight words */
    CHCR(2) = 0x01000201u;
    wait_channel(2);
}

static void build_texture(void) {
    uint32_t u, v, i;
    for (i = 0; i < FRAME_TEX_WORDS; ++i) texture[i] = 0;
    for (v = 0; v < 16; ++v)
        for (u = 0; u < 16; ++u) {
            const uint32_t bit = (v * 16u + u) * 4u;
            texture[bit / 32u] |= frame_texel(u, v) << (bit % 32u);
        }
    for (i = 0; i < 16; i += 2) clut[i / 2] = frame_clut_entry(i) | (frame_clut_entry(i + 1) << 16);
}

static void build_list(void) {
    uint32_t w[12];
    uint32_t slot = OT_LEN - 1;

    /* Flat right triangle with 16-pixel legs. */
    w[0] = 0x20000000u | FRAME_TRI_COLOUR;
    w[1] = VTX(FRAME_TRI_X, FRAME_TRI_Y);
    w[2] = VTX(FRAME_TRI_X + 16, FRAME_TRI_Y);
    w[3] = VTX(FRAME_TRI_X, FRAME_TRI_Y + 16);
    add_prim(slot--, w, 4);

    /* Gouraud triangle. */
    w[0] = 0x300000F8u;
    w[1] = VTX(120, 10);
    w[2] = 0x0000F800u;
    w[3] = VTX(160, 10);
    w[4] = 0x00F80000u;
    w[5] = VTX(120, 50);
    add_prim(slot--, w, 6);

    /* Textured triangle, raw texels, the texture page it names kept for what follows. */
    w[0] = 0x25000000u;
    w[1] = VTX(170, 10);
    w[2] = TC(0, 0, FRAME_CLUT_ATTR);
    w[3] = VTX(186, 10);
    w[4] = TC(16, 0, FRAME_PAGE_ATTR);
    w[5] = VTX(170, 26);
    w[6] = TC(0, 16, 0);
    add_prim(slot--, w, 7);

    /* 16 x 16 sprite, raw texels. */
    w[0] = 0x7D000000u;
    w[1] = VTX(FRAME_SPRITE_X, FRAME_SPRITE_Y);
    w[2] = TC(0, 0, FRAME_CLUT_ATTR);
    add_prim(slot--, w, 3);

    /* Semi-transparent flat quad, additive (mode 1 from the page). */
    w[0] = 0x2A000000u | FRAME_QUAD_COLOUR;
    w[1] = VTX(FRAME_QUAD_X, FRAME_QUAD_Y);
    w[2] = VTX(FRAME_QUAD_X + FRAME_QUAD_W, FRAME_QUAD_Y);
    w[3] = VTX(FRAME_QUAD_X, FRAME_QUAD_Y + FRAME_QUAD_H);
    w[4] = VTX(FRAME_QUAD_X + FRAME_QUAD_W, FRAME_QUAD_Y + FRAME_QUAD_H);
    add_prim(slot--, w, 5);

    /* A line, and a three-point polyline. */
    w[0] = 0x40FFFFFFu;
    w[1] = VTX(10, 100);
    w[2] = VTX(100, 130);
    add_prim(slot--, w, 3);
    w[0] = 0x4800FF00u;
    w[1] = VTX(10, 200);
    w[2] = VTX(60, 180);
    w[3] = VTX(110, 200);
    w[4] = 0x55555555u;
    add_prim(slot--, w, 5);

    /* Set-mask rectangle, then a check-mask one over it, then both bits off. */
    w[0] = 0xE6000001u;
    w[1] = 0x60000000u | FRAME_MASK_COLOUR_A;
    w[2] = VTX(FRAME_MASK_X, FRAME_MASK_Y);
    w[3] = (FRAME_MASK_H << 16) | FRAME_MASK_W;
    add_prim(slot--, w, 4);
    w[0] = 0xE6000002u;
    w[1] = 0x60000000u | FRAME_MASK_COLOUR_B;
    w[2] = VTX(FRAME_MASK_X - 4, FRAME_MASK_Y - 4);
    w[3] = ((FRAME_MASK_H + 8) << 16) | (FRAME_MASK_W + 8);
    w[4] = 0xE6000000u;
    add_prim(slot--, w, 5);
}

uint32_t guest_main(void) {
    uint32_t ok = 0, n;
    volatile uint32_t* out = (volatile uint32_t*)GUEST_OUT_ADDR;
    const uint32_t dpcr0 = DPCR;

    I_MASK = 0;
    DPCR = dpcr0 | 0x08000800u;

    GP1 = 0x00000000u;                           /* reset */
    GP1 = 0x08000001u;                           /* 320 x 240, NTSC, 15-bit */
    GP1 = 0x05000000u;                           /* display starts at (0, 0) */
    GP1 = 0x06000000u | 0x260u | (0xC60u << 12); /* 320 columns */
    GP1 = 0x07000000u | 16u | (256u << 10);      /* 240 lines */
    GP1 = 0x03000000u;                           /* display on */
    GP1 = 0x04000002u;                           /* DMA: CPU to GP0 */

    if (wait_status(0x14000000u)) ok |= 0x01;
    GP0 = 0xE1000000u | FRAME_PAGE_ATTR | 0x400u; /* page, additive, drawing to display allowed */
    GP0 = 0xE2000000u;
    GP0 = 0xE3000000u;
    GP0 = 0xE4000000u | (239u << 10) | 319u;
    GP0 = 0xE5000000u | ((uint32_t)FRAME_OFFSET_Y << 11) | (uint32_t)FRAME_OFFSET_X;
    GP0 = 0xE6000000u;
    GP0 = 0x02000000u | FRAME_FILL_COLOUR;
    GP0 = 0;
    GP0 = (240u << 16) | 320u;

    build_texture();
    upload(FRAME_TEX_X, FRAME_TEX_Y, 4, 16, texture, FRAME_TEX_WORDS);
    upload(FRAME_CLUT_X, FRAME_CLUT_Y, 16, 1, clut, 8);

    MADR(6) = (uint32_t)&ot[OT_LEN - 1];
    BCR(6) = OT_LEN;
    CHCR(6) = 0x11000002u;
    if (wait_channel(6)) ok |= 0x02;
    build_list();
    MADR(2) = (uint32_t)&ot[OT_LEN - 1];
    BCR(2) = 0;
    CHCR(2) = 0x01000401u;
    if (wait_channel(2)) ok |= 0x04;
    if (wait_status(0x14000000u)) ok |= 0x08;

    /* Four pixels back through GPUREAD. */
    GP0 = 0xC0000000u;
    GP0 = ((uint32_t)FRAME_READ_Y << 16) | FRAME_READ_X;
    GP0 = (1u << 16) | 4u;
    if (wait_status(0x08000000u)) ok |= 0x10;
    out[0] = GPUREAD;
    out[1] = GPUREAD;

    I_STAT = ~1u;
    for (n = 0; n < 2000000u; ++n)
        if (I_STAT & 1u) break;
    if (I_STAT & 1u) ok |= 0x20;
    out[2] = n;
    I_STAT = ~1u;
    DPCR = dpcr0;
    return ok;
}
