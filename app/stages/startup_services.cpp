/*
 * Assembles up to four guest RAM bytes into a word, wrapping each address separately; without RAM
 * it yields 0.
 */
#include "app/stages/startup_services.h"

#include "machine/memory/bus.h"

extern "C" {

uint32_t gcs_gate_read_ram(uint32_t addr, uint32_t size) {
    if (size == 0 || !g_psx_ram || g_psx_ram_size == 0) return 0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < size && i < 4; ++i) v |= (uint32_t)g_psx_ram[(addr + i) % g_psx_ram_size] << (8 * i);
    return v;
}

} // extern "C"
