/* GP1(09h) as a game may write it, then drawing: a raw-textured 8 x 8 sprite (65h) from
 * a 15-bit texture of one colour, three times with different texture-disable settings.
 * The GP0 words go through the port with the usual GPUSTAT readiness wait.
 * Result: 1 when it got here. Outputs: GPUSTAT bit 15 after each E1h (words 0-2). */
#include "guest_abi.h"

#define GP0 (*(volatile uint32_t*)0x1F801810u)
#define GP1 (*(volatile uint32_t*)0x1F801814u)
#define GPUSTAT (*(volatile uint32_t*)0x1F801814u)

#define TEXEL 0x7C00u /* blue */
#define PAGE (10u | (2u << 7)) /* x 640, 15-bit direct */

static void gp0(uint32_t w) {
    for (uint32_t n = 0; n < 100000 && !(GPUSTAT & 0x04000000u); ++n) {}
    GP0 = w;
}

static void sprite(uint32_t x, uint32_t e1) {
    gp0(0xE1000000u | e1);
    gp0(0x650000F8u); /* raw texture; colour red 0xF8 */
    gp0(x);           /* y 0 */
    gp0(0);           /* u, v 0 */
    gp0(0x00080008u);
}

uint32_t guest_main(void) {
    GP1 = 0x00000000u; /* reset */
    gp0(0xE3000000u);
    gp0(0xE4000000u | (511u << 10) | 1023u);
    gp0(0xE5000000u);
    gp0(0xA0000000u); /* the texture: 8 x 8 at (640, 0) */
    gp0(640u);
    gp0(0x00080008u);
    for (uint32_t i = 0; i < 32; ++i) gp0(TEXEL | TEXEL << 16);

    sprite(0, PAGE | 0x800u); /* bit 11 without GP1(09h): textured */
    guest_out(0, GPUSTAT >> 15 & 1);
    GP1 = 0x09000001u; /* texture disable allowed */
    sprite(16, PAGE | 0x800u); /* now: the colour */
    guest_out(1, GPUSTAT >> 15 & 1);
    sprite(32, PAGE); /* bit 11 clear: textured again */
    guest_out(2, GPUSTAT >> 15 & 1);
    return 1;
}
