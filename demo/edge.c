/* The edge object: a marker that sweeps through the 64 columns right of the 4:3 picture, so
 * that the game's own screen-edge test (a widescreen cull site game.toml lists) drops it
 * unless the picture is widened and the test with it. A function a mod may hook places it
 * each frame (game.toml lists its entry and the instruction that adds the step), from a step
 * a mod may override. */
#include "demo.h"

#define EDGE_Y 216
#define EDGE_SIZE 16
#define EDGE_COLOUR 0x00FF00FFu /* magenta, 0xBBGGRR */
#define EDGE_SCREEN_RIGHT 320

static volatile int32_t s_edge_x;
/* The largest x the object was drawn at so far: past 319 only where the test was widened. */
volatile int32_t edge_rightmost_drawn;

/* Pixels the object moves a frame. */
__attribute__((noinline, noclone)) int32_t edge_speed(void) { return 1; }

/* The object's x in a frame: 319 plus the sweep plus the step. The add of the step is written
 * out so that its address is the listed instruction site (edge_sweep_site), with the step in
 * its operand rt. */
__attribute__((noinline, noclone)) int32_t edge_sweep(uint32_t frame) {
    const int32_t step = edge_speed();
    const int32_t base = EDGE_SCREEN_RIGHT - 1 + (int32_t)((frame * (uint32_t)step) & 63u);
    int32_t x;
    __asm__ volatile(".set push\n.set noreorder\n.globl edge_sweep_site\nedge_sweep_site:\n\taddu %0, %1, %2\n.set pop"
                     : "=r"(x)
                     : "r"(base), "r"(step));
    return x;
}

/* Whether x lies left of the 4:3 screen's right edge: the game's cull test, written out so
 * that its address is the listed site (edge_cull_site). Both sites are kept where they are
 * written: the assembler may not move them into a delay slot past their labels. */
__attribute__((noinline, noclone)) static int32_t edge_on_screen(int32_t x) {
    int32_t on;
    __asm__ volatile(".set push\n.set noreorder\n.globl edge_cull_site\nedge_cull_site:\n\tslti %0, %1, %2\n.set pop"
                     : "=r"(on)
                     : "r"(x), "i"(EDGE_SCREEN_RIGHT));
    return on;
}

void edge_draw(uint32_t frame) {
    const int32_t x = edge_sweep(frame);
    s_edge_x = x;
    if (!edge_on_screen(x)) return;
    if (x > edge_rightmost_drawn) edge_rightmost_drawn = x;
    for (uint32_t n = 0; n < 400000u && (GPUSTAT & 0x14000000u) != 0x14000000u; ++n) {}
    /* A flat rectangle in the buffer the scene drew (its drawing offset is still set). */
    GP0 = 0x60000000u | EDGE_COLOUR;
    GP0 = ((uint32_t)EDGE_Y << 16) | ((uint32_t)x & 0x7FFu);
    GP0 = ((uint32_t)EDGE_SIZE << 16) | EDGE_SIZE;
}
