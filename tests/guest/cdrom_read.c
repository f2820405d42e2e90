/* Reads the disc the way a BIOS loads a file: Setloc 00:02:16, ReadN, and at each INT1
 * DMA channel 3 moves the sector into RAM. The volume descriptor gives the root
 * directory, whose records give SLUS_000.01; its sectors go to FILE_BUF.
 * Result: the file's size in bytes (0 when not found). Outputs: word 0 the descriptor's
 * first four bytes, word 1 the file's first LBA, word 2 the INT1s taken. */
#include "guest_abi.h"

#define CD(r) (*(volatile uint8_t*)(0x1F801800u + (r)))
#define I_STAT (*(volatile uint32_t*)0x1F801070u)
#define I_MASK (*(volatile uint32_t*)0x1F801074u)
#define D3_MADR (*(volatile uint32_t*)0x1F8010B0u)
#define D3_BCR (*(volatile uint32_t*)0x1F8010B4u)
#define D3_CHCR (*(volatile uint32_t*)0x1F8010B8u)
#define DPCR (*(volatile uint32_t*)0x1F8010F0u)
#define IRQ_CDROM 0x04u
#define SECTOR_BUF 0x800F0000u
#define FILE_BUF 0x80100000u

void install_cdrom_handler(void);

static volatile uint32_t data_ready, other;
static volatile uint8_t last_status;

/* Called from the exception handler. Keeps the index the interrupted code selected. */
void cdrom_irq(void) {
    const uint8_t index = CD(0) & 3;
    CD(0) = 1;
    const uint32_t irq = CD(3) & 7;
    if (irq) {
        if (CD(0) & 0x20) last_status = CD(1);
        while (CD(0) & 0x20) (void)CD(1);
        if (irq == 1)
            data_ready++;
        else
            other++;
        CD(0) = 1;
        CD(3) = 0x07;
    }
    CD(0) = index;
    I_STAT = ~IRQ_CDROM;
}

static void send(uint8_t cmd, const uint8_t* params, uint32_t n) {
    CD(0) = 0;
    for (uint32_t i = 0; i < n; ++i) CD(2) = params[i];
    CD(1) = cmd;
}

static void command(uint8_t cmd, const uint8_t* params, uint32_t n, uint32_t answers) {
    const uint32_t want = other + answers;
    send(cmd, params, n);
    while (other < want) {}
}

static uint8_t bcd(uint32_t v) { return (uint8_t)((v / 10) << 4 | (v % 10)); }

/* Starts a read at lba; then each INT1's sector goes to dst, 2048 bytes apart. */
static void read_sectors(uint32_t lba, uint32_t count, uint32_t dst) {
    const uint32_t t = lba + 150;
    const uint8_t loc[3] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75)};
    command(0x02, loc, 3, 1);
    const uint32_t first = data_ready;
    command(0x06, 0, 0, 1);
    for (uint32_t k = 0; k < count; ++k) {
        while (data_ready <= first + k) {}
        CD(0) = 0;
        CD(3) = 0x80; /* the sector into the data FIFO */
        D3_MADR = dst + 2048 * k;
        D3_BCR = 0x00010200u; /* 512 words */
        D3_CHCR = 0x11000000u;
        while (D3_CHCR & 0x01000000u) {}
    }
    command(0x09, 0, 0, 2); /* Pause: INT3, INT2 */
}

static uint32_t le32(const volatile uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

uint32_t guest_main(void) {
    static const uint8_t mode = 0x80;
    static const char name[] = "SLUS_000.01;1";
    install_cdrom_handler();
    I_MASK = 0;
    I_STAT = 0;
    CD(0) = 1;
    CD(2) = 0x1F;
    CD(3) = 0x1F;
    I_MASK = IRQ_CDROM;
    DPCR |= 0x8000u; /* channel 3 on */
    __asm__ volatile("mtc0 %0, $12" : : "r"(0x401u));

    command(0x0E, &mode, 1, 1); /* SetMode: double speed, 2048-byte sectors */
    read_sectors(16, 1, SECTOR_BUF);
    const volatile uint8_t* pvd = (const volatile uint8_t*)SECTOR_BUF;
    guest_out(0, le32(pvd));
    const uint32_t root = le32(pvd + 156 + 2);
    read_sectors(root, 1, SECTOR_BUF);

    uint32_t file_lba = 0, size = 0;
    const volatile uint8_t* rec = (const volatile uint8_t*)SECTOR_BUF;
    for (uint32_t off = 0; off < 2048 && rec[off];) {
        const volatile uint8_t* r = rec + off;
        const uint32_t len = r[32];
        uint32_t i = 0;
        while (i < len && name[i] && r[33 + i] == (uint8_t)name[i]) ++i;
        if (i == len && name[i] == 0) {
            file_lba = le32(r + 2);
            size = le32(r + 10);
            break;
        }
        off += r[0];
    }
    guest_out(1, file_lba);
    if (size) read_sectors(file_lba, (size + 2047) / 2048, FILE_BUF);
    guest_out(2, data_ready);

    __asm__ volatile("mtc0 $zero, $12");
    I_MASK = 0;
    return size;
}
