/* A HUD over a world for the widescreen test, with no tags at all: one linked list per
 * frame through GPU DMA, an ordering table of two slots. The world (a green 40 x 40 square
 * in the middle) hangs off the first slot; the HUD (two yellow 16 x 16 squares 8 pixels
 * apart, 8 pixels in from the right edge) off the second, so it is drawn on top. The frame
 * is paced by polling the VBlank interrupt with interrupts off. */
#include <stdint.h>

#define REG32(a) (*(volatile uint32_t*)(a))
#define GP0 REG32(0x1F801810u)
#define GP1 REG32(0x1F801814u)
#define GPUSTAT REG32(0x1F801814u)
#define I_STAT REG32(0x1F801070u)
#define DPCR REG32(0x1F8010F0u)
#define D2_MADR REG32(0x1F8010A0u)
#define D2_BCR REG32(0x1F8010A4u)
#define D2_CHCR REG32(0x1F8010A8u)

#define HUD_COLOUR 0x0000E0E0u   /* GP0 0xBBGGRR: yellow */
#define WORLD_COLOUR 0x0000C000u /* green */
#define BACK_COLOUR 0x00200000u  /* dark blue */

/* slot 0 -> world -> slot 1 -> hud -> end */
static uint32_t s_slot0[1], s_world[4], s_slot1[1], s_hud[7];

static uint32_t link(const uint32_t* next) { return (uint32_t)next & 0x00FFFFFFu; }

static void wait_gpu(void) {
    for (uint32_t n = 0; n < 400000u && !(GPUSTAT & 0x04000000u); ++n) {}
}

static void wait_vblank(void) {
    for (uint32_t n = 0; n < 4000000u && !(I_STAT & 1u); ++n) {}
    I_STAT = ~1u;
}

static void build_list(void) {
    s_slot0[0] = link(s_world);
    s_world[0] = 0x03000000u | link(s_slot1);
    s_world[1] = 0x60000000u | WORLD_COLOUR;
    s_world[2] = (100u << 16) | 140u;
    s_world[3] = (40u << 16) | 40u;
    s_slot1[0] = link(s_hud);
    s_hud[0] = 0x06FFFFFFu;
    s_hud[1] = 0x60000000u | HUD_COLOUR;
    s_hud[2] = (200u << 16) | 272u;
    s_hud[3] = (16u << 16) | 16u;
    s_hud[4] = 0x60000000u | HUD_COLOUR;
    s_hud[5] = (200u << 16) | 296u;
    s_hud[6] = (16u << 16) | 16u;
}

void hud_main(void) {
    __asm__ volatile("mtc0 $zero, $12"); /* interrupts off: the VBlank is polled */
    GP1 = 0x00000000u;
    GP1 = 0x06000000u | 0x260u | (0xC60u << 12); /* 320 columns */
    GP1 = 0x07000000u | 16u | (256u << 10);      /* 240 lines */
    GP1 = 0x05000000u;
    GP1 = 0x08000001u;
    GP1 = 0x03000000u;
    GP1 = 0x04000002u; /* DMA: CPU to GP0 */
    DPCR |= 0x00000800u;
    I_STAT = 0;
    for (;;) {
        build_list();
        wait_gpu();
        GP0 = 0xE3000000u; /* drawing area 0,0 - 319,239 */
        GP0 = 0xE4000000u | (239u << 10) | 319u;
        GP0 = 0xE5000000u;
        GP0 = 0x02000000u | BACK_COLOUR;
        GP0 = 0;
        GP0 = (240u << 16) | 320u;
        wait_gpu();
        D2_MADR = (uint32_t)s_slot0 & 0x00FFFFFFu;
        D2_BCR = 0;
        D2_CHCR = 0x01000401u;
        for (uint32_t n = 0; n < 400000u && (D2_CHCR & 0x01000000u); ++n) {}
        wait_vblank();
    }
}
