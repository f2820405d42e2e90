/*
 * Keeps the shared gate word, rewritten one reason's bit at a time.
 */
#include "machine/cpu/dispatch/block_gate.h"

#include "machine/clock/store_gate.h"

extern "C" {
uint32_t g_psx_block_gates = 0;

void psx_block_gate_set(uint32_t bit, int on) { g_psx_block_gates = psx_gate_bit(g_psx_block_gates, bit, on); }
}
