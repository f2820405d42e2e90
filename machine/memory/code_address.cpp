#include "machine/memory/code_address.h"

#include "machine/memory/bus.h"

extern "C" {

int psx_code_address_ok(uint32_t pc) {
    if (pc & 3u) return 0;
    const uint32_t segment = pc & 0xE0000000u;
    // KUSEG's first 512 MB, KSEG0 and KSEG1 reach the physical map; KSEG2 does not.
    if (segment != 0x00000000u && segment != 0x80000000u && segment != 0xA0000000u) return 0;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < g_psx_ram_size) return 1;
    return (phys & 0xFFF80000u) == 0x1FC00000u ? 1 : 0;
}

} // extern "C"
