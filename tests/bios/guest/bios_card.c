/* Started by OpenBIOS: the memory-card calls games start with. Each output is the set of
 * software card events that fired (1 done, 2 error, 4 no card, 8 new card).
 * Outputs: 0 _card_info of a fresh card, 1 again after _new_card, 2 _card_write of frame
 * 0x45, 3 _card_read of it, 4 1 when it read back equal, 5 _card_info of the empty slot 2,
 * 6 _card_read of a frame past the card's end (its result). */
#include "bios_calls.h"
#include "guest_abi.h"

#define SW_CARD 0xF4000001u
#define NO_INTR 0x2000u

static uint8_t s_data[128];
static uint8_t s_back[128];
static uint32_t s_ev[4];

static uint32_t fired(void) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= bios_test_event(s_ev[i]) << i;
    return bits;
}

uint32_t guest_main(void) {
    static const uint32_t specs[4] = {0x0004u, 0x8000u, 0x0100u, 0x2000u};
    for (int i = 0; i < 4; ++i) {
        s_ev[i] = bios_open_event(SW_CARD, specs[i], NO_INTR, 0);
        bios_enable_event(s_ev[i]);
    }
    bios_init_card(1);
    bios_start_card();
    bios_bu_init();
    bios_card_info(0x00);
    guest_out(0, fired());
    bios_new_card();
    bios_card_info(0x00);
    guest_out(1, fired());
    for (int i = 0; i < 128; ++i) s_data[i] = (uint8_t)(i ^ 0x5A);
    bios_card_write(0x00, 0x45, s_data);
    guest_out(2, fired());
    bios_card_read(0x00, 0x45, s_back);
    guest_out(3, fired());
    uint32_t same = 1;
    for (int i = 0; i < 128; ++i)
        if (s_back[i] != s_data[i]) same = 0;
    guest_out(4, same);
    bios_card_info(0x10);
    guest_out(5, fired());
    guest_out(6, bios_card_read(0x00, 1024, s_back));
    bios_stop_card();
    return 0xCA4D;
}
