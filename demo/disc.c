/* The disc, driven the way a game drives the controller: commands and their interrupts
 * polled, sectors moved by DMA channel 3, the file found through ISO9660's volume
 * descriptor and root directory, and CD-DA started with Play. Every wait is bounded. */
#include "demo.h"

#define CD(r) REG8(0x1F801800u + (r))
#define WAIT_LOOPS 2000000u
#define SECTOR_BUF ((uint8_t*)0x801E0000u) /* the root directory, up to 4 sectors */

static void cd_ack(void) {
    CD(0) = 1;
    CD(3) = 0x1F;
    CD(3) = 0x40; /* parameter FIFO cleared */
}

static uint32_t cd_wait(void) {
    for (uint32_t i = 0; i < WAIT_LOOPS; ++i) {
        CD(0) = 1;
        const uint32_t r = CD(3) & 7u;
        if (r) return r;
    }
    return 0;
}

/* Sends a command; 1 when it was acknowledged (INT3). */
static int cd_command(uint8_t cmd, const uint8_t* params, uint32_t n) {
    cd_ack();
    CD(0) = 0;
    for (uint32_t i = 0; i < n; ++i) CD(2) = params[i];
    CD(1) = cmd;
    const uint32_t r = cd_wait();
    while (CD(0) & 0x20) (void)CD(1); /* drain the response */
    cd_ack();
    return r == 3;
}

static uint8_t bcd(uint32_t v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }

static int wait_dma(uint32_t ch) {
    for (uint32_t i = 0; i < WAIT_LOOPS; ++i)
        if (!(CHCR(ch) & 0x01000000u)) return 1;
    return 0;
}

static int read_sectors(uint32_t lba, uint32_t count, uint8_t* dst) {
    static const uint8_t mode = 0x80; /* double speed, 2048-byte sectors */
    const uint32_t t = lba + 150;
    const uint8_t loc[3] = {bcd(t / 4500), bcd((t / 75) % 60), bcd(t % 75)};
    int ok = 1;
    if (!cd_command(0x0E, &mode, 1) || !cd_command(0x02, loc, 3) || !cd_command(0x06, 0, 0)) return 0;
    for (uint32_t s = 0; s < count && ok; ++s) {
        if (cd_wait() != 1) {
            ok = 0;
            break;
        }
        while (CD(0) & 0x20) (void)CD(1);
        cd_ack();
        CD(0) = 0;
        CD(3) = 0x80; /* the sector into the data FIFO */
        MADR(3) = (uint32_t)(dst + 2048u * s);
        BCR(3) = 0x00010200u; /* one block of 512 words */
        CHCR(3) = 0x11000000u;
        ok = wait_dma(3);
    }
    if (cd_command(0x09, 0, 0)) { /* Pause: its second answer */
        cd_wait();
        while (CD(0) & 0x20) (void)CD(1);
        cd_ack();
    }
    return ok;
}

static uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The root directory, read once: every file the title loads is found in it. */
static uint32_t s_dir_sectors;

static int read_root(void) {
    if (s_dir_sectors) return 1;
    DPCR |= 0x8000u; /* channel 3 on */
    if (!read_sectors(16, 1, SECTOR_BUF)) return 0;
    if (SECTOR_BUF[0] != 1 || SECTOR_BUF[1] != 'C' || SECTOR_BUF[2] != 'D') return 0;
    const uint32_t root = le32(SECTOR_BUF + 156 + 2), root_size = le32(SECTOR_BUF + 156 + 10);
    const uint32_t sectors = (root_size + 2047) / 2048;
    if (sectors == 0 || sectors > 4 || !read_sectors(root, sectors, SECTOR_BUF)) return 0;
    s_dir_sectors = sectors;
    return 1;
}

int disc_find_file(const char* name, uint32_t* size, uint32_t* lba) {
    if (!read_root()) return 0;
    for (uint32_t off = 0; off < s_dir_sectors * 2048;) {
        const uint8_t* r = SECTOR_BUF + off;
        if (r[0] == 0) { /* records do not cross sectors: on to the next one */
            off = (off / 2048 + 1) * 2048;
            continue;
        }
        const uint32_t len = r[32];
        uint32_t i = 0;
        while (i < len && name[i] && r[33 + i] == (uint8_t)name[i]) ++i;
        if (i == len && name[i] == 0) {
            *lba = le32(r + 2);
            *size = le32(r + 10);
            return 1;
        }
        off += r[0];
    }
    return 0;
}

int disc_load_file(const char* name, uint8_t* dst, uint32_t max, uint32_t* size, uint32_t* lba) {
    if (!disc_find_file(name, size, lba) || *size > max) return 0;
    return read_sectors(*lba, (*size + 2047) / 2048, dst);
}

int disc_play_track(uint32_t track) {
    const uint8_t t = bcd(track);
    /* Audio straight through: left to left, right to right, at full level. */
    CD(0) = 2;
    CD(2) = 0x80;
    CD(3) = 0x00;
    CD(0) = 3;
    CD(1) = 0x80;
    CD(2) = 0x00;
    CD(3) = 0x20; /* apply */
    return cd_command(0x03, &t, 1);
}

uint32_t crc32(const uint8_t* p, uint32_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
