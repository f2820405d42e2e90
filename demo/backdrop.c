/* The backdrop: a strip of tiles that scrolls left a pixel a frame, streamed by 16-pixel
 * columns into a ring of tile indices as a tiled 2D game streams its background, only the
 * columns the screen shows. Its column count, start column, start x, stream edges and packet
 * cap are the instructions game.toml's [widescreen.bg2d] lists; widened, the stream covers the
 * margins too. Only the margin columns widening adds are drawn, so a 4:3 run draws none. */
#include "demo.h"

#define BACKDROP_COLUMNS 21 /* 320 pixels and the one a scroll uncovers */
#define BACKDROP_RING 64
#define BACKDROP_PACKET_CAP 24
#define BACKDROP_Y 0
#define BACKDROP_H 8
#define BACKDROP_SCREEN_W 320

static uint16_t s_ring[BACKDROP_RING];
/* Columns streamed in the last frame, the most any frame streamed, and the last frame's stream
 * edges: four words the tests read in one go. */
struct BackdropStats {
    int32_t columns, widest, stream_left, stream_right;
};
volatile struct BackdropStats backdrop_stats;

/* Each site written out so that its address is the listed one, kept where it is written. */
#define SITE(label, insn) ".set push\n.set noreorder\n.globl " label "\n" label ":\n\t" insn "\n.set pop"

/* Whether one more column fits the game's packet budget: the listed cap compare. */
__attribute__((noinline, noclone)) static int32_t backdrop_under_cap(int32_t packets) {
    int32_t under;
    __asm__ volatile(SITE("backdrop_cap_site", "slt %0, %1, %2") : "=r"(under) : "r"(packets), "r"(BACKDROP_PACKET_CAP));
    return under;
}

__attribute__((noinline, noclone)) void backdrop_draw(uint32_t frame) {
    const int32_t scroll = (int32_t)(frame & 0xFFFFu);
    int32_t count, col, x, left, right;
    __asm__ volatile(SITE("backdrop_count_site", "addiu %0, $zero, %1") : "=r"(count) : "i"(BACKDROP_COLUMNS));
    __asm__ volatile(SITE("backdrop_startcol_site", "and %0, %1, %2")
                     : "=r"(col)
                     : "r"(scroll >> 4), "r"(BACKDROP_RING - 1));
    __asm__ volatile(SITE("backdrop_startx_site", "subu %0, $zero, %1") : "=r"(x) : "r"(scroll & 15));
    /* The stream's edges, from the scroll as the start x is (not from the start x itself). */
    const int32_t edge = -(scroll & 15);
    __asm__ volatile(SITE("backdrop_stream_left_site", "addiu %0, %1, 0") : "=r"(left) : "r"(edge));
    __asm__ volatile(SITE("backdrop_stream_right_site", "addiu %0, %1, %2")
                     : "=r"(right)
                     : "r"(edge), "i"(BACKDROP_COLUMNS * 16));
    backdrop_stats.stream_left = left;
    backdrop_stats.stream_right = right;
    int32_t n = 0;
    for (; n < count && backdrop_under_cap(n); ++n, x += 16, col = (col + 1) & (BACKDROP_RING - 1)) {
        /* The tile of this column of the endless strip: four shades in turn. */
        s_ring[col] = (uint16_t)(col & 3);
        /* Only a column wholly outside the 4:3 picture, never one the 4:3 stream has (its
         * columns start within 15 pixels left of the picture and end by its right edge). */
        if (x >= -15 && x <= BACKDROP_SCREEN_W) continue;
        if (x < left || x >= right) continue;
        const uint32_t shade = 0x40u + 0x30u * s_ring[col];
        for (uint32_t w = 0; w < 400000u && (GPUSTAT & 0x14000000u) != 0x14000000u; ++w) {}
        GP0 = 0x60000000u | (shade << 16) | (shade << 8) | shade;
        GP0 = ((uint32_t)BACKDROP_Y << 16) | ((uint32_t)x & 0x7FFu);
        GP0 = ((uint32_t)BACKDROP_H << 16) | 16u;
    }
    backdrop_stats.columns = n;
    if (n > backdrop_stats.widest) backdrop_stats.widest = n;
}
