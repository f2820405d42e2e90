/* Flat polylines ended by the 5xxx5xxxh terminator, through the GP0 port, each followed by
 * a 4 x 4 rectangle that must be drawn as a command:
 *   row 20: (10,20), (30,20), 55555555h - one segment;
 *   row 40: (10,40), 50005000h - a terminator as the second vertex, nothing drawn.
 * Result: 1 when it got here. */
#include "guest_abi.h"

#define GP0 (*(volatile uint32_t*)0x1F801810u)
#define GP1 (*(volatile uint32_t*)0x1F801814u)
#define GPUSTAT (*(volatile uint32_t*)0x1F801814u)
#define XY(x, y) ((uint32_t)(y) << 16 | (uint32_t)(x))

static void gp0(uint32_t w) {
    for (uint32_t n = 0; n < 100000 && !(GPUSTAT & 0x04000000u); ++n) {}
    GP0 = w;
}

static void rect(uint32_t colour, uint32_t x, uint32_t y) {
    gp0(0x60000000u | colour);
    gp0(XY(x, y));
    gp0(XY(4, 4));
}

uint32_t guest_main(void) {
    GP1 = 0x00000000u;
    gp0(0xE3000000u);
    gp0(0xE4000000u | (511u << 10) | 1023u);
    gp0(0xE5000000u);

    gp0(0x480000F8u); /* red */
    gp0(XY(10, 20));
    gp0(XY(30, 20));
    gp0(0x55555555u);
    rect(0x00F800u, 50, 20); /* green */

    gp0(0x480000F8u);
    gp0(XY(10, 40));
    gp0(0x50005000u);
    rect(0xF80000u, 50, 40); /* blue */
    return 1;
}
