/* A CPU-bound mix for throughput measurements: arithmetic, table lookups and
 * stores, data-dependent branches and calls, over a few million instructions. */
#include <stdint.h>

#include "guest_abi.h"

#define TABLE 256
#define ROUNDS 20000

static uint32_t table[TABLE];

static uint32_t step(uint32_t x, uint32_t i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x + i * 2654435761u;
}

uint32_t guest_main(void) {
    uint32_t x = 0x12345678u, acc = 0;
    for (uint32_t i = 0; i < TABLE; ++i) table[i] = i * 0x9E3779B9u;
    for (uint32_t r = 0; r < ROUNDS; ++r) {
        x = step(x, r);
        uint32_t slot = x & (TABLE - 1);
        uint32_t v = table[slot];
        if (v & 1)
            acc += v >> 3;
        else
            acc ^= v << 2;
        table[slot] = v + acc;
        if ((r & 7) == 0) acc = (acc << 1) | (acc >> 31);
    }
    guest_out(0, acc);
    return acc ^ x;
}
