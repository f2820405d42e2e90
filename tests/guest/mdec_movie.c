/* Plays a tiny movie the way a game does: quantisation and scale tables go to the MDEC,
 * DC-only colour macroblocks go in by DMA channel 0 and their 24-bit pixels come back by
 * channel 1 (the first macroblock once more through the data port), and each macroblock
 * is uploaded with GP0(A0h) as 16 rows of 24-bit pixels to a 24-bit display.
 * Result: 1 when both channels finished. Extra 0, 1: the DMA and data-port buffers. */
#include "guest_abi.h"

#define REG(a) (*(volatile uint32_t*)(a))
#define MADR(ch) REG(0x1F801080u + (ch)*16u)
#define BCR(ch) REG(0x1F801084u + (ch)*16u)
#define CHCR(ch) REG(0x1F801088u + (ch)*16u)
#define DPCR REG(0x1F8010F0u)
#define MDEC_DATA REG(0x1F801820u)
#define MDEC_CTRL REG(0x1F801824u)
#define GP0 REG(0x1F801810u)
#define GP1 REG(0x1F801814u)

#define MACROBLOCKS 4u
#define MB_WORDS 192u /* 16 x 16 pixels of 3 bytes */
#define DMA_OUT ((volatile uint32_t*)0x80100000u)
#define PORT_OUT ((volatile uint32_t*)0x80102000u)
#define UPLOAD_Y 16u

/* Per macroblock: dc of Cr, Cb and the four luma blocks. */
static const int16_t kColours[MACROBLOCKS][3] = {{0, 0, 60}, {80, -40, 0}, {-60, 90, -20}, {30, 30, -100}};
static uint32_t stream[1 + MACROBLOCKS * 6];

static uint32_t dc_block(int16_t dc) { return 0xFE000000u | ((uint32_t)dc & 0x3FFu); }

static int wait_idle(uint32_t ch) {
    uint32_t n;
    for (n = 0; n < 1000000; ++n)
        if (!(CHCR(ch) & 0x01000000u)) return 1;
    return 0;
}

static void load_tables(void) {
    uint32_t i;
    MDEC_DATA = 0x40000001u; /* luma and chroma quantisers: all 2 */
    for (i = 0; i < 32; ++i) MDEC_DATA = 0x02020202u;
    MDEC_DATA = 0x60000000u; /* scale table: row 0 constant, the other rows arbitrary */
    for (i = 0; i < 32; ++i) {
        const uint32_t lo = i < 4 ? 0x5A82u : (i * 0x0937u) & 0x7FFFu;
        const uint32_t hi = i < 4 ? 0x5A82u : (i * 0x1D2Bu) & 0x7FFFu;
        MDEC_DATA = lo | hi << 16;
    }
}

uint32_t guest_main(void) {
    uint32_t i, m, ok = 0;
    MDEC_CTRL = 0x80000000u;
    MDEC_CTRL = 0x60000000u;
    load_tables();

    stream[0] = 0x30000000u | (MACROBLOCKS * 6u); /* decode, 24-bit */
    for (m = 0; m < MACROBLOCKS; ++m) {
        stream[1 + m * 6 + 0] = dc_block(kColours[m][0]);
        stream[1 + m * 6 + 1] = dc_block(kColours[m][1]);
        for (i = 2; i < 6; ++i) stream[1 + m * 6 + i] = dc_block(kColours[m][2]);
    }
    DPCR |= 0x00000088u; /* channels 0 and 1 on */
    MADR(0) = (uint32_t)stream;
    BCR(0) = ((1u + MACROBLOCKS * 6u) << 16) | 1u;
    CHCR(0) = 0x01000201u; /* from RAM, in blocks */
    ok += wait_idle(0);
    MADR(1) = (uint32_t)DMA_OUT;
    BCR(1) = ((MACROBLOCKS * MB_WORDS / 32u) << 16) | 32u;
    CHCR(1) = 0x01000200u; /* to RAM, in blocks */
    ok += wait_idle(1);

    /* The first macroblock again, through the data port both ways. */
    MDEC_DATA = 0x30000006u;
    for (i = 1; i < 7; ++i) MDEC_DATA = stream[i];
    for (i = 0; i < MB_WORDS; ++i) PORT_OUT[i] = MDEC_DATA;

    GP1 = 0x08000011u; /* 320 wide, 24-bit */
    GP1 = 0x05000000u; /* display from VRAM (0, 0) */
    GP1 = 0x06C60260u;
    GP1 = 0x07040010u; /* lines 16-256 */
    for (m = 0; m < MACROBLOCKS; ++m) {
        GP0 = 0xA0000000u;
        GP0 = (UPLOAD_Y << 16) | (m * 24u);
        GP0 = (16u << 16) | 24u;
        for (i = 0; i < MB_WORDS; ++i) GP0 = DMA_OUT[m * MB_WORDS + i];
    }
    guest_out(0, (uint32_t)DMA_OUT);
    guest_out(1, (uint32_t)PORT_OUT);
    return ok == 2 ? 1u : 0u;
}
