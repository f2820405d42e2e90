/* Started by OpenBIOS with an unformatted card in slot 1: the file calls refuse it until
 * format has written an empty directory, then a file can be made. */
#include "bios_calls.h"
#include "guest_abi.h"

static struct BiosDirEntry s_entry;
static uint32_t s_n;

static void put(uint32_t v) { guest_out(s_n++, v); }

uint32_t guest_main(void) {
    int32_t fd;
    put((uint32_t)bios_open("bu00:A", BIOS_FREAD));
    put(bios_get_errno());
    put(bios_firstfile("bu00:*", &s_entry) != 0);
    put(bios_get_errno());
    put(bios_format("bu00:"));
    fd = bios_open("bu00:A", BIOS_FCREAT | BIOS_FBLOCKS(1));
    put((uint32_t)fd);
    put((uint32_t)bios_close(fd));
    put(bios_card_status(0x00));
    return 0xF0F0;
}
