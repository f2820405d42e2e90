/* A loop of A0 and B0 calls, the BIOS-call benchmark's guest side. */
#include "bios_calls.h"
#include "guest_abi.h"

#define CALL_ROUNDS 2000

uint32_t guest_main(void) {
    uint32_t acc = 0;
    uint32_t ev = bios_open_event(0xF0000999u, 1, 0x2000u, 0);
    bios_enable_event(ev);
    for (int i = 0; i < CALL_ROUNDS; ++i) {
        acc += bios_strlen("openbios");
        acc += bios_test_event(ev);
        acc += bios_strcmp("a", "a");
    }
    return acc;
}
