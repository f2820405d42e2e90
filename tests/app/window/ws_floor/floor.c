/* A game's 3D view for the widescreen test: a floor wider than the screen, projected by the
 * GTE every frame, and every other four seconds a 24-bit picture in its place. The frame is
 * paced by polling the VBlank interrupt with interrupts off. */
#include <stdint.h>

#define REG32(a) (*(volatile uint32_t*)(a))
#define GP0 REG32(0x1F801810u)
#define GP1 REG32(0x1F801814u)
#define GPUSTAT REG32(0x1F801814u)
#define I_STAT REG32(0x1F801070u)

/* demo/gte.S */
void gte_enable(void);
void gte_set_camera(const int16_t rot[9], const int32_t trans[3], int32_t ofx, int32_t ofy, int32_t h);
void gte_project3(const int16_t* v, uint32_t sxy[3], int32_t sz[3]);

/* Floor colour (GP0 0xBBGGRR): green; the sky above it dark blue. */
#define FLOOR_COLOUR 0x0000C000u
#define SKY_COLOUR 0x00400000u
#define PICTURE_FRAMES 240u

/* Corners at depth 400 seen with h = 200: x +-800 lands at 160 -+ 400, y 40 and 200 at
 * 140 and 220. */
static const int16_t kCorners[2][12] = {
    {-800, 40, 400, 0, 800, 40, 400, 0, -800, 200, 400, 0},
    {800, 40, 400, 0, -800, 200, 400, 0, 800, 200, 400, 0},
};

static void wait_gpu(void) {
    for (uint32_t n = 0; n < 400000u && !(GPUSTAT & 0x04000000u); ++n) {}
}

static void wait_vblank(void) {
    for (uint32_t n = 0; n < 4000000u && !(I_STAT & 1u); ++n) {}
    I_STAT = ~1u;
}

static void draw_floor(void) {
    uint32_t a[3], b[3];
    int32_t z[3];
    gte_project3(kCorners[0], a, z);
    gte_project3(kCorners[1], b, z);
    wait_gpu();
    GP0 = 0xE3000000u;                        /* drawing area 0,0 - 319,239 */
    GP0 = 0xE4000000u | (239u << 10) | 319u;
    GP0 = 0xE5000000u;
    GP0 = 0x02000000u | SKY_COLOUR;
    GP0 = 0;
    GP0 = (240u << 16) | 320u;
    wait_gpu();
    GP0 = 0x28000000u | FLOOR_COLOUR;        /* flat quad: a0 a1 a2 b2 */
    GP0 = a[0] & 0x07FF07FFu;
    GP0 = a[1] & 0x07FF07FFu;
    GP0 = a[2] & 0x07FF07FFu;
    GP0 = b[2] & 0x07FF07FFu;
}

void floor_main(void) {
    static const int16_t rot[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    static const int32_t trans[3] = {0, 0, 0};
    __asm__ volatile("mtc0 $zero, $12"); /* interrupts off: the VBlank is polled */
    GP1 = 0x00000000u;
    GP1 = 0x06000000u | 0x260u | (0xC60u << 12); /* 320 columns */
    GP1 = 0x07000000u | 16u | (256u << 10);      /* 240 lines */
    GP1 = 0x05000000u;
    GP1 = 0x08000001u;
    GP1 = 0x03000000u;
    gte_enable();
    gte_set_camera(rot, trans, 160, 120, 200);
    I_STAT = 0;
    for (uint32_t frame = 0;; ++frame) {
        const int picture = (frame / PICTURE_FRAMES) & 1u;
        if (picture) {
            GP1 = 0x08000011u; /* 24-bit */
        } else {
            GP1 = 0x08000001u;
            draw_floor();
        }
        wait_vblank();
    }
}
