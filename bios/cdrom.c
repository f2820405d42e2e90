/* The CD-ROM controller: init and 2048-byte sector reads. The kernel sleeps through the
 * drive's answers on its interrupt, so that a wait is a loop that touches only RAM; every
 * wait is bounded, so a silent drive is reported instead of hanging the boot. */
#include "kernel.h"

#define CD_INDEX 0x1F801800u
#define CD_CMD 0x1F801801u
#define CD_DATA 0x1F801802u
#define CD_IRQ 0x1F801803u

#define I_CDROM 0x0004u

/* A wait's bound, some 0.2 s: passes of the polling loop (16 cycles each), or of the
 * sleep loop (12 cycles). */
#define CD_POLL_LOOPS 400000u
#define CD_SLEEP_LOOPS 530000u

#define DMA3_MADR 0x1F8010B0u
#define DMA3_BCR 0x1F8010B4u
#define DMA3_CHCR 0x1F8010B8u
#define DMA_DPCR 0x1F8010F0u

static void cd_ack(void) {
    IO8(CD_INDEX) = 1;
    IO8(CD_IRQ) = 0x1F;
    IO8(CD_IRQ) = 0x40;
}

static uint32_t cd_flag(void) {
    IO8(CD_INDEX) = 1;
    return IO8(CD_IRQ) & 7u;
}

/* The next interrupt type (1..5), or 0 after the wait ran out. Inside the program's
 * interrupt handlers the flag is polled; elsewhere the wait sleeps on the drive's line,
 * armed before the flag is read, so an answer arriving between the read and the sleep
 * still wakes it. */
static uint32_t __attribute__((noinline)) cd_wait(void) {
    uint32_t n = CD_SLEEP_LOOPS, r;
    if (k_in_interrupt()) {
        for (uint32_t i = 0; i < CD_POLL_LOOPS; ++i)
            if ((r = cd_flag()) != 0) return r;
        return 0;
    }
    IO8(CD_INDEX) = 1;
    IO8(CD_DATA) = 0x1F; /* the drive's interrupt enable: every type */
    k_line_arm(I_CDROM);
    for (;;) {
        r = cd_flag();
        if (r || !n) break;
        n = k_line_sleep(n);
        k_line_resume();
    }
    k_line_disarm();
    return r;
}

/* Sends a command and takes its first answer: the status byte it acknowledged with (INT3),
 * or -1 for an error or no answer at all. */
static int cd_command_stat(uint8_t cmd, const uint8_t* params, uint32_t n) {
    uint32_t r;
    int stat = -1;
    cd_ack();
    IO8(CD_INDEX) = 0;
    for (uint32_t i = 0; i < n; ++i) IO8(CD_DATA) = params[i];
    IO8(CD_CMD) = cmd;
    r = cd_wait();
    if (r == 3) stat = IO8(CD_CMD); /* the response FIFO answers at this port */
    cd_ack();
    return stat;
}

static int cd_command(uint8_t cmd, const uint8_t* params, uint32_t n) { return cd_command_stat(cmd, params, n) >= 0; }

static uint8_t bcd(uint32_t v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }

static const uint8_t s_data_mode[1] = {0x80}; /* double speed, 2048-byte data */

int k_cd_set_mode(void) { return cd_command(0x0E, s_data_mode, 1); }

int k_cd_init(void) {
    int stat;
    if (!cd_command(0x0A, 0, 0)) return 0; /* Init */
    if (cd_wait() != 2) return 0;
    cd_ack();
    if (!k_cd_set_mode()) return 0;
    stat = cd_command_stat(0x01, 0, 0); /* GetStat */
    if (stat < 0) return 0;
    return (stat & 0x10) ? -1 : 1; /* lid open, or nothing in the drive */
}

int k_cd_read_sectors(uint32_t lba, uint32_t count, void* dst) {
    uint8_t* out = (uint8_t*)dst;
    uint32_t a = lba + 150;
    uint8_t loc[3] = {bcd(a / 4500), bcd((a / 75) % 60), bcd(a % 75)};
    int ok = 1;
    if (!cd_command(0x02, loc, 3)) return 0; /* Setloc */
    if (!cd_command(0x06, 0, 0)) return 0;   /* ReadN */
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t r = cd_wait();
        if (r != 1) {
            ok = 0;
            break;
        }
        cd_ack();
        IO8(CD_INDEX) = 0;
        IO8(CD_IRQ) = 0x80; /* want data */
        if (((uintptr_t)out & 3u) == 0) {
            /* As the console's BIOS loads: the sector by DMA channel 3, so the machine
             * knows the bytes came from the disc. */
            IO32(DMA_DPCR) |= 0x8000u;
            IO32(DMA3_MADR) = (uint32_t)(uintptr_t)out;
            IO32(DMA3_BCR) = 0x00010200u; /* one block of 512 words */
            IO32(DMA3_CHCR) = 0x11000000u;
            for (uint32_t i = 0; i < CD_POLL_LOOPS && (IO32(DMA3_CHCR) & 0x01000000u); ++i) {}
            if (IO32(DMA3_CHCR) & 0x01000000u) {
                ok = 0;
                break;
            }
        } else {
            for (uint32_t i = 0; i < 2048; ++i) out[i] = IO8(CD_DATA);
        }
        out += 2048;
    }
    if (cd_command(0x09, 0, 0)) { /* Pause */
        cd_wait();
        cd_ack();
    }
    return ok;
}
