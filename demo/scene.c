/* The picture: an ordering table cleared by DMA channel 6 and sent by linked-list DMA on
 * channel 2, holding a flat rectangle, a Gouraud triangle, a textured triangle, a sprite
 * and a rotating cube whose faces the GTE projects, culls and sorts. */
#include "demo.h"

#define OT_LEN 16
#define VTX(x, y) ((((uint32_t)(y)&0x7FFu) << 16) | ((uint32_t)(x)&0x7FFu))
#define TC(u, v, attr) (((uint32_t)(attr) << 16) | ((uint32_t)(v) << 8) | (uint32_t)(u))
#define CLUT_ATTR ((DEMO_CLUT_X / 16u) | ((uint32_t)DEMO_CLUT_Y << 6))
#define PAGE_ATTR (DEMO_TEX_X / 64u)                 /* 4-bit texels, y base 0 */
#define DRAW_MODE (0xE1000000u | PAGE_ATTR | 0x400u) /* no dithering; drawing to the display allowed */

static volatile uint32_t s_ot[OT_LEN];
static volatile uint32_t s_packets[2][256];
static uint32_t s_used;
static uint32_t s_buffer;

/* Corners of the cube, as the GTE reads them: x, y, z, pad. */
static int16_t s_corners[9][4];
/* Quads of the faces, corners in the order the GPU draws them (0-1-2, 1-2-3). */
static const uint8_t kFaces[6][4] = {{0, 2, 4, 6}, {1, 5, 3, 7}, {0, 4, 1, 5},
                                     {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 6, 5, 7}};
static const uint32_t kFaceColours[6] = DEMO_FACE_COLOURS;

static int wait_gpu(uint32_t bits) {
    for (uint32_t n = 0; n < 400000u; ++n)
        if ((GPUSTAT & bits) == bits) return 1;
    return 0;
}

static int wait_channel(uint32_t ch) {
    for (uint32_t n = 0; n < 400000u; ++n)
        if (!(CHCR(ch) & 0x01000000u)) return 1;
    return 0;
}

static void add_prim(uint32_t slot, const uint32_t* words, uint32_t n) {
    volatile uint32_t* p = &s_packets[s_buffer][s_used];
    if (s_used + n + 1 > 256) return;
    p[0] = (n << 24) | (s_ot[slot] & 0xFFFFFFu);
    for (uint32_t i = 0; i < n; ++i) p[1 + i] = words[i];
    s_ot[slot] = (uint32_t)p & 0xFFFFFFu;
    s_used += n + 1;
}

/* A VRAM upload through the BIOS's GPU call: the copy command, its rectangle, the words. */
static void upload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* data, uint32_t words) {
    static uint32_t cmd[3 + 128];
    cmd[0] = 0xA0000000u;
    cmd[1] = (y << 16) | x;
    cmd[2] = (h << 16) | w;
    memcpy(cmd + 3, data, words * 4);
    bios_gpu_cwp(cmd, 3 + words);
}

void scene_init(void) {
    GP1 = 0x00000000u;                           /* reset */
    GP1 = 0x08000001u;                           /* 320 x 240, NTSC, 15-bit */
    GP1 = 0x06000000u | 0x260u | (0xC60u << 12); /* 320 columns */
    GP1 = 0x07000000u | 16u | (256u << 10);      /* 240 lines */
    GP1 = 0x05000000u;                           /* buffer 0 shown */
    GP1 = 0x04000002u;                           /* DMA: CPU to GP0 */
    DPCR |= 0x08000800u;                         /* channels 2 and 6 on */
    wait_gpu(0x04000000u);
    GP0 = DRAW_MODE;
    upload(DEMO_TEX_X, DEMO_TEX_Y, DEMO_TEX_SIZE / 4, DEMO_TEX_SIZE, demo_texture, 128);
    upload(DEMO_CLUT_X, DEMO_CLUT_Y, 16, 1, demo_clut, 8);
    GP0 = 0x02000000u; /* both buffers black */
    GP0 = 0;
    GP0 = (480u << 16) | 320u;
    GP1 = 0x03000000u; /* display on */

    for (int i = 0; i < 8; ++i) {
        s_corners[i][0] = (i & 1) ? DEMO_CUBE_HALF : -DEMO_CUBE_HALF;
        s_corners[i][1] = (i & 2) ? DEMO_CUBE_HALF : -DEMO_CUBE_HALF;
        s_corners[i][2] = (i & 4) ? DEMO_CUBE_HALF : -DEMO_CUBE_HALF;
    }
    gte_enable();
}

/* The overlay the title loaded; without it the camera stays put and every face takes the
 * middle slot. */
#define OVERLAY ((const struct DemoOverlayEntries*)DEMO_OVERLAY_ADDR)
#define HAVE_OVERLAY (STATUS[DEMO_W_STAGES] & DEMO_STAGE_OVERLAY)

