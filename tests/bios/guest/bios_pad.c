/* Started by OpenBIOS: reads the pads the way games start them, InitPad and StartPad, and
 * reports both buffers after two VBlanks. Outputs: 0..3 buffer 1's first bytes, 4 buffer
 * 2's first byte, 5 InitPad's result, 6 VBlank events seen. */
#include "bios_calls.h"
#include "guest_abi.h"

static uint8_t s_pad1[34];
static uint8_t s_pad2[34];

uint32_t guest_main(void) {
    guest_out(5, bios_init_pad(s_pad1, sizeof s_pad1, s_pad2, sizeof s_pad2));
    bios_start_pad();
    const uint32_t vblank = bios_open_event(0xF2000003u, 0x0002u, 0x2000u, 0);
    bios_enable_event(vblank);
    bios_exit_critical_section();
    uint32_t seen = 0;
    for (uint32_t spins = 0; seen < 2 && spins < 2000000u; ++spins) seen += bios_test_event(vblank);
    bios_enter_critical_section();
    bios_stop_pad();
    for (int i = 0; i < 4; ++i) guest_out(i, s_pad1[i]);
    guest_out(4, s_pad2[0]);
    guest_out(6, seen);
    return 0x9AD;
}
