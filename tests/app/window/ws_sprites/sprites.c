/* A HUD's sprites for the widescreen test: two yellow 16 x 16 sprites on a dark screen,
 * each sent by linked-list DMA as a packet of its own. The left one is queued through
 * queue_tagged, which game.toml lists in sprite_tag_funcs; the right one, its twin, is
 * queued directly. The frame is paced by polling the VBlank interrupt with interrupts off. */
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

/* game.toml's sprite_anchor_addr: the x the tagged sprite is squashed about. */
#define ANCHOR (*(volatile uint32_t*)0x800F0000u)

#define SPRITE_COLOUR 0x0000E0E0u /* GP0 0xBBGGRR: yellow */
#define BACK_COLOUR 0x00200000u   /* dark blue */
#define TAGGED_X 60u
#define TWIN_X 200u
#define SPRITE_Y 100u

void queue_tagged(uint32_t* node);

/* Two-word node: header (1 word follows, end of list), then a 16 x 16 monochrome sprite. */
static uint32_t s_tagged[3], s_twin[3];

static void wait_gpu(void) {
    for (uint32_t n = 0; n < 400000u && !(GPUSTAT & 0x04000000u); ++n) {}
}

static void wait_vblank(void) {
    for (uint32_t n = 0; n < 4000000u && !(I_STAT & 1u); ++n) {}
    I_STAT = ~1u;
}

/* Sends one node through GPU DMA in linked-list mode and waits for it. */
void queue_packet(uint32_t* node) {
    wait_gpu();
    D2_MADR = (uint32_t)node & 0x00FFFFFFu;
    D2_BCR = 0;
    D2_CHCR = 0x01000401u;
    for (uint32_t n = 0; n < 400000u && (D2_CHCR & 0x01000000u); ++n) {}
}

static void sprite_node(uint32_t* node, uint32_t x) {
    node[0] = 0x02FFFFFFu;
    node[1] = 0x78000000u | SPRITE_COLOUR;
    node[2] = (SPRITE_Y << 16) | x;
}

void sprites_main(void) {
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
        ANCHOR = TAGGED_X + 8u;
        sprite_node(s_tagged, TAGGED_X);
        sprite_node(s_twin, TWIN_X);
        wait_gpu();
        GP0 = 0xE3000000u; /* drawing area 0,0 - 319,239 */
        GP0 = 0xE4000000u | (239u << 10) | 319u;
        GP0 = 0xE5000000u;
        GP0 = 0x02000000u | BACK_COLOUR;
        GP0 = 0;
        GP0 = (240u << 16) | 320u;
        queue_tagged(s_tagged);
        queue_packet(s_twin);
        wait_vblank();
    }
}
