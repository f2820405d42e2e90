/* Drawing as the console does it: a Gouraud-shaded triangle with dithering on, then two
 * textured rectangles over a 15-bit texture of one colour (16 in each channel), modulated
 * by colour 0x80 and 0x40. The GP0 words go through the port, each after GPUSTAT says the
 * GPU takes a command (bit 26) or, inside an upload, a data word (bit 28).
 * Result: 1 when it got here. */
#include "guest_abi.h"

#define GP0 (*(volatile uint32_t*)0x1F801810u)
#define GP1 (*(volatile uint32_t*)0x1F801814u)
#define GPUSTAT (*(volatile uint32_t*)0x1F801814u)

#define TEXEL 0x4210u                  /* 16, 16, 16 */
#define PAGE (10u | (2u << 7))         /* x 640, 15-bit direct */

static void wait_for(uint32_t bit) {
    for (uint32_t n = 0; n < 100000 && !(GPUSTAT & bit); ++n) {}
}
static void gp0(uint32_t w) {
    wait_for(0x04000000u);
    GP0 = w;
}
static void gp0_data(uint32_t w) {
    wait_for(0x10000000u);
    GP0 = w;
}

static void rectangle(uint32_t x, uint32_t colour) {
    gp0(0x64000000u | colour << 16 | colour << 8 | colour);
    gp0(64u << 16 | x);
    gp0(0);                /* u, v 0 */
    gp0(0x00080008u);      /* 8 x 8 */
}

uint32_t guest_main(void) {
    GP1 = 0x00000000u; /* reset */
    gp0(0xE3000000u);
    gp0(0xE4000000u | (511u << 10) | 1023u);
    gp0(0xE5000000u);

    gp0(0xE1000200u); /* dithering on */
    gp0(0x30606060u); /* shaded triangle, every vertex 96 per channel */
    gp0(0x00000000u);
    gp0(0x00606060u);
    gp0(0x00000010u); /* (16, 0) */
    gp0(0x00606060u);
    gp0(0x00100000u); /* (0, 16) */

    gp0(0xA0000000u); /* the texture: 8 x 8 at (640, 0) */
    gp0(640u);
    gp0(0x00080008u);
    for (uint32_t i = 0; i < 32; ++i) gp0_data(TEXEL | TEXEL << 16);

    gp0(0xE1000000u | PAGE);
    rectangle(0, 0x80);
    rectangle(16, 0x40);
    wait_for(0x04000000u);
    return 1;
}
