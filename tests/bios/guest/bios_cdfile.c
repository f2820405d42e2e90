/* Started by OpenBIOS with a disc in the drive: the file calls over "cdrom:" and
 * CdReadSector. Outputs are the calls' results in order (see openbios_files_test.cpp);
 * the bytes read land at fixed addresses the test compares with the files the disc was
 * made from. */
#include "bios_calls.h"
#include "guest_abi.h"

#define DATA "cdrom:\\DATA.BIN;1"
#define WHOLE ((void*)0x80100000u)  /* all of DATA.BIN, asked for 8192 bytes */
#define PART ((void*)0x80104000u)   /* 100 bytes from 3000 */
#define TAIL ((void*)0x80105000u)   /* from 2048 to the end */
#define NESTED ((void*)0x80107000u) /* SUB\NESTED.TXT from byte 6 */
#define PVD ((void*)0x80108000u)    /* sector 16 by CdReadSector */

static uint32_t s_n;

static void put(uint32_t v) { guest_out(s_n++, v); }

uint32_t guest_main(void) {
    int32_t fd = bios_open(DATA, BIOS_FREAD);
    int32_t fds[16];
    put((uint32_t)fd);
    put((uint32_t)bios_read(fd, WHOLE, 8192));
    put((uint32_t)bios_read(fd, PART, 16)); /* at the end */
    put(bios_get_errno());
    put(bios_get_error(fd));
    put((uint32_t)bios_lseek(fd, 3000, 0));
    put((uint32_t)bios_read(fd, PART, 100));
    put((uint32_t)bios_lseek(fd, -50, 1));
    put((uint32_t)bios_lseek(fd, 0, 2));
    put((uint32_t)bios_lseek(fd, 1, 2)); /* past the end */
    put(bios_get_errno());
    put((uint32_t)bios_lseek(fd, 2048, 0));
    put((uint32_t)bios_read(fd, TAIL, 4096));
    put((uint32_t)bios_read(bios_lseek(fd, 0, 0) == 0 ? fd : -1, (void*)0x80000100u, 16)); /* into the kernel */
    put(bios_get_errno());
    put((uint32_t)bios_close(fd));
    put((uint32_t)bios_close(fd));
    put(bios_get_errno());
    put((uint32_t)bios_open("cdrom:\\MISSING.BIN;1", BIOS_FREAD));
    put(bios_get_errno());
    put((uint32_t)bios_open(DATA, BIOS_FWRITE));
    put(bios_get_errno());
    put((uint32_t)bios_open("tape:DATA.BIN", BIOS_FREAD));
    put(bios_get_errno());
    fd = bios_a0_open("cdrom:\\SUB\\NESTED.TXT;1", BIOS_FREAD);
    put((uint32_t)fd);
    put((uint32_t)bios_a0_lseek(fd, 6, 0));
    put((uint32_t)bios_a0_read(fd, NESTED, 64));
    put((uint32_t)bios_a0_close(fd));
    put((uint32_t)bios_cd_read_sector(1, 16, PVD));
    put((uint32_t)bios_cd_read_sector(0, 16, PVD));
    put((uint32_t)bios_read(5, PART, 16)); /* never opened */
    put(bios_get_errno());
    put(bios_b0_unknown());
    put(bios_krom2rawadd(0x8140u));
    uint32_t opened = 0;
    for (int i = 0; i < 14; ++i) {
        fds[i] = bios_open(DATA, BIOS_FREAD);
        if (fds[i] >= 0) ++opened;
    }
    put(opened);
    put((uint32_t)bios_open(DATA, BIOS_FREAD)); /* one more than the kernel holds */
    put(bios_get_errno());
    for (int i = 0; i < 14; ++i) bios_close(fds[i]);
    put((uint32_t)bios_open(DATA, BIOS_FREAD)); /* the first slot is free again */
    return 0xF11E;
}
