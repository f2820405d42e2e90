/* Started by OpenBIOS from reset: checks what Exec prepared and calls the A0 table. */
#include "bios_calls.h"
#include "guest_abi.h"

static volatile uint32_t s_bss[256];
static char s_heap[1024];

uint32_t guest_main(void) {
    uint32_t dirty = 0;
    for (int i = 0; i < 256; ++i) dirty |= s_bss[i];
    guest_out(0, dirty);
    guest_out(1, bios_printf("%d %s %08X\n", -42, "abc", 0xBEEFu));
    guest_out(2, bios_strlen("openbios"));
    bios_init_heap(s_heap, sizeof s_heap);
    char* a = bios_malloc(100);
    char* b = bios_malloc(100);
    guest_out(3, (uint32_t)(b - a));
    bios_free(a);
    guest_out(4, bios_malloc(50) == a);
    guest_out(5, bios_a0_unknown());
    guest_out(6, (uint32_t)&s_bss[0]);
    return 0x600D;
}
