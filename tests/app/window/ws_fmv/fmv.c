/* A movie streamed from the disc, as a game plays one: FRAMES.BIN holds six raw 24-bit
 * 320 x 240 frames, each on whole sectors (113 of them). Each frame is read with Setloc and
 * ReadN into RAM, then sent to VRAM while the display shows 24-bit colour, and held while
 * the next one is read. The last frame is held for a second before the movie plays again,
 * as its picture has no next sector to wait for. Interrupts are off: the CD-ROM and the
 * VBlank are polled. */
#include <stdint.h>

#define CD(r) (*(volatile uint8_t*)(0x1F801800u + (r)))
#define REG32(a) (*(volatile uint32_t*)(a))
#define GP0 REG32(0x1F801810u)
#define GP1 REG32(0x1F801814u)
#define GPUSTAT REG32(0x1F801814u)
#define I_MASK REG32(0x1F801074u)
#define I_STAT REG32(0x1F801070u)
#define DPCR REG32(0x1F8010F0u)
#define D3_MADR REG32(0x1F8010B0u)
#define D3_BCR REG32(0x1F8010B4u)
#define D3_CHCR REG32(0x1F8010B8u)

#define FRAMES 6u
#define FRAME_SECTORS 113u
#define FRAME_WORDS (320u * 240u * 3u / 4u)
#define BUF 0x80100000u

/* Waits for the controller's next interrupt, drains its answer and acknowledges it. */
static uint32_t wait_irq(void) {
    CD(0) = 1;
    uint32_t irq = 0;
    while (!(irq = CD(3) & 7u)) {}
    while (CD(0) & 0x20u) (void)CD(1);
    CD(0) = 1;
    CD(3) = 0x07;
    return irq;
}

static uint32_t command(uint8_t cmd, const uint8_t* params, uint32_t n) {
    CD(0) = 0;
    for (uint32_t i = 0; i < n; ++i) CD(2) = params[i];
    CD(1) = cmd;
    return wait_irq();
}

static uint8_t bcd(uint32_t v) { return (uint8_t)((v / 10) << 4 | (v % 10)); }

static void read_sectors(uint32_t lba, uint32_t count, uint32_t dst) {
    const uint32_t t = lba + 150;
    const uint8_t loc[3] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75)};
    command(0x02, loc, 3);
    command(0x06, 0, 0);
    for (uint32_t k = 0; k < count;) {
        if (wait_irq() != 1) continue;
        CD(0) = 0;
        CD(3) = 0x80; /* the sector into the data FIFO */
        D3_MADR = dst + 2048 * k;
        D3_BCR = 0x00010200u; /* 512 words */
        D3_CHCR = 0x11000000u;
        while (D3_CHCR & 0x01000000u) {}
        ++k;
    }
    command(0x09, 0, 0); /* Pause: INT3 now, INT2 when stopped */
    while (wait_irq() != 2) {}
}

static uint32_t le32(const volatile uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* The first LBA of FRAMES.BIN from the root directory; 0 when absent. */
static uint32_t find_movie(void) {
    static const char name[] = "FRAMES.BIN;1";
    read_sectors(16, 1, BUF);
    const uint32_t root = le32((const volatile uint8_t*)BUF + 156 + 2);
    read_sectors(root, 1, BUF);
    const volatile uint8_t* rec = (const volatile uint8_t*)BUF;
    for (uint32_t off = 0; off < 2048 && rec[off]; off += rec[off]) {
        const volatile uint8_t* r = rec + off;
        const uint32_t len = r[32];
        uint32_t i = 0;
        while (i < len && name[i] && r[33 + i] == (uint8_t)name[i]) ++i;
        if (i == len && name[i] == 0) return le32(r + 2);
    }
    return 0;
}

static void show(const volatile uint32_t* words) {
    for (uint32_t n = 0; n < 400000u && !(GPUSTAT & 0x04000000u); ++n) {}
    GP0 = 0xA0000000u;
    GP0 = 0;
    GP0 = (240u << 16) | 480u; /* 320 24-bit pixels are 480 halfwords */
    for (uint32_t i = 0; i < FRAME_WORDS; ++i) GP0 = words[i];
}

static void hold(uint32_t vblanks) {
    for (uint32_t v = 0; v < vblanks; ++v) {
        I_STAT = ~1u;
        for (uint32_t n = 0; n < 4000000u && !(I_STAT & 1u); ++n) {}
    }
}

void fmv_main(void) {
    static const uint8_t mode = 0x80;
    __asm__ volatile("mtc0 $zero, $12");
    I_MASK = 0;
    GP1 = 0x00000000u;
    GP1 = 0x06000000u | 0x260u | (0xC60u << 12); /* 320 columns */
    GP1 = 0x07000000u | 16u | (256u << 10);      /* 240 lines */
    GP1 = 0x05000000u;
    GP1 = 0x08000011u; /* 320 wide, 24-bit colour */
    GP1 = 0x03000000u;
    DPCR |= 0x8000u; /* DMA channel 3 on */
    CD(0) = 1;
    CD(3) = 0x1F;
    CD(2) = 0x1F;
    command(0x0E, &mode, 1); /* SetMode: double speed, 2048-byte sectors */
    const uint32_t lba = find_movie();
    if (!lba) for (;;) {}
    for (;;) {
        for (uint32_t f = 0; f < FRAMES; ++f) {
            read_sectors(lba + f * FRAME_SECTORS, FRAME_SECTORS, BUF);
            show((const volatile uint32_t*)BUF);
        }
        hold(60);
    }
}
