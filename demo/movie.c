/* The movie: its frames come from MOVIE.BIN, go to the MDEC by DMA channel 0 and come back
 * as 15-bit pixels by channel 1, then up to VRAM into the buffer being drawn. It plays for
 * a few frames and ends; its last frame then stays as a still. */
#include "demo.h"

#define MDEC_DATA REG32(0x1F801820u)
#define MDEC_CTRL REG32(0x1F801824u)
#define FRAME_WORDS (DEMO_MOVIE_MBS * 6u)
#define MB_WORDS 128u /* 16 x 16 pixels of 2 bytes */

static uint32_t s_file[DEMO_MOVIE_FRAMES * FRAME_WORDS];
static uint32_t s_stream[FRAME_WORDS];
static uint32_t s_pixels[DEMO_MOVIE_MBS * MB_WORDS];
static int s_loaded;

static int wait_channel(uint32_t ch) {
    for (uint32_t n = 0; n < 400000u; ++n)
        if (!(CHCR(ch) & 0x01000000u)) return 1;
    return 0;
}

int movie_load(void) {
    uint32_t size = 0, lba = 0;
    if (!disc_load_file(DEMO_MOVIE_FILE, (uint8_t*)s_file, sizeof s_file, &size, &lba) || size != sizeof s_file)
        return 0;
    MDEC_CTRL = 0x80000000u; /* reset */
    MDEC_CTRL = 0x60000000u; /* both DMA directions */
    MDEC_DATA = 0x40000001u; /* luma and chroma quantisers: all 2 */
    for (uint32_t i = 0; i < 32; ++i) MDEC_DATA = 0x02020202u;
    MDEC_DATA = 0x60000000u; /* scale table: the DC row 1/sqrt(2), the others a cosine-like ramp */
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t lo = i < 4 ? 0x5A82u : (i * 0x0937u) & 0x7FFFu;
        const uint32_t hi = i < 4 ? 0x5A82u : (i * 0x1D2Bu) & 0x7FFFu;
        MDEC_DATA = lo | hi << 16;
    }
    DPCR |= 0x00000088u; /* channels 0 and 1 on */
    s_loaded = 1;
    return 1;
}

/* The decoded pixels up to VRAM, into the buffer being drawn. */
static void upload_pixels(uint32_t buffer) {
    const uint32_t y = DEMO_BUF_Y(buffer) + DEMO_MOVIE_Y;
    for (uint32_t m = 0; m < DEMO_MOVIE_MBS; ++m) {
        while (!(GPUSTAT & 0x04000000u)) {}
        GP0 = 0xA0000000u;
        GP0 = (y << 16) | (DEMO_MOVIE_X + 16u * m);
        GP0 = (16u << 16) | 16u;
        for (uint32_t i = 0; i < MB_WORDS; ++i) GP0 = s_pixels[m * MB_WORDS + i];
    }
}

int movie_draw(uint32_t frame, uint32_t buffer) {
    if (!s_loaded) return 0;
    /* The movie has ended: its last frame stays as a still, without the MDEC. */
    if (frame > DEMO_MOVIE_PLAY_FRAMES) {
        upload_pixels(buffer);
        return 1;
    }
    const uint32_t shown = (frame < DEMO_MOVIE_FRAMES ? frame : DEMO_MOVIE_FRAMES) - 1u;
    for (uint32_t i = 0; i < FRAME_WORDS; ++i) s_stream[i] = s_file[shown * FRAME_WORDS + i];
    /* The command goes through the data port, as the console's library sends it: the MDEC
     * asks DMA for words only while a command wants its parameters. */
    MDEC_DATA = 0x38000000u | FRAME_WORDS; /* decode, 15-bit, unsigned */
    MADR(0) = (uint32_t)s_stream;
    BCR(0) = (FRAME_WORDS << 16) | 1u;
    CHCR(0) = 0x01000201u; /* from RAM */
    MADR(1) = (uint32_t)s_pixels;
    BCR(1) = ((DEMO_MOVIE_MBS * MB_WORDS / 32u) << 16) | 32u;
    CHCR(1) = 0x01000200u; /* to RAM */
    if (!wait_channel(0) || !wait_channel(1)) return 0;
    upload_pixels(buffer);
    return 1;
}
