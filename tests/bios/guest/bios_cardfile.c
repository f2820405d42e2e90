/* Started by OpenBIOS with a blank formatted card in slot 1 and none in slot 2: the card
 * file calls. Outputs are the calls' results in order (see openbios_files_test.cpp); the
 * test then reads the card file and checks its frames against the card's format. */
#include "bios_calls.h"
#include "guest_abi.h"

#define NAME20 "ABCDEFGHIJKLMNOPQRST"
#define SAVED 8448u /* 66 frames: into the file's second block */

static uint8_t s_src[SAVED];
static uint8_t s_back[SAVED];
static struct BiosDirEntry s_entry;
static uint32_t s_n;

static void put(uint32_t v) { guest_out(s_n++, v); }

static uint32_t same(const void* a, const void* b, uint32_t n) { return memcmp(a, b, n) == 0; }

/* The entry's first block when the call handed back the caller's record, else 0. */
static uint32_t head_of(const struct BiosDirEntry* e) { return e == &s_entry ? e->head : 0; }

uint32_t guest_main(void) {
    int32_t fd;
    for (uint32_t i = 0; i < SAVED; ++i) s_src[i] = (uint8_t)(i * 7u + (i >> 7));
    put(head_of(bios_firstfile("bu00:*", &s_entry))); /* 0: a blank card */
    put(bios_get_errno());
    fd = bios_open("bu00:SAVEA", BIOS_FCREAT | BIOS_FBLOCKS(2));
    put((uint32_t)fd);
    put((uint32_t)bios_close(fd));
    put((uint32_t)bios_open("bu00:SAVEA", BIOS_FCREAT | BIOS_FBLOCKS(1)));
    put(bios_get_errno());
    fd = bios_open("bu00:SAVEA", BIOS_FWRITE);
    put((uint32_t)fd);
    put((uint32_t)bios_write(fd, s_src, SAVED));
    put((uint32_t)bios_write(fd, s_src, 100)); /* not whole frames */
    put(bios_get_errno());
    put((uint32_t)bios_lseek(fd, 16384 - 128, 0));
    put((uint32_t)bios_write(fd, s_src, 256)); /* runs past the file */
    put(bios_get_errno());
    put((uint32_t)bios_close(fd));
    fd = bios_open("bu00:SAVEA", BIOS_FREAD);
    put((uint32_t)fd);
    put((uint32_t)bios_read(fd, s_back, SAVED));
    put(same(s_back, s_src, SAVED));
    put((uint32_t)bios_lseek(fd, 0, 2));
    put((uint32_t)bios_read(fd, s_back, 128)); /* at the end */
    put(bios_get_errno());
    bios_close(fd);
    put((uint32_t)bios_open("bu00:" NAME20 "U", BIOS_FCREAT | BIOS_FBLOCKS(1))); /* 21 characters */
    put(bios_get_errno());
    fd = bios_open("bu00:" NAME20, BIOS_FCREAT | BIOS_FBLOCKS(1));
    put((uint32_t)fd);
    bios_close(fd);
    put(head_of(bios_firstfile("bu00:*", &s_entry)));
    put(s_entry.attr);
    put(s_entry.size);
    put(same(s_entry.name, "SAVEA", 6));
    put(head_of(bios_nextfile(&s_entry)));
    put(s_entry.size);
    put(same(s_entry.name, NAME20, 20));
    put(head_of(bios_nextfile(&s_entry)));
    put(head_of(bios_firstfile("bu00:SAVE?", &s_entry)));
    put(bios_rename("bu00:SAVEA", "bu00:SAVEB"));
    put((uint32_t)bios_open("bu00:SAVEA", BIOS_FREAD));
    put(bios_get_errno());
    put(bios_rename("bu00:SAVEB", "bu00:" NAME20));
    put(bios_get_errno());
    put(bios_erase("bu00:SAVEB"));
    put(bios_erase("bu00:SAVEB"));
    put(bios_get_errno());
    put((uint32_t)bios_open("bu00:BIG", BIOS_FCREAT | BIOS_FBLOCKS(15))); /* 14 free */
    put(bios_get_errno());
    fd = bios_open("bu00:FILL", BIOS_FCREAT | BIOS_FBLOCKS(14));
    put((uint32_t)fd);
    bios_close(fd);
    put((uint32_t)bios_open("bu00:ONEMORE", BIOS_FCREAT | BIOS_FBLOCKS(1))); /* a full card */
    put(bios_get_errno());
    put((uint32_t)bios_open("bu10:X", BIOS_FCREAT | BIOS_FBLOCKS(1))); /* no card in slot 2 */
    put(bios_get_errno());
    put(bios_card_status(0x10));
    put(bios_card_status(0x00));
    put(bios_format("bu10:"));
    put(bios_get_errno());
    put(head_of(bios_firstfile("bu10:*", &s_entry)));
    put((uint32_t)bios_open("bu01:X", BIOS_FREAD)); /* a multitap's card */
    put(bios_get_errno());
    return 0xCAF1;
}
