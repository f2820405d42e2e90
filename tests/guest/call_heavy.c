/* A loop that is mostly calls, each with a pointer to Shift-JIS text in its first argument
 * and a pointer to plain data in its second: what a look at every call's arguments costs. */
#include <stdint.h>

#include "guest_abi.h"

#define CALLS 50000

/* Two hiragana and a kanji, NUL-terminated, as the game hands its texts to functions. */
static const uint8_t text[] = {0x82, 0xA0, 0x82, 0xA2, 0x88, 0x9F, 0x00};
static uint32_t data[4] = {1, 2, 3, 4};

__attribute__((noinline)) uint32_t visit(const uint8_t* t, const uint32_t* d, uint32_t i) {
    return t[i & 3] + d[i & 3];
}

uint32_t guest_main(void) {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < CALLS; ++i) acc += visit(text, data, i);
    guest_out(0, acc);
    return acc;
}
