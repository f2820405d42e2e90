#include "machine/clock/store_gate.h"

extern "C" {
uint32_t g_psx_plain_store_block = 0;
}