static void camera(uint32_t frame, int16_t rot[9]) {
    if (HAVE_OVERLAY) {
        OVERLAY->camera(frame, rot, demo_sine);
        return;
    }
    for (int i = 0; i < 9; ++i) rot[i] = (int16_t)(i % 4 == 0 ? 4096 : 0);
}

static void draw_cube(uint32_t frame, volatile uint32_t* record) {
    int16_t rot[9];
    const int32_t trans[3] = {0, 0, DEMO_CUBE_Z};
    uint32_t sxy[9];
    int32_t sz[9];
    camera(frame, rot);
    for (int i = 0; i < 9; ++i) record[DEMO_B_ROT + i] = (uint32_t)(int32_t)rot[i];
    for (int i = 0; i < 3; ++i) record[DEMO_B_TRANS + i] = (uint32_t)trans[i];
    gte_set_camera(rot, trans, DEMO_CUBE_OFX, DEMO_CUBE_OFY, DEMO_CUBE_H);
    for (int i = 0; i < 9; i += 3) gte_project3(&s_corners[i][0], &sxy[i], &sz[i]);
    for (int f = 0; f < 6; ++f) {
        const uint8_t* q = kFaces[f];
        int32_t depth[4] = {sz[q[0]], sz[q[1]], sz[q[2]], 0};
        if (gte_face(sxy[q[0]], sxy[q[1]], sxy[q[2]], depth) <= 0) continue; /* facing away */
        const uint32_t slot = HAVE_OVERLAY ? OVERLAY->face_slot(depth[3], OT_LEN) : OT_LEN / 2;
        const uint32_t w[5] = {0x28000000u | kFaceColours[f], sxy[q[0]], sxy[q[1]], sxy[q[2]], sxy[q[3]]};
        add_prim(slot, w, 5);
    }
}

static void draw_flat_2d(void) {
    uint32_t w[9];
    const uint32_t back = OT_LEN - 1;
    w[0] = 0x60000000u | DEMO_RECT_COLOUR;
    w[1] = VTX(DEMO_RECT_X, DEMO_RECT_Y);
    w[2] = ((uint32_t)DEMO_RECT_H << 16) | DEMO_RECT_W;
    add_prim(back, w, 3);

    w[0] = 0x30000000u | DEMO_TRI_C0;
    w[1] = VTX(DEMO_TRI_X0, DEMO_TRI_Y0);
    w[2] = DEMO_TRI_C1;
    w[3] = VTX(DEMO_TRI_X1, DEMO_TRI_Y1);
    w[4] = DEMO_TRI_C2;
    w[5] = VTX(DEMO_TRI_X2, DEMO_TRI_Y2);
    add_prim(back, w, 6);

    w[0] = 0x25000000u; /* raw textured triangle */
    w[1] = VTX(DEMO_TEXTRI_X, DEMO_TEXTRI_Y);
    w[2] = TC(0, 0, CLUT_ATTR);
    w[3] = VTX(DEMO_TEXTRI_X + 32, DEMO_TEXTRI_Y);
    w[4] = TC(31, 0, PAGE_ATTR);
    w[5] = VTX(DEMO_TEXTRI_X, DEMO_TEXTRI_Y + 32);
    w[6] = TC(0, 31, 0);
    add_prim(back, w, 7);

    w[0] = 0x65000000u; /* raw textured sprite, 32 x 32 */
    w[1] = VTX(DEMO_SPRITE_X, DEMO_SPRITE_Y);
    w[2] = TC(0, 0, CLUT_ATTR);
    w[3] = ((uint32_t)DEMO_TEX_SIZE << 16) | DEMO_TEX_SIZE;
    add_prim(back, w, 4);
}

void scene_draw(uint32_t buffer, uint32_t frame, uint32_t background) {
    volatile uint32_t* record = STATUS + DEMO_W_BUFFERS + buffer * DEMO_BUF_WORDS;
    const uint32_t y0 = DEMO_BUF_Y(buffer);
    s_buffer = buffer;
    s_used = 0;

    MADR(6) = (uint32_t)&s_ot[OT_LEN - 1];
    BCR(6) = OT_LEN;
    CHCR(6) = 0x11000002u;
    wait_channel(6);

    draw_flat_2d();
    draw_cube(frame, record);

    /* The environment of this buffer, then the picture. */
    wait_gpu(0x14000000u);
    GP0 = DRAW_MODE;
    GP0 = 0xE3000000u | (y0 << 10);
    GP0 = 0xE4000000u | ((y0 + DEMO_H - 1) << 10) | (DEMO_W - 1);
    GP0 = 0xE5000000u | (y0 << 11);
    GP0 = 0x02000000u | background;
    GP0 = y0 << 16;
    GP0 = ((uint32_t)DEMO_H << 16) | DEMO_W;
    wait_gpu(0x14000000u);
    MADR(2) = (uint32_t)&s_ot[OT_LEN - 1];
    BCR(2) = 0;
    CHCR(2) = 0x01000401u;
    wait_channel(2);
    wait_gpu(0x14000000u);
    record[DEMO_B_FRAME] = frame;
    record[DEMO_B_BACKGROUND] = background;
}
