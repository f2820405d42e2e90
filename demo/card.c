/* The save: one block on the card in slot 1, with its directory entry, written frame by
 * frame through the BIOS's card calls. */
#include "demo.h"

static uint8_t s_frame[128];

static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static int write_frame(uint32_t frame) { return bios_card_write(0x00, frame, s_frame) != 0; }

int card_save(const uint8_t* data, uint32_t crc) {
    static const char name[] = DEMO_SAVE_NAME;
    static const char title[] = "VAVADADIZ DEMO";
    int ok = 1;
    bios_init_card(1);
    bios_start_card();
    bios_bu_init();

    /* Directory entry: in use, first block of its file, 8192 bytes, no next block. */
    memset(s_frame, 0, sizeof s_frame);
    put32(s_frame, 0x51);
    put32(s_frame + 4, 8192);
    s_frame[8] = 0xFF;
    s_frame[9] = 0xFF;
    for (uint32_t i = 0; name[i]; ++i) s_frame[10 + i] = (uint8_t)name[i];
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum ^= s_frame[i];
    s_frame[127] = sum;
    ok &= write_frame(DEMO_CARD_DIR_FRAME);

    /* The block's title frame, then the saved bytes: the data file's CRC and first bytes. */
    memset(s_frame, 0, sizeof s_frame);
    s_frame[0] = 'S';
    s_frame[1] = 'C';
    s_frame[2] = 0x11; /* one icon frame */
    s_frame[3] = 1;    /* one block */
    for (uint32_t i = 0; title[i]; ++i) s_frame[4 + i] = (uint8_t)title[i];
    ok &= write_frame(DEMO_CARD_BLOCK_FRAME);
    put32(s_frame, crc);
    memcpy(s_frame + 4, data, 124);
    ok &= write_frame(DEMO_CARD_BLOCK_FRAME + 1);
    return ok;
}
