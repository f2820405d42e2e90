#include "machine/cpu/icache.h"

#include "machine/memory/bus.h"

// Uncached fetches until the cache model is built.
extern "C" {
int g_psx_icache_active = 0;
void psx_icache_attach_ram(uint8_t*, uint32_t) {}
void psx_icache_reset(void) {}
void psx_icache_isc_store(uint32_t, uint32_t, uint32_t) {}
uint32_t psx_icache_fetch(uint32_t pc) { return psx_read_word_raw(pc); }
}
