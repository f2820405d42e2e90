/*
 * Defines the two gate words, both initially clear, and the load word's setter.
 */
#include "machine/clock/store_gate.h"

extern "C" {
uint32_t g_psx_plain_store_block = 0;
uint32_t g_psx_plain_load_block = 0;

void psx_load_gate_set(uint32_t bit, int on) {
    g_psx_plain_load_block = psx_gate_bit(g_psx_plain_load_block, bit, on);
}
}
