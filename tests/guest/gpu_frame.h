/* Layout of the gpu_frame guest program, shared with the test that checks its pixels. */
#ifndef VDZ_GUEST_GPU_FRAME_H
#define VDZ_GUEST_GPU_FRAME_H

#include <stdint.h>

#define FRAME_OFFSET_X 16
#define FRAME_OFFSET_Y 8
/* Fill: red 0x10, green 0x20, blue 0x40 (5-bit 2, 4, 8). */
#define FRAME_FILL_COLOUR 0x00402010u

#define FRAME_TEX_X 640u
#define FRAME_TEX_Y 0u
#define FRAME_TEX_WORDS 32u
#define FRAME_CLUT_X 0u
#define FRAME_CLUT_Y 480u
/* Palette attribute: x / 16, y << 6. */
#define FRAME_CLUT_ATTR ((FRAME_CLUT_X / 16u) | (FRAME_CLUT_Y << 6))
/* Texture page attribute: page x 10 (640), additive semi-transparency (1), 4-bit. */
#define FRAME_PAGE_ATTR (10u | (1u << 5))

#define FRAME_TRI_X 20
#define FRAME_TRI_Y 10
#define FRAME_TRI_COLOUR 0x000000F8u

#define FRAME_SPRITE_X 60
#define FRAME_SPRITE_Y 10

/* Quad colour: red 20, green 30, blue 28 (5-bit). */
#define FRAME_QUAD_X 200
#define FRAME_QUAD_Y 60
#define FRAME_QUAD_W 40
#define FRAME_QUAD_H 30
#define FRAME_QUAD_COLOUR ((28u << 19) | (30u << 11) | (20u << 3))

#define FRAME_MASK_X 250
#define FRAME_MASK_Y 150
#define FRAME_MASK_W 20
#define FRAME_MASK_H 10
#define FRAME_MASK_COLOUR_A 0x000000F8u
#define FRAME_MASK_COLOUR_B 0x00F80000u

/* Four pixels read back: the quad's left edge, two fill pixels left of it first. */
#define FRAME_READ_X (FRAME_QUAD_X + FRAME_OFFSET_X - 2)
#define FRAME_READ_Y (FRAME_QUAD_Y + FRAME_OFFSET_Y + 5)

/* The texel at (u, v) and the palette entry of an index (0 stays transparent). */
static inline uint32_t frame_texel(uint32_t u, uint32_t v) { return (u + v) & 15u; }
static inline uint32_t frame_clut_entry(uint32_t i) { return i ? ((i * 2u) | ((31u - i * 2u) << 10)) : 0u; }

#endif
