/* A textured draw as the texture packs see it: the page it samples, its colour mode, the
 * inclusive texel bounds inside the page and the palette, over the whole VRAM. */
#ifndef VDZ_HDASSETS_HD_TEXTURE_DRAW_QUERY_H
#define VDZ_HDASSETS_HD_TEXTURE_DRAW_QUERY_H

#include <stdint.h>

typedef struct HdTextureDrawQuery {
    uint16_t page_x;                    /* page origin, VRAM word column */
    uint16_t page_y;                    /* page origin line */
    uint8_t mode;                       /* 0 4-bit palette, 1 8-bit palette, 2 15-bit direct */
    uint8_t u_min, u_max, v_min, v_max; /* inclusive; a maximum below its minimum wraps round the page */
    uint16_t palette_x;                 /* VRAM word column */
    uint16_t palette_y;                 /* VRAM line */
    const uint16_t* vram;               /* 1024 x 512 words, row by row */
    uint64_t vram_words;
} HdTextureDrawQuery;

#endif
