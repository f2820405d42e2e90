/* The save on the card in slot 1, through the BIOS's file calls: what an earlier run left
 * is read back, the save is written (made first when missing), the card's files are
 * listed, and a save read nowhere yet is read back after the write. */
#include "demo.h"

#define SAVE_PATH "bu00:" DEMO_SAVE_NAME
#define SAVE_FRAMES 3u
#define SAVE_BYTES (SAVE_FRAMES * 128u)

/* The block's title frame, the data file's CRC and first bytes, the run count. */
static uint8_t s_save[SAVE_BYTES];
static uint8_t s_back[SAVE_BYTES];
static struct BiosDirEntry s_entry;

static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get32(const uint8_t* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The runs the save counts, or 0 when there is none to read. */
static uint32_t read_save(void) {
    const int32_t fd = bios_open(SAVE_PATH, BIOS_FREAD);
    int32_t n;
    if (fd < 0) return 0;
    n = bios_read(fd, s_back, SAVE_BYTES);
    bios_close(fd);
    if (n != (int32_t)SAVE_BYTES || s_back[0] != 'S' || s_back[1] != 'C') return 0;
    return get32(&s_back[256]);
}

static int write_save(uint32_t runs, const uint8_t* data, uint32_t crc) {
    static const char title[] = "VAVADADIZ DEMO";
    int32_t fd, n;
    memset(s_save, 0, sizeof s_save);
    s_save[0] = 'S';
    s_save[1] = 'C';
    s_save[2] = 0x11; /* one icon frame */
    s_save[3] = 1;    /* one block */
    for (uint32_t i = 0; title[i]; ++i) s_save[4 + i] = (uint8_t)title[i];
    put32(&s_save[128], crc);
    memcpy(&s_save[132], data, 124);
    put32(&s_save[256], runs);
    if (runs > 1)
        fd = bios_open(SAVE_PATH, BIOS_FWRITE);
    else
        fd = bios_open(SAVE_PATH, BIOS_FCREAT | BIOS_FBLOCKS(1) | BIOS_FWRITE);
    if (fd < 0 && runs == 1 && bios_get_errno() == 17) /* a save it could not read: written over */
        fd = bios_open(SAVE_PATH, BIOS_FWRITE);
    if (fd < 0) {
        bios_printf("demo: card 1 save not made (error %u)\n", bios_get_errno());
        return 0;
    }
    n = bios_write(fd, s_save, SAVE_BYTES);
    bios_close(fd);
    return n == (int32_t)SAVE_BYTES;
}

static int list_card(void) {
    int found = 0;
    char name[sizeof s_entry.name + 1];
    for (struct BiosDirEntry* e = bios_firstfile("bu00:*", &s_entry); e; e = bios_nextfile(&s_entry)) {
        memcpy(name, e->name, sizeof e->name); /* a 20-character name has no terminator */
        name[sizeof e->name] = 0;
        bios_printf("demo: card 1 holds %s, %u bytes\n", name, e->size);
        if (memcmp(e->name, DEMO_SAVE_NAME, sizeof DEMO_SAVE_NAME) == 0) found = 1;
    }
    return found;
}

uint32_t card_save(const uint8_t* data, uint32_t crc) {
    const uint32_t earlier = read_save();
    if (earlier)
        bios_printf("demo: card 1 save read back: run %u\n", earlier);
    else
        bios_printf("demo: no save on card 1 yet\n");
    if (!write_save(earlier + 1, data, crc) || !list_card()) return 0;
    if (!earlier && read_save() != 1) return 0;
    bios_printf("demo: card 1 save written: run %u\n", earlier + 1);
    return earlier + 1;
}
