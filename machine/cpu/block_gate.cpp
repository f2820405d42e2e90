/*
 * Defines one 32-bit global with C linkage, starting at zero.
 */
#include "machine/cpu/block_gate.h"

extern "C" {
uint32_t g_psx_block_gates = 0;
}
